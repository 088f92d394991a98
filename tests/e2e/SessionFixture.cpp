/*
 * Carries one test from its folder and session, through starting the program and waiting on what
 * its window shows, to taking everything down again. The waits for a picture or a placement share
 * one pattern: they poll the session until a check has no complaint, and return the last complaint
 * when time runs out. Main_ keeps the window last waited for, which Key types into, while those
 * polls ask the session for the window each round.
 */
#include "SessionFixture.h"

#include <sys/wait.h>

#include <sstream>
#include <stdexcept>

#include "ToolsTest.h"

namespace e2e {

void SessionTest::SetUp() {
  // Without its tools the test skips, unless the run requires them.
  const TSessionKind kind = Kind();
  SkipOrFailWithout(std::string("the ") + NameOf(kind) + " session", MissingFor(kind),
                    RequirementOf(kind));
  // A skip or fatal failure raised inside a called function returns only from that function, so
  // SetUp has to leave by itself before it makes a folder and a session.
  if (IsSkipped() || HasFatalFailure()) return;
  Dir_ = MakeTestFolder();
  ASSERT_FALSE(Dir_.empty()) << "cannot make a folder for the test";
  Session = NewSession(kind, Dir_);
}

void SessionTest::TearDown() {
  // The program and its session before the folder with their logs.
  Session.reset();
  // TearDown also runs after SetUp stopped early, so Dir_ can be empty here and Session null
  // above.
  RemoveTestFolder(Dir_, HasFailure());
}

void SessionTest::WritePicture(const std::string& name, const TImage& picture) {
  WriteBytes(PathOf(name), EncodeBmp24(picture, false));
}

void SessionTest::StartProgram(const std::vector<std::string>& extra) {
  Session->Start(Dir_, extra);
}

std::optional<TWindow> SessionTest::StartWithPictures(const TImage& background,
                                                      const TImage& playing) {
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", playing);
  StartProgram();
  return WaitForMainWindow();
}

namespace {

std::optional<TWindow> WaitForWindow(TSession& session, const char* what,
                                     const std::function<std::optional<TWindow>()>& find) {
  std::optional<TWindow> found;
  // The lambda stores each answer in found, so the window that ended the wait is the one returned,
  // without a second lookup.
  WaitFor(kPatience, [&] { return (found = find()).has_value(); });
  if (!found) {
    // This failure does not stop the test, so callers must check the result before using it. The
    // message asks for the program's state, so the program must have been started.
    ADD_FAILURE() << "no mapped " << what << "; windows:" << session.DescribeWindows()
                  << "; program " << (session.Program().Running() ? "running" : "ended");
  }
  return found;
}

}  // namespace

std::optional<TWindow> SessionTest::WaitForMainWindow() {
  // A failed wait clears Main_ too, which makes the next Key look the window up again.
  Main_ = WaitForWindow(*Session, "main window", [&] { return Session->MainWindow(); });
  return Main_;
}

std::optional<TWindow> SessionTest::WaitForErrorBox() {
  return WaitForWindow(*Session, "error box", [&] { return Session->ErrorBox(); });
}

std::string SessionTest::WaitForClient(const std::function<std::string(const TImage&)>& check,
                                       const std::optional<TRect>& knownSize) {
  // Each round that fails replaces this text, so the caller learns what was wrong at the last
  // attempt.
  std::string complaint = "no screenshot taken";
  WaitFor(kPatience, [&] {
    const auto window = Session->MainWindow();
    if (!window) {
      complaint = "the main window is not mapped";
      return false;
    }
    const auto shot = Session->Screenshot(*window);
    if (!shot) {
      complaint = "the window is not wholly on the screen: " + Describe(window->Shown);
      return false;
    }
    const auto client = Session->LocateClient(*shot, knownSize);
    if (!client) {
      complaint = "no client area found in the " + Describe(window->Shown) + " window";
      return false;
    }
    // Crop needs a rectangle inside the image, so LocateClient has to answer in the screenshot's
    // coordinates, not the screen's.
    complaint = check(shot->Crop(client->Left, client->Top, client->Width, client->Height));
    return complaint.empty();
  });
  return complaint;
}

std::string SessionTest::WaitForTitle(const TImage& background, int selected, TTitleFrame* seen) {
  // Where the frame is taken out of the client area, the picture is squeezed and a 1:1 comparison
  // could not hold. The scaled check reads no glyphs, so seen is left untouched on that path.
  if (Session->ClientIsPictureSized()) {
    return WaitForClient([&](const TImage& client) {
      return CheckTitleSelected(client, background, selected, seen);
    });
  }
  return WaitForClient(
      [&](const TImage& client) { return CheckScaledTitleSelected(client, background, selected); });
}

std::string SessionTest::WaitForPlacement(int width, int height, TSizeOf sizeOf) {
  // Stands until the window is first seen. If the window vanishes later, the last placement
  // complaint is kept.
  std::string complaint = "the main window is not mapped";
  WaitFor(kPatience, [&] {
    const auto window = Session->MainWindow();
    if (!window) return false;
    complaint = Session->CheckPlacement(*window, width, height, sizeOf);
    return complaint.empty();
  });
  return complaint;
}

void SessionTest::Key(const std::string& key) {
  // One lookup without waiting: a window not yet mapped leads to the exception below.
  if (!Main_) Main_ = Session->MainWindow();
  if (!Main_) throw std::runtime_error("no main window to type " + key + " into");
  Session->Key(*Main_, key);
}

void SessionTest::ExpectCleanExit() {
  ASSERT_TRUE(Session->Started());
  int status = 0;
  ASSERT_TRUE(Session->Program().WaitExit(kPatience, status)) << "the program did not end";
  // The exit code means something only after a normal exit, hence the order of the two tests.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the program ended with " << DescribeStatus(status);
}

std::string SessionTest::ProgramLog() const { return ReadWholeFile(PathOf("titlescreen.log")); }

std::string SessionTest::ProgramLines() const {
  // getline drops the "\n" and the loop puts it back, so a last line without an ending gains one,
  // while a "\r" stays in the line.
  std::istringstream log(ProgramLog());
  std::string line, own;
  while (std::getline(log, line))
    if (line.rfind("titlescreen: ", 0) == 0) own += line + "\n";
  return own;
}

bool SessionTest::ProgramLogHasLine(const std::string& line) const {
  // The added "\n" lets the first line match like the others. Searching with an ending on both
  // sides keeps "ready" from matching "not ready", and a last line still without its ending does
  // not count.
  const std::string log = "\n" + ProgramLog();
  return log.find("\n" + line + "\n") != std::string::npos ||
         log.find("\n" + line + "\r\n") != std::string::npos;
}

}  // namespace e2e
