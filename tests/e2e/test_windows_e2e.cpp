// The Windows program (titlescreen.exe, cross-built) under Wine, in a
// virtual X server with openbox. Wine draws the Windows frame itself
// (Decorated=N in the prefix), so the X window is the whole outer frame and
// the client area lies inside it.
//
// Set up by the test step of the Windows build: TITLESCREEN_WINDOWS_EXE is
// the program, TITLESCREEN_WINE_PREFIX a booted Wine prefix, which each test
// copies and runs with a wineserver of its own. Without them the tests skip,
// unless TITLESCREEN_REQUIRE_WINDOWS=1.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "E2eFixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Booting a copied prefix's services, on a machine busy with other tests.
constexpr milliseconds kWineStart{60000};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

struct TRectOnShot {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

// Pixels of a coded picture (Pictures.h): blue 16..79, which neither the
// menu box nor Wine's frame uses (the caption's small icon has a few).
bool IsCodedPixel(std::uint32_t c) { return BlueOf(c) >= 16 && BlueOf(c) <= 79; }

class WindowsTitleScreen : public TitleScreenUnderWm {
 protected:
  void SetUp() override {
    Exe_ = Env("TITLESCREEN_WINDOWS_EXE");
    Template_ = Env("TITLESCREEN_WINE_PREFIX");
    std::string missing;
    if (Exe_.empty() || !fs::is_regular_file(Exe_)) missing = "TITLESCREEN_WINDOWS_EXE";
    if (Template_.empty() || !fs::is_regular_file(fs::path(Template_) / "system.reg"))
      missing += std::string(missing.empty() ? "" : ", ") + "TITLESCREEN_WINE_PREFIX";
    if (!OnPath("wine") || !OnPath("wineserver"))
      missing += std::string(missing.empty() ? "" : ", ") + "wine (Debian packages wine wine64)";
    if (!missing.empty()) {
      if (Env("TITLESCREEN_REQUIRE_WINDOWS") == "1") {
        FAIL() << "the Windows end-to-end tests need " << missing
               << "; scripts/test-windows.sh sets them up";
      }
      GTEST_SKIP() << "no Windows program under Wine to test (" << missing
                   << " missing); scripts/test-windows.sh runs these";
    }
    TitleScreenUnderWm::SetUp();
    if (HasFatalFailure()) return;
    Prefix_ = PathOf("wineprefix");
    CopyPrefix();
    if (HasFatalFailure()) return;
    // The prefix's server and Wine's services start before the program, so
    // that no check waits for them (4 s and more on a busy machine). Their
    // output goes to a file: they outlive the call and would hold a pipe.
    auto env = Session->Environment();
    env.push_back("WINEPREFIX=" + Prefix_);
    env.push_back("WINEDEBUG=-all");
    env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
    auto warm = [&] {
      return e2e::Run(
                 {"sh", "-c", "{ wineserver -p && wine cmd /c exit; } >>\"$0\" 2>&1 </dev/null",
                  PathOf("wine-start.log")},
                 env, kWineStart)
          .Succeeded();
    };
    // Once in a while the first start on a busy machine cannot load
    // kernel32.dll; the next, with a new server, can.
    bool started = warm();
    if (!started) {
      e2e::Run({"wineserver", "-k"}, env, kPatience);
      started = warm();
    }
    ASSERT_TRUE(started) << "Wine did not start in the prefix " << Prefix_;
    ProgramEnvironment = {"WINEPREFIX=" + Prefix_, "WINEDEBUG=-all",
                          "WINEDLLOVERRIDES=mscoree,mshtml="};
  }

  void TearDown() override {
    Program.reset();
    if (!Prefix_.empty()) {
      // The prefix's own wineserver, which left the program's process group.
      e2e::Run({"wineserver", "-k"}, MakeEnvironment({"WINEPREFIX=" + Prefix_}, {}), kPatience);
    }
    TitleScreenUnderWm::TearDown();
  }

  std::vector<std::string> ProgramCommand() const override { return {"wine", Exe_}; }

  // The outer frame's geometry once it is mapped, the screenshot of it, and
  // where the client area lies in that screenshot.
  struct TShot {
    TGeometry Outer;
    TImage Window;
    TRectOnShot Client;
  };

  // The client area: the rows and columns that mostly show the coded
  // picture (the menu box covers less than half of any, the caption's icon
  // far less). Wine's frame has the same width on the left, right and bottom.
  static std::optional<TRectOnShot> CodedClient(const TImage& window) {
    std::vector<int> rows(window.Height), columns(window.Width);
    for (int y = 0; y < window.Height; ++y)
      for (int x = 0; x < window.Width; ++x)
        if (IsCodedPixel(window.At(x, y))) {
          ++rows[y];
          ++columns[x];
        }
    auto span = [](const std::vector<int>& counts,
                   int least) -> std::optional<std::pair<int, int>> {
      const auto first =
          std::find_if(counts.begin(), counts.end(), [&](int n) { return n > least; });
      if (first == counts.end()) return std::nullopt;
      const auto last =
          std::find_if(counts.rbegin(), counts.rend(), [&](int n) { return n > least; });
      return std::pair<int, int>(static_cast<int>(first - counts.begin()),
                                 static_cast<int>(counts.rend() - last) - 1);
    };
    const auto ys = span(rows, window.Width / 2), xs = span(columns, window.Height / 2);
    if (!ys || !xs) return std::nullopt;
    const int right = window.Width - 1 - xs->second, bottom = window.Height - 1 - ys->second;
    if (xs->first != right || xs->first != bottom || ys->first <= xs->first) return std::nullopt;
    return TRectOnShot{xs->first, ys->first, xs->second - xs->first + 1,
                       ys->second - ys->first + 1};
  }

  // A client area of known size, framed as above.
  static std::optional<TRectOnShot> SizedClient(const TGeometry& outer, int width, int height) {
    const int side = (outer.Width - width) / 2;
    const int top = outer.Height - height - side;
    if (side <= 0 || outer.Width - width != 2 * side || top <= side) return std::nullopt;
    return TRectOnShot{side, top, width, height};
  }

  // Screenshots until check passes on the client (found by locate); the
  // last complaint when the time is up, else an empty string.
  using TLocate = std::function<std::optional<TRectOnShot>(const TGeometry&, const TImage&)>;
  std::string WaitForClient(const std::string& id, const TLocate& locate,
                            const std::function<std::string(const TImage&)>& check,
                            TShot* seen = nullptr) {
    std::string complaint = "no screenshot taken";
    WaitFor(kPatience, [&] {
      const auto g = Session->Geometry(id);
      if (!g || !g->Viewable) {
        complaint = "the window is not mapped";
        return false;
      }
      if (g->Left < 0 || g->Top < 0 || g->Left + g->Width > kScreenWidth ||
          g->Top + g->Height > kScreenHeight) {
        complaint = "the window is not wholly on the screen";
        return false;
      }
      const TImage window = Session->Screenshot().Crop(g->Left, g->Top, g->Width, g->Height);
      const auto client = locate(*g, window);
      if (!client || client->Left + client->Width > window.Width ||
          client->Top + client->Height > window.Height) {
        complaint = "no client area framed by Wine in a " + std::to_string(g->Width) + " x " +
                    std::to_string(g->Height) + " window";
        return false;
      }
      complaint = check(window.Crop(client->Left, client->Top, client->Width, client->Height));
      if (complaint.empty() && seen) *seen = TShot{*g, window, *client};
      return complaint.empty();
    });
    return complaint;
  }

  std::string WaitForTitle(const std::string& id, const TImage& background, int selected,
                           TShot* seen = nullptr) {
    return WaitForClient(
        id, [](const TGeometry&, const TImage& w) { return CodedClient(w); },
        [&](const TImage& client) -> std::string {
          if (auto e = CheckScaledTitleFrame(client, background); !e.empty()) return e;
          const int line = SelectedLine(client, background);
          if (line != selected)
            return "line " + std::to_string(line) + " is selected, expected " +
                   std::to_string(selected);
          return "";
        },
        seen);
  }

  // The selected line of a squeezed title frame: where the band's rows lie
  // within the rows that the box covers (box rows 4 + 16 i to 20 + 16 i).
  static int SelectedLine(const TImage& client, const TImage& background) {
    int boxTop = client.Height, boxBottom = -1;
    long bandRows = 0, bandCount = 0;
    for (int y = 0; y < client.Height; ++y)
      for (int x = 0; x < client.Width; ++x) {
        const std::uint32_t c = client.At(x, y);
        if (c == StretchedAt(background, client.Width, client.Height, x, y)) continue;
        boxTop = std::min(boxTop, y);
        boxBottom = std::max(boxBottom, y);
        if (c == kTintedGround) {
          bandRows += y;
          ++bandCount;
        }
      }
    if (bandCount == 0 || boxBottom <= boxTop) return -1;
    const double v = (static_cast<double>(bandRows) / bandCount - boxTop) * kBoxHeight /
                     (boxBottom - boxTop + 1);
    return static_cast<int>((v - 12) / 16 + 0.5 + 16) - 16;
  }

 private:
  // Hard links for the prefix's files, which Wine only reads; real copies
  // of the registry, which its server rewrites.
  void CopyPrefix() {
    if (!e2e::Run({"cp", "-al", Template_, Prefix_}, MakeEnvironment({}, {}), kPatience)
             .Succeeded()) {
      fs::remove_all(Prefix_);
      ASSERT_TRUE(e2e::Run({"cp", "-a", Template_, Prefix_}, MakeEnvironment({}, {}), kPatience * 3)
                      .Succeeded())
          << "cannot copy the Wine prefix " << Template_;
      return;
    }
    for (const auto& entry : fs::directory_iterator(Template_)) {
      if (entry.path().extension() != ".reg") continue;
      const fs::path target = fs::path(Prefix_) / entry.path().filename();
      fs::remove(target);
      fs::copy_file(entry.path(), target);
    }
  }

  std::string Exe_;
  std::string Template_;
  std::string Prefix_;
};

TEST_F(WindowsTitleScreen, WindowIsForm1PictureSizedCentredAndCannotBeMaximised) {
  const TImage background = CodedPicture(320, 200, 1);
  const std::string id = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  const auto g = Session->Geometry(id);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Width, 320);
  EXPECT_EQ(g->Height, 200);
  EXPECT_EQ(g->Left, (kScreenWidth - 320) / 2);
  EXPECT_EQ(g->Top, (kScreenHeight - 200) / 2);

  // Neither the window manager's request nor a double click on the caption
  // maximises it.
  Session->Client({"wmctrl", "-r", "Form1", "-b", "add,maximized_vert,maximized_horz"});
  Session->Client({"xdotool", "mousemove", "--sync", std::to_string(g->Left + g->Width / 2),
                   std::to_string(g->Top + 8), "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  const auto after = Session->Geometry(id);
  ASSERT_TRUE(after);
  EXPECT_EQ(std::vector<int>({after->Left, after->Top, after->Width, after->Height}),
            std::vector<int>({g->Left, g->Top, g->Width, g->Height}));
  Session->RequestClose("Form1");
  ExpectCleanExit();
}

TEST_F(WindowsTitleScreen, TitleFrameIsThePictureWithOneBoxAndDownMovesTheBand) {
  const TImage background = CodedPicture(320, 200, 1);
  const std::string id = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_FALSE(id.empty());
  TShot shot;
  ASSERT_EQ(WaitForTitle(id, background, 0, &shot), "");
  EXPECT_LT(shot.Client.Width * shot.Client.Height, 320 * 200) << "the client is not squeezed";
  for (const int line : {1, 2, 0}) {
    SCOPED_TRACE("Down to line " + std::to_string(line));
    Session->Key(id, "Down");
    ASSERT_EQ(WaitForTitle(id, background, line), "");
  }
  Session->Key(id, "Escape");
  ExpectCleanExit();
}

TEST_F(WindowsTitleScreen, EnterOnBeginGameShowsThePlayingPictureUntilEscape) {
  const TImage background = CodedPicture(320, 200, 1);
  const TImage playing = CodedPicture(160, 100, 2);
  const std::string id = StartWithPictures(background, playing);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  Session->Key(id, "Return");
  ASSERT_EQ(WaitForClient(
                id, [](const TGeometry&, const TImage& w) { return CodedClient(w); },
                [&](const TImage& c) { return CheckStretched(c, playing); }),
            "");
  Session->Key(id, "Escape");
  ExpectCleanExit();
}

struct TWindowsEnding {
  const char* Name;
  std::vector<const char*> Keys;
};
void PrintTo(const TWindowsEnding& p, std::ostream* os) { *os << p.Name; }

class WindowsEndingKeys : public WindowsTitleScreen,
                          public ::testing::WithParamInterface<TWindowsEnding> {};

TEST_P(WindowsEndingKeys, EndTheProgramWithStatusZero) {
  const TImage background = CodedPicture(320, 200, 1);
  const std::string id = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  for (const char* key : GetParam().Keys) Session->Key(id, key);
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowsEndingKeys,
                         ::testing::Values(TWindowsEnding{"Escape", {"Escape"}},
                                           TWindowsEnding{"EnterOnExitGame",
                                                          {"Down", "Down", "Return"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowsTitleScreen, MissingBackgroundShowsTheErrorBoxThenTheEmptyWindow) {
  // Wine's window trace names the box's controls with their texts and styles.
  ProgramEnvironment.push_back("WINEDEBUG=+win");
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram();
  const std::string box = WaitForViewable("titlescreen");
  ASSERT_FALSE(box.empty()) << "no error box captioned \"titlescreen\"";
  EXPECT_FALSE(Session->FindWindow("Form1")) << "the main window came before the error box";
  const std::string log = ProgramLog();
  EXPECT_NE(log.find("L\"Cannot open file bkg1.bmp.\" L\"Static\""), std::string::npos)
      << "no text \"Cannot open file bkg1.bmp.\" in the box";
  EXPECT_NE(log.find("L\"OK\" L\"Button\""), std::string::npos) << "no OK button in the box";
  // An icon control (SS_ICON), and the icon is the red error one.
  EXPECT_NE(log.find("(null) L\"Static\" ex=00000000 style=50000003"), std::string::npos)
      << "no icon in the box";
  const auto g = Session->Geometry(box);
  ASSERT_TRUE(g);
  const TImage shot = Session->Screenshot().Crop(g->Left, g->Top, g->Width, g->Height);
  int red = 0;
  for (const std::uint32_t c : shot.Pixels)
    if (RedOf(c) >= 180 && GreenOf(c) <= 80 && BlueOf(c) <= 80) ++red;
  EXPECT_GE(red, 40) << "no red error icon in the box";

  Session->Key(box, "Return");
  const std::string id = WaitForViewable("Form1");
  ASSERT_FALSE(id.empty());
  TShot seen;
  EXPECT_EQ(
      WaitForClient(
          id, [](const TGeometry& outer, const TImage&) { return SizedClient(outer, 243, 179); },
          [](const TImage& c) { return CheckPlain(c, kButtonFace); }, &seen),
      "");
  EXPECT_EQ(seen.Outer.Left, (kScreenWidth - seen.Outer.Width) / 2);
  EXPECT_EQ(seen.Outer.Top, (kScreenHeight - seen.Outer.Height) / 2);
  Session->Key(id, "Escape");
  ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
