// The title at the desktop's scale under X11: the whole-number scale the
// desktop gives GTK programs (GDK_SCALE, else the X resource Xft.dpi over
// 96 rounded down, else 1). The outer size is the picture's times the
// scale, centred; without a frame each picture pixel is a block of scale x
// scale screen pixels, and under openbox's frame (which does not grow) the
// client shows the picture stretched, never a colour the picture lacks.
#include <fstream>
#include <string>
#include <vector>

#include "Process.h"
#include "Required.h"
#include "SessionFixture.h"
#include "X11Session.h"

namespace e2e {
namespace {

struct TScaleCase {
  const char* Name;
  TSessionKind Kind;
  int XftDpi;            // 0: the resource is not set
  const char* GdkScale;  // nullptr: not set
  int Scale;
};

void PrintTo(const TScaleCase& c, std::ostream* os) { *os << c.Name; }

class X11Scale : public SessionTest, public ::testing::WithParamInterface<TScaleCase> {
 protected:
  TSessionKind Kind() const override { return GetParam().Kind; }
};

// Each scale x scale block of the client is one colour; the blocks make
// the image returned.
std::string Blocks(const TImage& client, int scale, TImage& reduced) {
  if (client.Width % scale != 0 || client.Height % scale != 0) return "not whole blocks";
  reduced.Width = client.Width / scale;
  reduced.Height = client.Height / scale;
  reduced.Pixels.assign(static_cast<std::size_t>(reduced.Width) * reduced.Height, 0);
  for (int y = 0; y < client.Height; ++y) {
    for (int x = 0; x < client.Width; ++x) {
      const std::uint32_t block = client.At(x - x % scale, y - y % scale);
      if (client.At(x, y) != block) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
               Describe(client.At(x, y)) + " in a block of " + Describe(block);
      }
      reduced.Pixels[static_cast<std::size_t>(y / scale) * reduced.Width + x / scale] = block;
    }
  }
  return "";
}

TEST_P(X11Scale, OuterSizeIsThePicturesTimesTheScaleAndThePixelsWholeBlocks) {
  const TScaleCase& c = GetParam();
  auto& x = static_cast<TX11Session&>(*Session).X();
  if (c.XftDpi > 0) {
    if (!OnPath("xrdb")) {
      if (Required("E2E")) FAIL() << "this test needs xrdb (Debian package x11-xserver-utils)";
      GTEST_SKIP() << "this test needs xrdb (Debian package x11-xserver-utils)";
    }
    const std::string resources = PathOf("resources");
    std::ofstream(resources) << "Xft.dpi: " << c.XftDpi << "\n";
    x.Client({"xrdb", "-merge", resources});
  }
  const TImage background = CodedPicture(320, 200, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  std::vector<std::string> extra;
  if (c.GdkScale) extra.push_back(std::string("GDK_SCALE=") + c.GdkScale);
  StartProgram(extra);
  const auto window = WaitForMainWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(WaitForPlacement(320 * c.Scale, 200 * c.Scale, TSizeOf::Outer), "");
  if (c.Kind == TSessionKind::X11) {
    EXPECT_EQ(WaitForClient([&](const TImage& client) -> std::string {
                if (client.Width != 320 * c.Scale || client.Height != 200 * c.Scale) {
                  return "client " + std::to_string(client.Width) + " x " +
                         std::to_string(client.Height);
                }
                TImage reduced;
                if (std::string wrong = Blocks(client, c.Scale, reduced); !wrong.empty()) {
                  return wrong;
                }
                TTitleFrame frame;
                return CheckTitleFrame(reduced, background, frame);
              }),
              "");
  } else {
    // openbox's frame in device pixels comes out of the device size.
    const auto extents = x.FrameExtents(window->Id);
    ASSERT_TRUE(extents);
    const auto [l, r, t, b] = *extents;
    EXPECT_EQ(
        WaitForClient([&](const TImage& client) -> std::string {
          if (client.Width != 320 * c.Scale - l - r || client.Height != 200 * c.Scale - t - b) {
            return "client " + std::to_string(client.Width) + " x " + std::to_string(client.Height);
          }
          return CheckScaledTitleFrame(client, background);
        }),
        "");
  }
  Key("Escape");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, X11Scale,
    ::testing::Values(TScaleCase{"Unset", TSessionKind::X11, 0, nullptr, 1},
                      TScaleCase{"Dpi96", TSessionKind::X11, 96, nullptr, 1},
                      // 1.5 is no whole number: still 1.
                      TScaleCase{"Dpi144", TSessionKind::X11, 144, nullptr, 1},
                      TScaleCase{"Dpi192", TSessionKind::X11, 192, nullptr, 2},
                      TScaleCase{"Dpi192Openbox", TSessionKind::Openbox, 192, nullptr, 2},
                      TScaleCase{"GdkScale2", TSessionKind::X11, 0, "2", 2},
                      TScaleCase{"GdkScale2Openbox", TSessionKind::Openbox, 96, "2", 2},
                      // GDK_SCALE wins over the resource.
                      TScaleCase{"GdkScale1OverDpi192", TSessionKind::X11, 192, "1", 1}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace e2e
