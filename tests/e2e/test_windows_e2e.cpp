// What only the Wine session shows: the Windows program's window cannot be
// maximised, by the window manager's request or by a double click on the
// caption that Wine draws.
#include <string>
#include <vector>

#include "SessionFixture.h"
#include "WineSession.h"

namespace e2e {
namespace {

using WineOnly = OneSession<TSessionKind::Wine>;

TEST_F(WineOnly, WindowCannotBeMaximised) {
  const TImage background = CodedPicture(320, 200, 1);
  const auto window = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_EQ(WaitForPlacement(320, 200, TSizeOf::Outer), "");
  const TRect before = Session->MainWindow().value_or(*window).Shown;

  auto& x = static_cast<TWineSession&>(*Session).X();
  x.Client({"wmctrl", "-r", "Form1", "-b", "add,maximized_vert,maximized_horz"});
  x.Client({"xdotool", "mousemove", "--sync", std::to_string(before.Left + before.Width / 2),
            std::to_string(before.Top + 8), "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_EQ(WaitForTitle(background, 0), "");
  const auto after = Session->MainWindow();
  ASSERT_TRUE(after);
  EXPECT_EQ(std::vector<int>(
                {after->Shown.Left, after->Shown.Top, after->Shown.Width, after->Shown.Height}),
            std::vector<int>({before.Left, before.Top, before.Width, before.Height}));
  Session->RequestClose(*after);
  ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
