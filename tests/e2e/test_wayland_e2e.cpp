// What only the sway session shows: without zenity, SDL's error box under
// Wayland, the message goes to the standard error alone.
#include <filesystem>

#include "SessionFixture.h"

namespace e2e {
namespace {

using SwayOnly = OneSession<TSessionKind::Sway>;

TEST_F(SwayOnly, WithoutZenityTheMessageGoesToStderrThenAnEmptyWindow) {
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

}  // namespace
}  // namespace e2e
