#!/usr/bin/env bash
# fetch-sdl2-source.sh DEST
# Unpacks the source of Debian's libsdl2 of the suite below into DEST/ (one
# folder beside the .dsc) with apt-get source, from the Debian archive the
# machine's own entry for its release names, and prints that folder. apt's
# state, lists and cache live in DEST/apt; nothing under /etc or /var
# changes.
# fetch-sdl2-source.sh --which
# Prints which source it fetches (package, suite, version), for the builds'
# stamps: a build of SDL made from another one starts again.
set -euo pipefail
# Debian 13's SDL, newer than Debian 12's 2.26.5 and built here the same way
# (the Windows and web builds' options were checked against it). Any Debian
# revision of this upstream version is taken.
suite=trixie
version=2.32.4+dfsg
if [ "${1:-}" = --which ]; then
  echo "libsdl2 $version-* from Debian $suite"
  exit 0
fi
dest=${1:?usage: $0 DEST | --which}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
apt_dir=$dest/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"

eval "$(apt-config shell SOURCELIST Dir::Etc::sourcelist/f SOURCEPARTS Dir::Etc::sourceparts/d)"
# The machine's Debian archive: the enabled binary entry of its release.
# Its address and keys are taken as they are, the suite and the component
# are the source's.
# shellcheck source=/dev/null
release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || { echo "fetch-sdl2-source: /etc/os-release names no release" >&2; exit 1; }

# One-line entries: "deb [OPTIONS] URI SUITE COMPONENT...".
{
  for f in "$SOURCELIST" "$SOURCEPARTS"*.list; do
    [ -f "$f" ] || continue
    awk -v release="$release" -v suite="$suite" '
      $1 != "deb" { next }
      {
        line = $0
        sub(/^[[:space:]]*deb[[:space:]]+/, "", line)
        options = ""
        if (line ~ /^\[/) { options = substr(line, 1, index(line, "]")); line = substr(line, index(line, "]") + 1) }
        n = split(line, word, /[[:space:]]+/)
        first = word[1] == "" ? 2 : 1
        if (word[first + 1] == release) print "deb-src " options " " word[first] " " suite " main"
      }
    ' "$f"
  done
} >"$apt_dir/sources.list"
# deb822 entries: a stanza whose types include deb and whose suites include
# the release.
for f in "$SOURCEPARTS"*.sources; do
  [ -f "$f" ] || continue
  awk -v release="$release" -v suite="$suite" '
    function flush() {
      if (n && isdeb && enabled && ours) {
        print "Types: deb-src"; print "Suites: " suite; print "Components: main"
        for (i = 1; i <= n; i++) print kept[i]
        print ""
      }
      n = 0; isdeb = 0; enabled = 1; ours = 0; keep = 0
    }
    BEGIN { enabled = 1 }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    /^[[:space:]]/ { if (keep) kept[++n] = $0; next }
    { keep = 0 }
    tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1; next }
    tolower($1) == "enabled:" { if (tolower($2) == "no") enabled = 0; next }
    tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == release) ours = 1; next }
    tolower($1) == "components:" { next }
    { kept[++n] = $0; keep = 1 }
    END { flush() }
  ' "$f" >"$apt_dir/parts/$(basename "$f")"
done
if ! grep -qs -E '^(deb-src|Types: deb-src)' "$apt_dir/sources.list" "$apt_dir/parts/"*; then
  echo "fetch-sdl2-source: no enabled deb entry for $release in the machine's apt sources" >&2
  exit 1
fi

opts=(-o "Dir::State=$apt_dir" -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache" -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/parts" -o "APT::Sandbox::User=$(id -un)"
  -o "Acquire::Languages=none")
cd "$dest"
if ! apt-get "${opts[@]}" -qq update >"$apt_dir/update.log" 2>&1 ||
  ! apt-get "${opts[@]}" -qq source "libsdl2/$suite" >"$apt_dir/source.log" 2>&1; then
  cat "$apt_dir/update.log" "$apt_dir/source.log" >&2 2>/dev/null || true
  echo "fetch-sdl2-source: apt-get source libsdl2/$suite failed" >&2
  exit 1
fi
dsc=$(find "$dest" -maxdepth 1 -name 'libsdl2_*.dsc' | head -n 1)
got=$(sed -n 's/^Version: *//p' "$dsc" 2>/dev/null | head -n 1)
case $got in
  "$version"-*) ;;
  *)
    echo "fetch-sdl2-source: Debian $suite has libsdl2 ${got:-(none)}, not $version-*" >&2
    exit 1
    ;;
esac
src=$(find "$dest" -mindepth 1 -maxdepth 1 -type d \( -name 'libsdl2-*' -o -name 'SDL2-*' \) | head -n 1)
[ -n "$src" ] && [ -f "$src/CMakeLists.txt" ] || { echo "fetch-sdl2-source: no SDL2 source unpacked in $dest" >&2; exit 1; }
echo "$got" >"$dest/version"
echo "$src"
