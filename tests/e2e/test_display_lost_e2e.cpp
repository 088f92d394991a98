// A display that goes away while the title runs (the X server or the
// compositor ends) ends the program as the failure it is, on every window
// system: status 1, and a line on the standard error that says so.
#include <sys/wait.h>

#include "SessionFixture.h"

namespace e2e {
namespace {

using DisplayLost = EverySession;

TEST_P(DisplayLost, EndsTheProgramWithAFailure) {
  ASSERT_TRUE(StartWithPictures(CodedPicture(320, 200, 1), CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(CodedPicture(320, 200, 1), 0), "");
  ASSERT_TRUE(Session->LoseDisplay());
  int status = 0;
  ASSERT_TRUE(Session->Program().WaitExit(kPatience, status)) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << DescribeStatus(status);
  // The program's words under Wayland; under X11 Xlib's, which end the
  // program themselves: "X connection to :N broken ..." or, where the
  // connection broke in the middle of a reply, "XIO:  fatal IO error ... on
  // X server ":N"".
  if (Kind() == TSessionKind::Sway) {
    EXPECT_TRUE(ProgramLogHasLine("titlescreen: The Wayland display went away.")) << ProgramLog();
  } else {
    const std::string log = ProgramLog();
    const bool xlibSaid = log.find("X connection to ") != std::string::npos ||
                          log.find("on X server \"") != std::string::npos;
    EXPECT_TRUE(xlibSaid) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, DisplayLost,
                         ::testing::Values(TSessionKind::X11, TSessionKind::Openbox,
                                           TSessionKind::Sway),
                         TSessionName());

}  // namespace
}  // namespace e2e
