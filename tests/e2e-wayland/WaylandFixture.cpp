#include "WaylandFixture.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

namespace e2e {

namespace {

// In a sanitizer build the program keeps its address and undefined-
// behaviour checks here, but not the leak check at exit: SDL 2.26's Wayland
// driver does not free the keyboard state (xkbcommon keymaps, states and
// compose tables) it makes for each keymap the compositor sends, and the GL
// driver it loads leaves blocks of its own. The X11 tests and the unit tests
// check our objects for leaks.
std::vector<std::string> WithoutLeakCheck(std::vector<std::string> env) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.erase(std::remove_if(env.begin(), env.end(),
                           [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; }),
            env.end());
  env.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                "detect_leaks=0");
  return env;
}

}  // namespace

bool WaylandRequired() {
  const char* v = std::getenv("TITLESCREEN_REQUIRE_WAYLAND");
  return v && *v && std::string(v) != "0";
}

void TitleScreenWayland::SetUp() {
  if (const std::string missing = MissingWaylandTools(); !missing.empty()) {
    if (WaylandRequired()) {
      FAIL() << "the Wayland tests need " << missing << "; ./test.sh installs them";
    }
    GTEST_SKIP() << "the Wayland tests need " << missing
                 << " (TITLESCREEN_REQUIRE_WAYLAND=1 makes this a failure)";
  }
  Dir_ = MakeTestFolder();
  ASSERT_FALSE(Dir_.empty()) << "cannot make a folder for the test";
  Session = std::make_unique<TSwaySession>(Dir_);
}

void TitleScreenWayland::TearDown() {
  // The program first, then its compositor.
  Program.reset();
  Session.reset();
  RemoveTestFolder(Dir_, HasFailure());
}

void TitleScreenWayland::WritePicture(const std::string& name, const TImage& picture) {
  WriteBytes(PathOf(name), EncodeBmp24(picture, false));
}

void TitleScreenWayland::StartProgram(const std::vector<std::string>& extra) {
  Program = std::make_unique<TProcess>(std::vector<std::string>{TITLESCREEN_EXE},
                                       WithoutLeakCheck(Session->ProgramEnvironment(extra)), Dir_,
                                       PathOf("titlescreen.log"));
}

std::optional<TSwayWindow> TitleScreenWayland::StartWithPictures(const TImage& background,
                                                                 const TImage& playing) {
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", playing);
  StartProgram();
  return WaitForWindow("titlescreen");
}

std::optional<TSwayWindow> TitleScreenWayland::WaitForWindow(const std::string& appId, bool ours) {
  std::optional<TSwayWindow> found;
  WaitFor(kPatience, [&] {
    found = Session->FindWindow(appId, ours ? Program->Pid() : 0);
    return found && found->Visible && found->Width > 0 && found->Height > 0;
  });
  if (!found || !found->Visible) {
    std::string seen;
    for (const auto& w : Session->Windows()) seen += " " + w.AppId + " \"" + w.Title + "\"";
    ADD_FAILURE() << "no mapped window with app id " << appId << "; windows:" << seen
                  << "; program " << (Program->Running() ? "running" : "ended");
    return std::nullopt;
  }
  return found;
}

std::string TitleScreenWayland::WaitForScreen(
    const TSwayWindow& window, const std::function<std::string(const TImage&)>& check) {
  std::string complaint = "no screenshot taken";
  WaitFor(kPatience, [&] {
    // sway may still move the window: read its place every time.
    const auto w = Session->FindWindow(window.AppId, window.Pid);
    if (!w || !w->Visible) {
      complaint = "the window is not mapped";
      return false;
    }
    if (w->Left < 0 || w->Top < 0 || w->Left + w->Width > kOutputWidth ||
        w->Top + w->Height > kOutputHeight) {
      complaint = "the window is not wholly on the output";
      return false;
    }
    complaint = check(Session->Screenshot(*w));
    return complaint.empty();
  });
  return complaint;
}

std::string TitleScreenWayland::WaitForTitle(const TSwayWindow& window, const TImage& background,
                                             int selected, TTitleFrame* seen) {
  return WaitForScreen(window, [&](const TImage& client) {
    return CheckTitleSelected(client, background, selected, seen);
  });
}

void TitleScreenWayland::ExpectCleanExit() {
  ASSERT_TRUE(Program);
  int status = 0;
  ASSERT_TRUE(Program->WaitExit(kPatience, status)) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the program ended with " << DescribeStatus(status);
}

std::string TitleScreenWayland::ProgramLog() const {
  return ReadWholeFile(PathOf("titlescreen.log"));
}

}  // namespace e2e
