// The program on unusual X servers and in starved processes: screens of
// depths the window surface has no format for, address-space and file
// descriptor limits (prlimit), and the numeric keypad with NumLock on and
// off; a server of two screens. Each case runs on a server of its own,
// without a window manager.
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "Sanitized.h"
#include "SessionFixture.h"
#include "X11Session.h"

namespace e2e {
namespace {

// Its checks open descriptors of their own (a pipe to test whether memory
// can be read): under a descriptor limit they fail and report faults that
// are not there.
constexpr const char* kSanitizerNeedsDescriptors =
    "the sanitizer build's checks need descriptors of their own";

// A session on a server of these screens, the program under that launcher.
class LimitedX11Test : public OneSession<TSessionKind::X11> {
 protected:
  std::unique_ptr<TSession> NewSession(TSessionKind, const std::string& workDir) override {
    return std::make_unique<TX11Session>(workDir, false, Screens_, Launcher_);
  }
  void SetUpOn(std::vector<std::string> screens, std::vector<std::string> launcher) {
    Screens_ = std::move(screens);
    Launcher_ = std::move(launcher);
    if (!Launcher_.empty() && !OnPath(Launcher_.front()))
      GTEST_SKIP() << Launcher_.front() << " (Debian package util-linux) is missing";
    OneSession::SetUp();
  }

  // The program's exit status, once it has ended by itself.
  std::optional<int> WaitForStatus() {
    int status = 0;
    if (!Session->Program().WaitExit(kPatience, status)) return std::nullopt;
    return status;
  }
  // A line of /proc/PID/status ("Threads:") of the running program.
  std::string ProcStatus(const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(Session->Program().Pid()) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(field, 0) == 0) return line;
    return "";
  }
  std::string ProcMaps() {
    return ReadWholeFile("/proc/" + std::to_string(Session->Program().Pid()) + "/maps");
  }

 private:
  std::vector<std::string> Screens_;
  std::vector<std::string> Launcher_;
};

// A 30-bit screen, as deep-colour monitors are set up: the window surface
// takes a 24-bit visual of the server's, the pixels are exact and no
// software OpenGL (with its threads) comes into it.
class DeepScreen : public LimitedX11Test {
 protected:
  void SetUp() override { SetUpOn({"1024x768x30"}, {}); }
  // The window's own pixels: the root's 10-bit channels, read back at 8,
  // lose one step of many colours on the way.
  std::string WaitForWindowTitle(const TWindow& window, const TImage& background, int selected) {
    auto& x = static_cast<TX11Session&>(*Session).X();
    std::string complaint;
    WaitFor(kPatience, [&] {
      const TImage shot =
          ParsePpm(x.Client({"import", "-window", window.Id, "-depth", "8", "ppm:-"}));
      complaint = CheckTitleSelected(shot, background, selected, nullptr);
      return complaint.empty();
    });
    return complaint;
  }
};

TEST_F(DeepScreen, ShowsTheExactTitleOnOneThreadWithoutSoftwareOpenGl) {
  const TImage background = CodedPicture(320, 200, 1);
  const auto window = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  ASSERT_EQ(WaitForWindowTitle(*window, background, 0), "");
  Key("Down");
  ASSERT_EQ(WaitForWindowTitle(*window, background, 1), "");
  EXPECT_EQ(ProcStatus("Threads:"), "Threads:\t1");
  const std::string maps = ProcMaps();
  for (const char* library : {"swrast", "libGLX", "libLLVM"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
  Key("Escape");
  ExpectCleanExit();
}

// An 8-bit screen has no visual that SDL draws into: the error box names
// the cause and the program ends with status 1 once it is dismissed.
class PaletteScreen : public LimitedX11Test {
 protected:
  void SetUp() override { SetUpOn({"1024x768x8"}, {}); }
};

TEST_F(PaletteScreen, SaysTheDepthIsNotSupportedAndEndsWithStatusOne) {
  WritePicture("bkg1.bmp", CodedPicture(320, 200, 1));
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram();
  const std::string line = "titlescreen: The screen's colour depth (8 bits) is not supported.";
  // The standard error has the text before any box is tried.
  EXPECT_TRUE(WaitFor(kPatience, [&] { return ProgramLogHasLine(line); })) << ProgramLog();
  const auto box = WaitForErrorBox();
  ASSERT_TRUE(box);
  EXPECT_FALSE(Session->MainWindow());
  Session->DismissErrorBox(*box);
  const auto status = WaitForStatus();
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << DescribeStatus(*status);
  EXPECT_EQ(ProgramLog().find("render driver"), std::string::npos) << ProgramLog();
}

// A server of two screens with DISPLAY naming the second: the window opens
// there, centred on it, as every X client's does.
class SecondScreen : public LimitedX11Test {
 protected:
  void SetUp() override { SetUpOn({"1024x768", "800x600"}, {}); }
  std::string Display() { return static_cast<TX11Session&>(*Session).X().Display() + ".1"; }
  // A tool's output, run on the second screen.
  std::optional<std::string> OnSecond(const std::vector<std::string>& argv) {
    const TRunResult r =
        e2e::Run(argv, MakeEnvironment({"DISPLAY=" + Display()}, {}), kToolTimeout);
    if (!r.Succeeded()) return std::nullopt;
    return r.Out;
  }
};

TEST_F(SecondScreen, WindowOpensCentredOnTheScreenThatDisplayNames) {
  const TImage background = CodedPicture(320, 200, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram({"DISPLAY=" + Display()});
  // "0x200003 "Form1": ("titlescreen" "titlescreen")  320x200+240+200  +240+200"
  std::string id, tree;
  ASSERT_TRUE(WaitFor(kPatience, [&] {
    tree = OnSecond({"xwininfo", "-root", "-tree"}).value_or("");
    const auto at = tree.find(" \"Form1\":");
    if (at == std::string::npos) return false;
    const auto start = tree.rfind("0x", at);
    id = tree.substr(start, at - start);
    return true;
  })) << tree;
  EXPECT_FALSE(Session->MainWindow()) << "a window on the first screen";
  std::string geometry;
  EXPECT_TRUE(WaitFor(kPatience, [&] {
    geometry = OnSecond({"xwininfo", "-id", id}).value_or("");
    return geometry.find("Absolute upper-left X:  240\n") != std::string::npos &&
           geometry.find("Absolute upper-left Y:  200\n") != std::string::npos &&
           geometry.find("Map State: IsViewable") != std::string::npos;
  })) << geometry;
  std::string complaint = "no screenshot";
  EXPECT_TRUE(WaitFor(kPatience, [&] {
    const auto shot = OnSecond({"import", "-window", "root", "-depth", "8", "ppm:-"});
    complaint =
        shot ? CheckTitleSelected(ParsePpm(*shot).Crop(240, 200, 320, 200), background, 0, nullptr)
             : "no screenshot";
    return complaint.empty();
  })) << complaint;
  ASSERT_TRUE(OnSecond({"xdotool", "windowfocus", id}));
  ASSERT_TRUE(OnSecond({"xdotool", "key", "Escape"}));
  ExpectCleanExit();
}

// prlimit --as, both pictures 1920 x 1080. Whatever the limit, the program
// shows the title, or says "Out of memory." and goes on with the empty
// window (or, where its window could not be made, ends with status 1);
// never a renderer's failure, never a crash. Below about 23 MiB the
// dynamic loader itself fails, before the program runs; up to 40 MiB or so
// the pictures fail, and the empty window follows; from there to about 65
// MiB the window's own surface fails; above, the title shows. The cases
// keep a few MiB from the loader's edge, which moves with the libraries.
enum class TOutcome { Either, Title };

struct TMemoryLimit {
  const char* Name;
  int KiB;
  TOutcome Expected;
};

void PrintTo(const TMemoryLimit& c, std::ostream* os) { *os << c.Name; }

class MemoryLimit : public LimitedX11Test, public ::testing::WithParamInterface<TMemoryLimit> {
 protected:
  void SetUp() override {
    // The sanitizer build reserves terabytes of address space up front: no
    // address-space limit leaves it room to start.
    if (kSanitized) GTEST_SKIP() << "the sanitizer build needs more address space than any limit";
    SetUpOn({}, {"prlimit", "--as=" + std::to_string(GetParam().KiB * 1024), "--"});
  }
};

TEST_P(MemoryLimit, ShowsTheTitleOrSaysOutOfMemoryAndGoesOn) {
  const TImage background = CodedPicture(1920, 1080, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(1920, 1080, 2));
  StartProgram();
  std::optional<TWindow> main, box;
  WaitFor(kPatience, [&] {
    return (main = Session->MainWindow()) || (box = Session->ErrorBox()) ||
           !Session->Program().Running();
  });
  ASSERT_TRUE(main || box) << "neither window came; program "
                           << (Session->Program().Running() ? "running" : "ended") << "; "
                           << ProgramLog();
  if (box) {
    ASSERT_NE(GetParam().Expected, TOutcome::Title) << ProgramLog();
    EXPECT_TRUE(ProgramLogHasLine("titlescreen: Out of memory.")) << ProgramLog();
    Session->DismissErrorBox(*box);
    // The empty window where the failure was the pictures'; where it was
    // the window's own, the program ends with status 1.
    WaitFor(kPatience,
            [&] { return (main = Session->MainWindow()) || !Session->Program().Running(); });
    if (!main) {
      RecordProperty("outcome", "out of memory, ended");
      const auto status = WaitForStatus();
      ASSERT_TRUE(status);
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << DescribeStatus(*status);
      EXPECT_EQ(ProgramLog().find("render driver"), std::string::npos) << ProgramLog();
      return;
    }
    RecordProperty("outcome", "out of memory, empty window");
    ASSERT_TRUE(WaitForMainWindow());
    EXPECT_EQ(WaitForClient([](const TImage& c) { return CheckPlain(c, kButtonFace); },
                            TRect{0, 0, kDesignWidth, kDesignHeight}),
              "");
  } else {
    RecordProperty("outcome", "title");
    ASSERT_TRUE(WaitForMainWindow());
    // The picture is larger than the screen: the client is at the screen's
    // top left, which shows the picture's, away from the menu's box.
    auto& x = static_cast<TX11Session&>(*Session).X();
    EXPECT_TRUE(WaitFor(kPatience, [&] {
      return x.Screenshot().Crop(0, 0, 200, 100).Pixels == background.Crop(0, 0, 200, 100).Pixels;
    }));
    EXPECT_TRUE(Session->Program().Running()) << ProgramLog();
    EXPECT_EQ(ProgramLines(), "") << ProgramLog();
  }
  Key("Escape");
  ExpectCleanExit();
  EXPECT_EQ(ProgramLog().find("render driver"), std::string::npos) << ProgramLog();
}

INSTANTIATE_TEST_SUITE_P(E2e, MemoryLimit,
                         ::testing::Values(TMemoryLimit{"Of28MiB", 28 * 1024, TOutcome::Either},
                                           TMemoryLimit{"Of40MiB", 40 * 1024, TOutcome::Either},
                                           TMemoryLimit{"Of60MiB", 60 * 1024, TOutcome::Either},
                                           TMemoryLimit{"Of64MiB", 64 * 1024, TOutcome::Either},
                                           TMemoryLimit{"Of65MiB", 65 * 1024, TOutcome::Either},
                                           TMemoryLimit{"Of66MiB", 66 * 1024, TOutcome::Either},
                                           TMemoryLimit{"Of256MiB", 256 * 1024, TOutcome::Title}),
                         [](const ::testing::TestParamInfo<TMemoryLimit>& info) {
                           return std::string(info.param.Name) + "_X11";
                         });

// prlimit --nofile: five descriptors are enough to run, and the window
// still has its caption; with four the video cannot start, and the program
// says why.
class FiveDescriptors : public LimitedX11Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << kSanitizerNeedsDescriptors;
    SetUpOn({}, {"prlimit", "--nofile=5", "--"});
  }
};

TEST_F(FiveDescriptors, WindowHasItsCaptionAndShowsTheTitle) {
  const TImage background = CodedPicture(320, 200, 1);
  // MainWindow looks the window up by its name, "Form1".
  const auto window = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  EXPECT_EQ(Session->CheckIdentity(*window), "");
  ASSERT_EQ(WaitForTitle(background, 0), "");
  Key("Escape");
  ExpectCleanExit();
}

class FourDescriptors : public LimitedX11Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << kSanitizerNeedsDescriptors;
    SetUpOn({}, {"prlimit", "--nofile=4", "--"});
  }
};

TEST_F(FourDescriptors, SaysTooManyOpenFilesAndEndsWithStatusOne) {
  WritePicture("bkg1.bmp", CodedPicture(320, 200, 1));
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram();
  // No descriptor is left for a box's connection either.
  const auto status = WaitForStatus();
  ASSERT_TRUE(status) << "the program did not end; windows:" << Session->DescribeWindows();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << DescribeStatus(*status);
  EXPECT_TRUE(ProgramLogHasLine("titlescreen: Too many open files.")) << ProgramLog();
}

// The keypad as Windows gives it to programs: with NumLock off its 8 and 2
// are Up and Down, with it on they are digits, which do nothing on the
// title. Each key that must do nothing is followed by one that must act,
// which shows that it arrived. The keys go by their keycodes in Xvfb's
// keymap: by keysym name, xdotool would toggle NumLock itself to reach the
// digit.
struct TKeypadStep {
  const char* Key;
  int Selected;  // the line selected after it
};

class Keypad : public OneSession<TSessionKind::X11> {};

TEST_F(Keypad, EightAndTwoMoveTheBandWithNumLockOffOnly) {
  constexpr const char* kKp8 = "80";
  constexpr const char* kKp2 = "88";
  constexpr const char* kKpEnter = "104";
  const TKeypadStep steps[] = {
      {kKp2, 1},       {kKp8, 0},       {kKp8, 2},  // off: Down, Up, Up wrapping
      {"Num_Lock", 2}, {kKp8, 2},       {"Down", 0}, {kKp2, 0},
      {"Up", 2},       {"Num_Lock", 2}, {kKp8, 1},   {kKp2, 2},  // off again
  };
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  int i = 0;
  for (const auto& [key, selected] : steps) {
    SCOPED_TRACE("step " + std::to_string(i++) + ": " + key + " to line " +
                 std::to_string(selected));
    Key(key);
    ASSERT_EQ(WaitForTitle(background, selected), "");
  }
  // Line 2 is "exit game"; keypad Enter is Enter with NumLock on too.
  Key("Num_Lock");
  Key(kKpEnter);
  ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
