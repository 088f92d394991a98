// A missing background under Wayland: SDL has no box of its own here and
// runs zenity for it; without zenity the message goes to stderr. Either
// way the empty window follows.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "WaylandFixture.h"

namespace e2e {
namespace {

constexpr int kDesignWidth = 243;
constexpr int kDesignHeight = 179;
constexpr milliseconds kSettle{500};

// The arguments a process was started with.
std::vector<std::string> CommandLine(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    start = end == std::string::npos ? all.size() : end + 1;
  }
  return args;
}

class StartupFailureWayland : public TitleScreenWayland {
 protected:
  // Only the playing picture: the background is missing.
  void WritePlayingOnly() { WritePicture("op00.bmp", CodedPicture(320, 200, 2)); }

  // The empty window of design-time size in the button-face colour, which
  // Escape closes.
  void ExpectEmptyWindowUntilEscape() {
    const auto window = WaitForWindow("titlescreen");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->Title, "Form1");
    EXPECT_EQ(window->Width, kDesignWidth);
    EXPECT_EQ(window->Height, kDesignHeight);
    EXPECT_EQ(WaitForScreen(*window, [](const TImage& c) { return CheckPlain(c, kButtonFace); }),
              "");
    // No frame runs, so nothing can fail again and bring a box back.
    std::this_thread::sleep_for(kSettle);
    EXPECT_FALSE(Session->FindWindow("zenity")) << "an error box came back";
    // sway may have moved the window meanwhile: read its place again.
    const auto now = Session->FindWindow("titlescreen", Program->Pid());
    ASSERT_TRUE(now);
    EXPECT_EQ(CheckPlain(Session->Screenshot(*now), kButtonFace), "");
    Session->Key("Escape");
    ExpectCleanExit();
  }
};

TEST_F(StartupFailureWayland, ErrorBoxComesFirstThenAnEmptyWindow) {
  if (!OnPath("zenity")) {
    if (WaylandRequired()) FAIL() << "zenity (Debian package zenity) is missing";
    GTEST_SKIP() << "zenity (Debian package zenity) is missing: SDL shows no error box without it";
  }
  WritePlayingOnly();
  StartProgram();
  const auto box = WaitForWindow("zenity", false);
  ASSERT_TRUE(box) << "no error box";
  EXPECT_EQ(box->Title, "titlescreen");
  const auto args = CommandLine(box->Pid);
  EXPECT_NE(std::find(args.begin(), args.end(), "Cannot open file bkg1.bmp."), args.end())
      << "the box does not show the message";
  EXPECT_FALSE(Session->FindWindow("titlescreen", Program->Pid()))
      << "the main window is mapped before the error box is closed";
  // Keys typed into zenity's box do not reach its button here; the
  // compositor's close request dismisses it as the user's OK would.
  Session->RequestClose("[app_id=zenity]");
  ExpectEmptyWindowUntilEscape();
}

TEST_F(StartupFailureWayland, WithoutZenityTheMessageGoesToStderrThenAnEmptyWindow) {
  // A PATH on which SDL finds no zenity.
  const std::string empty = PathOf("no-zenity");
  std::filesystem::create_directory(empty);
  WritePlayingOnly();
  StartProgram({"PATH=" + empty});
  ExpectEmptyWindowUntilEscape();
  EXPECT_NE(ProgramLog().find("titlescreen: Cannot open file bkg1.bmp.\n"), std::string::npos)
      << ProgramLog();
}

}  // namespace
}  // namespace e2e
