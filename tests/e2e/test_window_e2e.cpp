// Where the window goes and what it is: pictures larger than the screen or
// than any window the system makes, the window manager's decorations, and
// that a run leaves no files behind.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "E2eFixture.h"

namespace e2e {
namespace {

struct TPlacement {
  const char* Name;
  int Width, Height;  // of bkg1.bmp
  bool WindowManager;
};
void PrintTo(const TPlacement& p, std::ostream* os) { *os << p.Name; }

// Centred by the outer frame, each edge at 0 where it would be off the top
// or the left of the screen.
int Centred(int screen, int outer) { return std::max((screen - outer) / 2, 0); }

// Openbox keeps a tenth of every normal window on the screen: a frame whose
// tenth is longer than the screen is moved back by the difference, whatever
// the program asks for.
int AsOpenboxPlaces(int at, int outer, int screen) {
  return at + outer / 10 >= screen - 1 ? screen - outer / 10 : at;
}

class Placement : public TitleScreenE2e, public ::testing::WithParamInterface<TPlacement> {
 protected:
  bool UnderWindowManager() const override { return GetParam().WindowManager; }
};

TEST_P(Placement, FrameIsCentredWithLeftAndTopNeverOffTheScreen) {
  const TPlacement& p = GetParam();
  const std::string id =
      StartWithPictures(CodedPicture(p.Width, p.Height, 1), CodedPicture(64, 40, 2));
  ASSERT_FALSE(id.empty());
  int left = Centred(kScreenWidth, p.Width), top = Centred(kScreenHeight, p.Height);
  if (p.WindowManager) {
    left = AsOpenboxPlaces(left, p.Width, kScreenWidth);
    top = AsOpenboxPlaces(top, p.Height, kScreenHeight);
  }
  std::string where;
  const bool placed = WaitFor(kPatience, [&] {
    const auto g = Session->Geometry(id);
    if (!g) return false;
    std::array<int, 4> e{0, 0, 0, 0};
    if (p.WindowManager) {
      const auto extents = Session->FrameExtents(id);
      if (!extents) return false;
      e = *extents;
    }
    const auto [l, r, t, b] = e;
    where = "client " + std::to_string(g->Width) + " x " + std::to_string(g->Height) + " at (" +
            std::to_string(g->Left) + ", " + std::to_string(g->Top) + "), frame " +
            std::to_string(l) + ", " + std::to_string(r) + ", " + std::to_string(t) + ", " +
            std::to_string(b);
    return g->Width + l + r == p.Width && g->Height + t + b == p.Height && g->Left - l == left &&
           g->Top - t == top;
  });
  EXPECT_TRUE(placed) << "expected the frame " << p.Width << " x " << p.Height << " at (" << left
                      << ", " << top << "); " << where;
  Session->Key(id, "Escape");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Pictures, Placement,
                         ::testing::Values(TPlacement{"WiderThanTheScreen", 1100, 500, false},
                                           TPlacement{"TallerThanTheScreen", 400, 900, false},
                                           TPlacement{"LargerEachWay", 8000, 8000, false},
                                           TPlacement{"WiderThanTheScreenUnderWm", 1100, 500, true},
                                           TPlacement{"TallerThanTheScreenUnderWm", 400, 900, true},
                                           TPlacement{"LargerEachWayUnderWm", 8000, 8000, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TitleScreenE2e, PictureWiderThanAnyWindowGivesTheWidestWindowAndPlays) {
  const std::string id = StartWithPictures(CodedPicture(20000, 100, 1), CodedPicture(64, 40, 2));
  ASSERT_FALSE(id.empty());
  const auto g = Session->Geometry(id);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Width, 16384);
  EXPECT_EQ(g->Height, 100);
  EXPECT_EQ(g->Left, 0);
  EXPECT_EQ(g->Top, (kScreenHeight - 100) / 2);
  // Still running and drawing: the playing picture after Enter covers
  // what the screen shows of the client.
  Session->Key(id, "Return");
  const TImage playing = CodedPicture(64, 40, 2);
  EXPECT_EQ(WaitFor(kPatience,
                    [&] {
                      const TImage shot = Session->Screenshot().Crop(0, g->Top, 512, 100);
                      return shot.At(0, 0) == playing.At(0, 0) &&
                             shot.At(511, 99) == StretchedAt(playing, 16384, 100, 511, 99);
                    }),
            true);
  EXPECT_TRUE(Program->Running());
  Session->Key(id, "Escape");
  ExpectCleanExit();
  EXPECT_EQ(ProgramLog().find("too large"), std::string::npos) << ProgramLog();
}

// The Motif hints of a fixed single border with a window menu and a
// minimise button: functions move, minimise, close; decorations border,
// title, menu, minimise. Neither maximise (16 and 64) nor resize (2).
TEST_F(TitleScreenUnderWm, WindowOffersNoMaximiseAndNoResize) {
  const std::string id = StartWithPictures(CodedPicture(320, 200, 1), CodedPicture(320, 200, 2));
  ASSERT_FALSE(id.empty());
  const std::string hints = Session->Client({"xprop", "-id", id, "_MOTIF_WM_HINTS"});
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
    actions = Session->Client({"xprop", "-id", id, "_NET_WM_ALLOWED_ACTIONS"});
    return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
  });
  ASSERT_TRUE(known) << actions;
  EXPECT_NE(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
  EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
  Session->RequestClose("Form1");
  ExpectCleanExit();
}

TEST_F(TitleScreenE2e, ARunLeavesTheHomeAndCacheFoldersEmpty) {
  const std::string home = PathOf("home"), cache = PathOf("cache");
  std::filesystem::create_directory(home);
  std::filesystem::create_directory(cache);
  ProgramEnvironment = {"HOME=" + home, "XDG_CACHE_HOME=" + cache};
  const TImage background = CodedPicture(320, 200, 1);
  const std::string id = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  Session->Key(id, "Return");
  Session->Key(id, "Escape");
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
