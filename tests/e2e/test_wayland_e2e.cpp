// What only the sway sessions show: without zenity, SDL's error box under
// Wayland, the message goes to the standard error alone; a window that sway
// does not show is sent no frames; and the GL driver that SDL loads for
// every window (Mesa's EGL with its LLVM) stays out of the program when our
// stand-in for EGL is where the program looks for it, and comes in as
// before when it is not there or somebody chose an EGL library, on the SDLs
// that load one for every window (SdlVersion.h).
#include <sys/wait.h>

#include <filesystem>
#include <thread>

#include "SdlVersion.h"
#include "SessionFixture.h"
#include "WaylandSession.h"

namespace e2e {
namespace {

using SwaySessions = EverySession;

TEST_P(SwaySessions, WithoutZenityTheMessageGoesToStderrThenAnEmptyWindow) {
  // A PATH on which SDL finds no zenity.
  const std::string empty = PathOf("no-zenity");
  std::filesystem::create_directory(empty);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram({"PATH=" + empty});
  ASSERT_TRUE(WaitForMainWindow());
  EXPECT_EQ(WaitForPlacement(kDesignWidth, kDesignHeight, TSizeOf::Client), "");
  EXPECT_EQ(WaitForClient([&](const TImage& c) { return CheckPlain(c, Session->ButtonFace()); }),
            "");
  EXPECT_FALSE(Session->ErrorBox());
  Key("Escape");
  ExpectCleanExit();
  EXPECT_TRUE(ProgramLogHasLine("titlescreen: Cannot open file bkg1.bmp.")) << ProgramLog();
}

TEST_P(SwaySessions, WhileOnAnotherWorkspaceNothingIsSentAndTheTitleGoesOn) {
  const TImage background = CodedPicture(320, 200, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram({"WAYLAND_DEBUG=1"});
  ASSERT_TRUE(WaitForMainWindow());
  TTitleFrame before;
  ASSERT_EQ(WaitForTitle(background, 0, &before), "");
  ASSERT_GT(FramesSentAfter(ProgramLog(), 0), 0) << "no frame in the log";

  // The compositor asks for no frames of a window it does not show: what
  // the program sends in a second, once the last frame asked for before
  // the switch has gone out, is none. (A time, not a key, is what this
  // waits for: no event tells that a frame was not sent.)
  const auto& sway = static_cast<TWaylandSession&>(*Session).Sway();
  sway.Command("workspace 2");
  std::this_thread::sleep_for(milliseconds(500));
  const std::size_t hidden = ProgramLog().size();
  std::this_thread::sleep_for(milliseconds(1000));
  EXPECT_EQ(FramesSentAfter(ProgramLog(), hidden), 0) << "frames sent while hidden";
  EXPECT_TRUE(Session->Program().Running());

  // Back again: the whole title, drawn anew over the whole window, with the
  // box moved on meanwhile, and the keys still reach the program.
  sway.Command("workspace 1");
  TTitleFrame after;
  ASSERT_EQ(WaitForTitle(background, 0, &after), "");
  EXPECT_TRUE(after.Left != before.Left || after.Top != before.Top) << "the box stood still";
  Key("Down");
  ASSERT_EQ(WaitForTitle(background, 1), "");
  Key("Escape");
  ExpectCleanExit();
}

// /proc/PID/FILE of a running process.
std::string ProcFile(pid_t pid, const std::string& file) {
  return ReadWholeFile("/proc/" + std::to_string(pid) + "/" + file);
}

// What the program gives Xlib for its start (no table of compose
// sequences) never reaches SDL's Wayland keyboard, whose xkbcommon would
// call the empty table an error on every start.
TEST_P(SwaySessions, TheKeyboardReadsTheLocalesComposeTableWithoutAnError) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  Key("Escape");
  ExpectCleanExit();
  EXPECT_EQ(ProgramLog().find("Compose file"), std::string::npos) << ProgramLog();
}

// What of Mesa's GL driver a process has mapped: its EGL, its gallium
// driver and LLVM. Empty when none.
std::string MesaMapped(pid_t pid) {
  const std::string maps = ProcFile(pid, "maps");
  std::string found;
  for (const char* library : {"libEGL_mesa", "_dri.so", "libLLVM", "libgallium"})
    if (maps.find(library) != std::string::npos) found += std::string(" ") + library;
  return found;
}

// Where the program runs from, and so whether it finds the stand-in.
enum class TLayout {
  BuildTree,  // the program built, the stand-in beside it
  Installed,  // a copy in a folder of its own, the stand-in where an install puts it
  Alone,      // a copy with no stand-in anywhere it looks
};

struct TEglCase {
  const char* Name;
  TLayout Layout;
  const char* Variable;  // SDL_VIDEO_EGL_DRIVER as somebody set it, or null
  bool Mesa;             // whether Mesa comes into the program
};

void PrintTo(const TEglCase& c, std::ostream* os) { *os << c.Name; }

class SwayEgl : public EverySessionWith<TEglCase> {
 protected:
  void SetUp() override {
#if !defined(TITLESCREEN_EGL_STANDIN)
    GTEST_SKIP() << "built without the Wayland presenter and its stand-in for EGL";
#else
    EverySessionWith::SetUp();
#endif
  }
  // Puts the program (and the stand-in) in place for the case.
  void Lay(TLayout layout) {
#if defined(TITLESCREEN_EGL_STANDIN)
    namespace fs = std::filesystem;
    if (layout == TLayout::BuildTree) return;
    const fs::path program = PathOf("prefix/bin/titlescreen");
    fs::create_directories(program.parent_path());
    fs::copy_file(TITLESCREEN_EXE, program);
    if (layout == TLayout::Installed) {
      const fs::path standIn = program.parent_path() / TITLESCREEN_EGL_STANDIN_FROM_BINDIR;
      fs::create_directories(standIn.parent_path());
      fs::copy_file(TITLESCREEN_EGL_STANDIN, standIn);
    }
    static_cast<TWaylandSession&>(*Session).SetProgram(program.string());
#else
    (void)layout;
#endif
  }
};

TEST_P(SwayEgl, ShowsTheExactTitleOnOneThreadWithMesaOnlyWhereItMustCome) {
  if (Case().Mesa) {
    if (const std::string skip = SkipUnlessSdlLoadsEglForEveryWaylandWindow(); !skip.empty())
      GTEST_SKIP() << skip;
  }
  Lay(Case().Layout);
  const TImage background = CodedPicture(320, 200, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  std::vector<std::string> extra;
  if (Case().Variable) extra.push_back(std::string("SDL_VIDEO_EGL_DRIVER=") + Case().Variable);
  StartProgram(extra);
  ASSERT_TRUE(WaitForMainWindow());
  ASSERT_EQ(WaitForTitle(background, 0), "");
  Key("Down");
  ASSERT_EQ(WaitForTitle(background, 1), "");
  const pid_t pid = Session->Program().Pid();
  const std::string status = ProcFile(pid, "status");
  EXPECT_NE(status.find("\nThreads:\t1\n"), std::string::npos) << status;
  if (Case().Mesa) {
    // Mesa's EGL goes with SDL's GL driver; LLVM, once loaded, stays.
    EXPECT_NE(MesaMapped(pid).find("libLLVM"), std::string::npos) << "Mesa never came";
  } else {
    EXPECT_EQ(MesaMapped(pid), "") << "loaded";
  }
  Key("Escape");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    E2e, SwayEgl,
    ::testing::Combine(
        ::testing::Values(TSessionKind::Sway, TSessionKind::SwayTiling),
        ::testing::Values(TEglCase{"StandInBesideTheProgram", TLayout::BuildTree, nullptr, false},
                          TEglCase{"StandInWhereInstalled", TLayout::Installed, nullptr, false},
                          TEglCase{"NoStandIn", TLayout::Alone, nullptr, true},
                          // Somebody's choice stands, even with the stand-in there.
                          TEglCase{"EglChosen", TLayout::BuildTree, "libEGL.so.1", true})),
    TSessionName());

using SwayEglChoice = OneSession<TSessionKind::Sway>;

// An EGL library that somebody named and that is not there fails the window
// as it fails every SDL program's: the program does not put the stand-in in
// its place.
TEST_F(SwayEglChoice, AnEglLibraryChosenThatIsMissingIsSdlsFailure) {
  if (const std::string skip = SkipUnlessSdlLoadsEglForEveryWaylandWindow(); !skip.empty())
    GTEST_SKIP() << skip;
  const std::string empty = PathOf("no-zenity");
  std::filesystem::create_directory(empty);
  WritePicture("bkg1.bmp", CodedPicture(320, 200, 1));
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram({"PATH=" + empty, "SDL_VIDEO_EGL_DRIVER=" + PathOf("missing/libEGL.so.1")});
  int status = 0;
  ASSERT_TRUE(Session->Program().WaitExit(kPatience, status)) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << DescribeStatus(status);
  EXPECT_TRUE(ProgramLogHasLine("titlescreen: EGL not initialized.")) << ProgramLog();
}

INSTANTIATE_TEST_SUITE_P(E2e, SwaySessions,
                         ::testing::Values(TSessionKind::Sway, TSessionKind::SwayTiling),
                         TSessionName());

}  // namespace
}  // namespace e2e
