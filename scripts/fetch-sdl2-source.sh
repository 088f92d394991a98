#!/usr/bin/env bash
# fetch-sdl2-source.sh DEST
# Unpacks the source of Debian's libsdl2 into DEST/ (one folder SDL2-VERSION
# beside the .dsc) with apt-get source, from the same archives and suites as
# the machine's own binary entries. apt's state, lists and cache live in
# DEST/apt; nothing under /etc or /var changes. Prints the source folder.
set -euo pipefail
dest=${1:?usage: $0 DEST}
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
apt_dir=$dest/apt
rm -rf "$apt_dir"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"

eval "$(apt-config shell SOURCELIST Dir::Etc::sourcelist/f SOURCEPARTS Dir::Etc::sourceparts/d)"

# One-line entries: every "deb" line again as "deb-src".
{
  for f in "$SOURCELIST" "$SOURCEPARTS"*.list; do
    [ -f "$f" ] || continue
    sed -n -E 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f"
  done
} >"$apt_dir/sources.list"
# deb822 entries: every enabled stanza whose types include deb, as deb-src.
for f in "$SOURCEPARTS"*.sources; do
  [ -f "$f" ] || continue
  awk '
    function flush() {
      if (n && isdeb && enabled) { print "Types: deb-src"; for (i = 1; i <= n; i++) print kept[i]; print "" }
      n = 0; isdeb = 0; enabled = 1
    }
    BEGIN { enabled = 1 }
    /^[[:space:]]*#/ { next }
    /^[[:space:]]*$/ { flush(); next }
    tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") isdeb = 1; next }
    tolower($1) == "enabled:" { if (tolower($2) == "no") enabled = 0; next }
    { kept[++n] = $0 }
    END { flush() }
  ' "$f" >"$apt_dir/parts/$(basename "$f")"
done

opts=(-o "Dir::State=$apt_dir" -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache" -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/parts" -o "APT::Sandbox::User=$(id -un)"
  -o "Acquire::Languages=none")
# A third-party entry without sources fails its part of the update; the
# source package only has to be found in one of them.
apt-get "${opts[@]}" -qq update >"$apt_dir/update.log" 2>&1 || true
cd "$dest"
if ! apt-get "${opts[@]}" -qq source libsdl2 >"$apt_dir/source.log" 2>&1; then
  cat "$apt_dir/update.log" "$apt_dir/source.log" >&2
  echo "fetch-sdl2-source: apt-get source libsdl2 failed" >&2
  exit 1
fi
src=$(find "$dest" -mindepth 1 -maxdepth 1 -type d -name 'libsdl2-*' -o -mindepth 1 -maxdepth 1 -type d -name 'SDL2-*' | head -n 1)
[ -n "$src" ] && [ -f "$src/CMakeLists.txt" ] || { echo "fetch-sdl2-source: no SDL2 source unpacked in $dest" >&2; exit 1; }
echo "$src"
