// What only the Wine session shows: the Windows program's window cannot be
// maximised, by the window manager's request or by a double click on the
// caption that Wine draws; and at the system's DPI (LogPixels, which Wine
// reads as a program starts) the outer size is the picture's times the
// scale, the frame Windows draws at that DPI around a client of the device
// size, which shows the picture stretched without smoothing.
#include <cstdlib>
#include <ostream>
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

struct TDpiCase {
  const char* Name;
  int Dpi;
  // The outer size, the picture's times Dpi / 96; the client inside
  // Wine's frame at that DPI.
  int Width, Height;
  int ClientWidth, ClientHeight;
};

void PrintTo(const TDpiCase& c, std::ostream* os) { *os << c.Name; }

class WineDpi : public WineOnly, public ::testing::WithParamInterface<TDpiCase> {};

TEST_P(WineDpi, OuterSizeIsThePicturesAtTheScaleAndTheClientDrawnAtTheDeviceSize) {
  const TDpiCase& c = GetParam();
  auto& wine = static_cast<TWineSession&>(*Session);
  wine.X().Client(
      wine.WineCommand({"run", "wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v",
                        "LogPixels", "/t", "REG_DWORD", "/d", std::to_string(c.Dpi), "/f"}));
  const TImage background = CodedPicture(320, 200, 1);
  const auto window = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  // Centred in logical pixels: within one device pixel of the middle.
  std::string placed = "the main window is not mapped";
  const bool centred = WaitFor(kPatience, [&] {
    const auto w = Session->MainWindow();
    if (!w) return false;
    const TRect& r = w->Shown;
    placed = "outer frame " + Describe(r);
    return r.Width == c.Width && r.Height == c.Height &&
           std::abs(r.Left - (kScreenWidth - r.Width) / 2) <= 1 &&
           std::abs(r.Top - (kScreenHeight - r.Height) / 2) <= 1;
  });
  EXPECT_TRUE(centred) << placed << "; expected " << c.Width << " x " << c.Height
                       << " centred on the screen";
  EXPECT_EQ(WaitForClient([&](const TImage& client) -> std::string {
              if (client.Width != c.ClientWidth || client.Height != c.ClientHeight) {
                return "client " + std::to_string(client.Width) + " x " +
                       std::to_string(client.Height);
              }
              return CheckScaledTitleFrame(client, background);
            }),
            "");
  Key("Escape");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Cases, WineDpi,
                         // Wine 8's frame: 3 pixels at the sides and the
                         // bottom at every DPI, a caption of 22, 27, 31 and
                         // 40 pixels with the border above it.
                         ::testing::Values(TDpiCase{"Dpi96", 96, 320, 200, 314, 175},
                                           TDpiCase{"Dpi120", 120, 400, 250, 394, 220},
                                           TDpiCase{"Dpi144", 144, 480, 300, 474, 266},
                                           TDpiCase{"Dpi192", 192, 640, 400, 634, 357}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace e2e
