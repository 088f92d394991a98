/*
 * Runs mutter or KWin as a client of a private X server and keeps both going for the object's
 * lifetime. The constructor builds a command line and environment for the chosen compositor,
 * starts it under a D-Bus session of its own and waits for its Wayland socket. A compositor that
 * is too new or does not come up leaves its reason in Skip_ rather than throwing, so Skip() has to
 * be read before clients are started with ClientEnvironment(), which names that same socket and
 * runtime folder.
 */
#include "NestedCompositor.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace e2e {
namespace {

constexpr const char* kSocket = "titlescreen-nested";

bool IsKwin(const std::string& compositor) { return compositor == "kwin"; }

// Where the PATH finds the program; empty when it does not.
std::string PathTo(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace

std::string TNestedCompositor::Missing(const std::string& compositor) {
  const std::string program = IsKwin(compositor) ? "kwin_wayland" : "mutter";
  const std::string package = IsKwin(compositor) ? "kwin-wayland" : "mutter";
  std::string missing = MissingTools(false);
  for (const auto& [tool, from] : {std::pair<std::string, std::string>{program, package},
                                   {"dbus-run-session", "dbus-daemon"}}) {
    if (!OnPath(tool))
      missing += (missing.empty() ? "" : ", ") + tool + " (Debian package " + from + ")";
  }
  return missing;
}

TNestedCompositor::TNestedCompositor(const std::string& dir, const std::string& compositor,
                                     const std::string& scale)
    : Runtime_(dir + "/runtime") {
  std::filesystem::create_directory(Runtime_);
  // XDG_RUNTIME_DIR is meant to be open to its owner alone, whatever the umask left.
  std::filesystem::permissions(Runtime_, std::filesystem::perms::owner_all);
  // Room for the compositor's screen at 2x: KWin's size is in its logical
  // pixels.
  X_ = std::make_unique<TXSession>(dir, false, std::vector<std::string>{"1280x1024x24"});
  std::vector<std::string> argv{"dbus-run-session", "--"};
  std::vector<std::string> env{"DISPLAY=" + X_->Display(), "XDG_RUNTIME_DIR=" + Runtime_,
                               "HOME=" + dir, "XDG_CONFIG_HOME=" + dir, "XDG_CACHE_HOME=" + dir};
  if (IsKwin(compositor)) {
    // The installed binary carries a file capability that cannot be
    // executed here; a copy can, under the same name, the only one its Qt
    // platform plugin loads into.
    std::filesystem::create_directory(dir + "/kwin");
    const std::string copy = dir + "/kwin/kwin_wayland";
    // Throws where the copy already exists, so each KWin needs a fresh dir, and also where PathTo
    // found nothing and returned an empty path.
    std::filesystem::copy_file(PathTo("kwin_wayland"), copy);
    // "kwin 5.27.5"
    const TRunResult version = Run({copy, "--version"}, MakeEnvironment(env, {}), kToolTimeout);
    const std::size_t digits = version.Out.find_first_of("0123456789");
    // stoi stops at the first character that is no digit: "5.27.5" gives 5 and goes on. Output
    // without a digit does not skip.
    if (digits != std::string::npos && std::stoi(version.Out.substr(digits)) >= 6) {
      Skip_ = version.Out.substr(0, version.Out.find('\n')) +
              ": nested in an Xvfb in Debian 13's root, KWin 6 left SDL waiting for its window "
              "for good (the test ran out of time); KWin 5.27 is the case measured";
      // Compositor_ stays null from here on, while X_ is already running.
      return;
    }
    // At scale 2, 640 x 480 logical pixels take 1280 x 960 of the X screen's 1280 x 1024.
    argv.insert(argv.end(), {copy, "--x11-display", X_->Display(), "--width", "640", "--height",
                             "480", "--scale", scale, "--socket", kSocket});
  } else {
    env.push_back("MUTTER_DEBUG_DUMMY_MONITOR_SCALES=" + scale);
    env.push_back("MUTTER_DEBUG_DUMMY_MODE_SPECS=1280x960");
    argv.insert(argv.end(), {"mutter", "--nested", "--wayland", "--no-x11",
                             std::string("--wayland-display=") + kSocket});
  }
  Compositor_ =
      std::make_unique<TProcess>(argv, MakeEnvironment(env, {}), dir, dir + "/compositor.log");
  // An early exit ends the wait too, instead of using up kPatience; the check below then tells it
  // from success.
  const bool up = WaitFor(kPatience, [&] {
    return !Compositor_->Running() || std::filesystem::exists(Runtime_ + "/" + kSocket);
  });
  if (!up || !Compositor_->Running()) {
    Skip_ = argv[2] + " did not come up nested in Xvfb: " +
            ReadWholeFile(dir + "/compositor.log").substr(0, 2000);
  }
}

TNestedCompositor::~TNestedCompositor() {
  // The compositor draws on the X server, so it ends first.
  Compositor_.reset();
  X_.reset();
}

std::vector<std::string> TNestedCompositor::ClientEnvironment() const {
  return {"WAYLAND_DISPLAY=" + std::string(kSocket), "XDG_RUNTIME_DIR=" + Runtime_};
}

}  // namespace e2e
