// What only the X11 sessions show: the widest window the server makes, the
// Motif hints that a window manager reads, and that a run leaves no files
// behind.
#include <cstdio>
#include <filesystem>
#include <thread>

#include "Required.h"
#include "SdlVersion.h"
#include "SessionFixture.h"
#include "X11Session.h"
#if defined(TITLESCREEN_E2E_XDAMAGE)
#include "FirstShown.h"
#endif

namespace e2e {
namespace {

using X11Only = OneSession<TSessionKind::X11>;
using OpenboxOnly = OneSession<TSessionKind::Openbox>;

TEST_F(X11Only, PictureWiderThanAnyWindowGivesTheWidestWindowAndPlays) {
  const auto window = StartWithPictures(CodedPicture(20000, 100, 1), CodedPicture(64, 40, 2));
  ASSERT_TRUE(window);
  EXPECT_EQ(WaitForPlacement(20000, 100, TSizeOf::Outer), "");
  ASSERT_EQ(window->Shown.Width, 16384);
  // Still running and drawing: the playing picture after Enter covers
  // what the screen shows of the client.
  Key("Return");
  const TImage playing = CodedPicture(64, 40, 2);
  auto& x = static_cast<TX11Session&>(*Session).X();
  const int top = window->Shown.Top;
  EXPECT_TRUE(WaitFor(kPatience, [&] {
    const TImage shot = x.Screenshot().Crop(0, top, 512, 100);
    return shot.At(0, 0) == playing.At(0, 0) &&
           shot.At(511, 99) == StretchedAt(playing, 16384, 100, 511, 99);
  }));
  EXPECT_TRUE(Session->Program().Running());
  Key("Escape");
  ExpectCleanExit();
  EXPECT_EQ(ProgramLog().find("too large"), std::string::npos) << ProgramLog();
}

// The Motif hints of a fixed single border with a window menu and a
// minimise button: functions move, minimise, close; decorations border,
// title, menu, minimise. Neither maximise (16 and 64) nor resize (2).
TEST_F(OpenboxOnly, WindowOffersNoMaximiseAndNoResize) {
  const auto window = StartWithPictures(CodedPicture(320, 200, 1), CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  auto& x = static_cast<TX11Session&>(*Session).X();
  const std::string hints = x.Client({"xprop", "-id", window->Id, "_MOTIF_WM_HINTS"});
  unsigned long flags = 0, functions = 0, decorations = 0;
  const auto at = hints.find("= ");
  ASSERT_NE(at, std::string::npos) << hints;
  ASSERT_EQ(std::sscanf(hints.c_str() + at, "= %lx, %lx, %lx", &flags, &functions, &decorations), 3)
      << hints;
  EXPECT_EQ(flags & 3, 3u) << hints;
  EXPECT_EQ(functions, 4u | 8u | 32u) << hints;
  EXPECT_EQ(decorations, 2u | 8u | 16u | 32u) << hints;

  std::string actions;
  const bool known = WaitFor(kPatience, [&] {
    actions = x.Client({"xprop", "-id", window->Id, "_NET_WM_ALLOWED_ACTIONS"});
    return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
  });
  ASSERT_TRUE(known) << actions;
  EXPECT_NE(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
  Session->RequestClose(*window);
  ExpectCleanExit();
}

// The first thing the window shows is the title: every drawing that
// reaches it, read back as the server reports it, shows the background
// picture from the first on, never black or the form's grey before it. The
// picture is one colour, so that any pixel away from the menu tells.
template <TSessionKind kKind>
class FirstShownIn : public OneSession<kKind> {
 protected:
  void ExpectTheTitleFirst() {
#if defined(TITLESCREEN_E2E_XDAMAGE)
    const std::uint32_t colour = Rgb(30, 120, 200);
    TImage background;
    background.Width = 320;
    background.Height = 200;
    background.Pixels.assign(320 * 200, colour);
    this->WritePicture("bkg1.bmp", background);
    this->WritePicture("op00.bmp", CodedPicture(320, 200, 2));
    auto& session = static_cast<TX11Session&>(*this->Session);
    TFirstShown shown(session.X().Display());
    this->StartProgram();
    const bool seen = shown.Watch(session.Program().Pid(), 8, 8, kPatience,
                                  [&](std::uint32_t c) { return c == colour; });
    std::string sequence;
    for (std::uint32_t c : shown.Seen) sequence += " " + Describe(c);
    ASSERT_TRUE(seen) << "the picture was never shown; shown:" << sequence;
    EXPECT_EQ(shown.Seen.front(), colour) << "shown first:" << sequence;
    const auto window = this->WaitForMainWindow();
    ASSERT_TRUE(window);
    // Once shown the window keeps no picture of its first frame for
    // background: uncovered, it keeps what it shows (the menu has moved on
    // from where it was first) until the next frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(shown.ClearingChanges(window->Id));
    this->Key("Escape");
    this->ExpectCleanExit();
#else
    if (Required("E2E")) FAIL() << "built without libXdamage (libxdamage-dev)";
    GTEST_SKIP() << "built without libXdamage (libxdamage-dev): nothing reads each drawing back";
#endif
  }
};
using FirstShownInX11 = FirstShownIn<TSessionKind::X11>;
using FirstShownInOpenbox = FirstShownIn<TSessionKind::Openbox>;

TEST_F(FirstShownInX11, IsTheTitle) { ExpectTheTitleFirst(); }
TEST_F(FirstShownInOpenbox, IsTheTitle) { ExpectTheTitleFirst(); }

TEST_F(X11Only, ARunLeavesTheHomeAndCacheFoldersEmpty) {
  const std::string home = PathOf("home"), cache = PathOf("cache");
  std::filesystem::create_directory(home);
  std::filesystem::create_directory(cache);
  const TImage background = CodedPicture(320, 200, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram({"HOME=" + home, "XDG_CACHE_HOME=" + cache});
  ASSERT_TRUE(WaitForMainWindow());
  ASSERT_EQ(WaitForTitle(background, 0), "");
  Key("Return");
  Key("Escape");
  ExpectCleanExit();
  for (const std::string& folder : {home, cache}) {
    std::string written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      written += " " + entry.path().string();
    }
    EXPECT_EQ(written, "") << "the program wrote into " << folder;
  }
}

}  // namespace
}  // namespace e2e
