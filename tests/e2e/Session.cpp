/*
 * Maps each session kind to its name, its requirement, the check of its tools and the factory that
 * builds it, and holds the defaults that sessions inherit. MissingFor is to be asked first and
 * MakeSession called when the answer is empty, so their two switches must pair the same kinds with
 * the same helpers. The environment helpers at the end take their list by value and return the
 * changed copy, which lets calls be nested without touching the caller's list.
 */
#include "Session.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "Required.h"

namespace e2e {

// Each in its own file.
std::string MissingForX11(bool withWindowManager);
std::unique_ptr<TSession> MakeX11Session(const std::string& workDir, bool withWindowManager);
std::string MissingForDesktopX11(TSessionKind kind);
std::unique_ptr<TSession> MakeDesktopX11Session(const std::string& workDir, TSessionKind kind);
std::string MissingForDesktopWayland(TSessionKind kind);
std::unique_ptr<TSession> MakeDesktopWaylandSession(const std::string& workDir, TSessionKind kind);
std::string MissingForSway();
std::unique_ptr<TSession> MakeSwaySession(const std::string& workDir, bool tiling);
std::string MissingForWine();
std::unique_ptr<TSession> MakeWineSession(const std::string& workDir);
std::string MissingForBrowser();
std::unique_ptr<TSession> MakeBrowserSession(const std::string& workDir);

std::string Describe(const TRect& r) {
  return std::to_string(r.Width) + " x " + std::to_string(r.Height) + " at (" +
         std::to_string(r.Left) + ", " + std::to_string(r.Top) + ")";
}

std::string TSession::CheckIdentity(const TWindow& window) {
  return window.Title == "Form1" ? "" : "the window's title is \"" + window.Title + "\"";
}

std::uint32_t TSession::ButtonFace() const { return kButtonFace; }

void TSession::Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::string& dir) {
  // The new process starts before Program_ is assigned, so when its constructor throws, a first
  // launch leaves Started() false. The log's name must stay the one that SessionTest::ProgramLog
  // reads.
  Program_ = std::make_unique<TProcess>(argv, env, dir, dir + "/titlescreen.log");
}

const char* NameOf(TSessionKind kind) {
  switch (kind) {
    case TSessionKind::X11:
      return "X11";
    case TSessionKind::Openbox:
      return "Openbox";
    case TSessionKind::Sway:
      return "Sway";
    case TSessionKind::SwayTiling:
      return "SwayTiling";
    case TSessionKind::Wine:
      return "Wine";
    case TSessionKind::Browser:
      return "Browser";
    case TSessionKind::GnomeX11:
      return "GnomeX11";
    case TSessionKind::GnomeWayland:
      return "GnomeWayland";
    case TSessionKind::KdeX11:
      return "KdeX11";
    case TSessionKind::KdeWayland:
      return "KdeWayland";
  }
  // Reached only by a value outside the enumeration. The switch has no default label, so a
  // compiler can warn when a new kind lacks its case.
  return "?";
}

const char* RequirementOf(TSessionKind kind) {
  switch (kind) {
    case TSessionKind::Sway:
    case TSessionKind::SwayTiling:
      return "WAYLAND";
    case TSessionKind::Wine:
      return "WINDOWS";
    case TSessionKind::Browser:
      return "WEB";
    case TSessionKind::GnomeX11:
    case TSessionKind::GnomeWayland:
    case TSessionKind::KdeX11:
    case TSessionKind::KdeWayland:
      return "DESKTOPS";
    // X11 and Openbox land here. A kind added without a case would too, and because of this label
    // the usual switch warning would not point it out.
    default:
      return "E2E";
  }
}

std::string MissingFor(TSessionKind kind) {
  switch (kind) {
    case TSessionKind::X11:
      // The flag tells a bare X server (false) from one with a window manager (true). It must
      // match the flag MakeSession passes for the same kind, or the tools checked are not those of
      // the session built.
      return MissingForX11(false);
    case TSessionKind::Openbox:
      return MissingForX11(true);
    case TSessionKind::Sway:
    case TSessionKind::SwayTiling:
      return MissingForSway();
    case TSessionKind::Wine:
      return MissingForWine();
    case TSessionKind::Browser:
      return MissingForBrowser();
    case TSessionKind::GnomeX11:
    case TSessionKind::KdeX11:
      return MissingForDesktopX11(kind);
    case TSessionKind::GnomeWayland:
    case TSessionKind::KdeWayland:
      return MissingForDesktopWayland(kind);
  }
  // Not empty, so a caller takes the kind as unable to run and does not go on to MakeSession,
  // which throws for it.
  return "an unknown session";
}

std::unique_ptr<TSession> MakeSession(TSessionKind kind, const std::string& workDir) {
  switch (kind) {
    case TSessionKind::X11:
      return MakeX11Session(workDir, false);
    case TSessionKind::Openbox:
      return MakeX11Session(workDir, true);
    case TSessionKind::Sway:
      return MakeSwaySession(workDir, false);
    case TSessionKind::SwayTiling:
      return MakeSwaySession(workDir, true);
    case TSessionKind::Wine:
      return MakeWineSession(workDir);
    case TSessionKind::Browser:
      return MakeBrowserSession(workDir);
    case TSessionKind::GnomeX11:
    case TSessionKind::KdeX11:
      return MakeDesktopX11Session(workDir, kind);
    case TSessionKind::GnomeWayland:
    case TSessionKind::KdeWayland:
      return MakeDesktopWaylandSession(workDir, kind);
  }
  throw std::logic_error("unknown session");
}

std::vector<std::string> Overlay(std::vector<std::string> env,
                                 const std::vector<std::string>& extra) {
  for (const std::string& entry : extra) {
    // The name keeps its '=', so "PATH=" does not match "PATHEXT=x". Each entry must therefore
    // hold an '=': without one, npos + 1 wraps to 0, and the empty name would match, and erase,
    // every variable in env.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    env.erase(std::remove_if(env.begin(), env.end(),
                             [&](const std::string& e) { return e.rfind(name, 0) == 0; }),
              env.end());
    // Added after the erasure, so a name given twice in extra ends up once, with its last value.
    env.push_back(entry);
  }
  return env;
}

namespace {

// name=value in env, or value appended to the colon-separated list there.
void AddOption(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  for (std::string& entry : env) {
    if (entry.rfind(name + "=", 0) == 0) {
      // With the value "b=2", "X=a=1" becomes "X=a=1:b=2". A variable that is set but empty is
      // just the name and '=', so it gets no leading colon and becomes "X=b=2".
      entry += (entry.size() > name.size() + 1 ? ":" : "") + value;
      return;
    }
  }
  env.push_back(name + "=" + value);
}

}  // namespace

std::vector<std::string> WithSanitizerOptions(std::vector<std::string> env, bool leakCheck) {
  if (leakCheck) {
    // The macro must expand to a string literal, since the two are joined at compile time.
    // AddOption appends, so options already in the environment stay in place.
    AddOption(env, "LSAN_OPTIONS", "suppressions=" TITLESCREEN_LSAN_SUPPRESSIONS);
  } else {
    AddOption(env, "ASAN_OPTIONS", "detect_leaks=0");
  }
  return env;
}

}  // namespace e2e
