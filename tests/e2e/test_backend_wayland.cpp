// The backend itself under a headless sway, with the stand-in for EGL
// beside this test program as it is beside the program built: a window
// that must have SDL's renderer (the tests' switch for it stands for a
// compositor whose shared memory the presenter cannot use) is made again
// with the real EGL and draws, and the stand-in's name is in the
// environment only while a window is made.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BackendTesting.h"
#include "Forms.h"
#include "Process.h"
#include "SdlVersion.h"
#include "SwaySession.h"
#include "ToolsTest.h"

namespace {

// Above sway's least floating size (75 x 50), which it would make a
// window that SDL's renderer draws.
constexpr std::int32_t kWidth = 96;
constexpr std::int32_t kHeight = 64;

class BackendUnderSway : public e2e::ToolsTest {
 protected:
  void SetUp() override {
    if (!Prepare(e2e::MissingWaylandTools(), "WAYLAND")) return;
    Sway_ = std::make_unique<e2e::TSwaySession>(Dir_, false);
    Sway_->ShowThisProcess();
  }
  void TearDown() override {
    Window_.reset();
    backend::Stop();
    Sway_.reset();
    ToolsTest::TearDown();
  }

  // A shown window presenting frames of one colour until the compositor
  // shows that colour in the middle of it; an empty string then, otherwise
  // what it showed.
  std::string ShowColour(TColor colour, const backend::TStartOptions& options = {}) {
    backend::Start(options);
    Window_ = backend::OpenWindow("egl", 0, 0, kWidth, kHeight, backend::TWindowStyle{});
    if (!Window_) return "no window";
    if (std::getenv("SDL_VIDEO_EGL_DRIVER")) return "the stand-in is still named after the window";
    backend::TBorders borders;
    backend::MapWindow(Window_.get(), borders);
    const std::vector<TColor> frame(kWidth * kHeight, colour);
    const std::uint32_t expected = e2e::Rgb(colour & 0xFF, (colour >> 8) & 0xFF, colour >> 16);
    std::string seen = "no window of ours in sway's tree";
    const bool shown = e2e::WaitFor(e2e::kPatience, [&] {
      backend::TEvent event;
      while (backend::PollEvent(event)) {
      }
      backend::WaitForFrameTime();
      backend::Present(Window_.get(), frame.data(), kWidth, kHeight, TRect{0, 0, kWidth, kHeight});
      for (const e2e::TSwayWindow& w : Sway_->Windows()) {
        if (w.Pid != getpid() || !w.Visible || w.Width != kWidth) continue;
        const std::uint32_t middle = Sway_->Screenshot(w).At(kWidth / 2, kHeight / 2);
        seen = "the middle pixel is " + std::to_string(middle);
        return middle == expected;
      }
      return false;
    });
    return shown ? "" : seen;
  }
  static std::string Maps() { return e2e::ReadWholeFile("/proc/self/maps"); }

  std::unique_ptr<e2e::TSwaySession> Sway_;
  backend::TWindowHandle Window_;
};

TEST_F(BackendUnderSway, OurPresenterShowsTheFrameWithNoGlDriverAtAll) {
  ASSERT_EQ(ShowColour(RGB(10, 200, 30)), "");
  const std::string maps = Maps();
  for (const char* library : {"libEGL", "libGL", "libLLVM", "_dri.so", "titlescreen-egl"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
}

TEST_F(BackendUnderSway, TheRendererIsMadeAgainWithTheRealEglAndShowsTheFrame) {
  backend::TStartOptions options;
  options.Renderer = true;
  ASSERT_EQ(ShowColour(RGB(200, 40, 90), options), "");
  EXPECT_NE(Maps().find("libEGL_mesa"), std::string::npos) << "the renderer is not on Mesa";
}

TEST_F(BackendUnderSway, AnEglLibrarySomebodyChoseStaysChosen) {
  setenv("SDL_VIDEO_EGL_DRIVER", "libEGL.so.1", 1);
  backend::Start();
  Window_ = backend::OpenWindow("egl", 0, 0, kWidth, kHeight, backend::TWindowStyle{});
  ASSERT_TRUE(Window_);
  ASSERT_NE(std::getenv("SDL_VIDEO_EGL_DRIVER"), nullptr);
  EXPECT_STREQ(std::getenv("SDL_VIDEO_EGL_DRIVER"), "libEGL.so.1");
  // Whether SDL then loads the library chosen:
  if (const std::string skip = e2e::SkipUnlessSdlLoadsEglForEveryWaylandWindow(); !skip.empty())
    GTEST_SKIP() << skip;
  EXPECT_NE(Maps().find("libLLVM"), std::string::npos) << "not the EGL chosen";
}

// GL on the stand-in itself (named here as somebody would name an EGL
// library) fails cleanly: no context, so no renderer, and the window's
// making says so.
TEST_F(BackendUnderSway, TheRendererOnTheStandInFailsCleanly) {
  const std::filesystem::path standIn =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "titlescreen-egl.so";
  ASSERT_TRUE(std::filesystem::exists(standIn));
  setenv("SDL_VIDEO_EGL_DRIVER", standIn.c_str(), 1);
  backend::TStartOptions options;
  options.Renderer = true;
  backend::Start(options);
  EXPECT_ANY_THROW(backend::OpenWindow("egl", 0, 0, kWidth, kHeight, backend::TWindowStyle{}));
}

// A form draws one colour and at once another, while the compositor has
// shown nothing of the first yet: the second is kept for the compositor's
// next frame callback and must reach the screen though nothing more is
// drawn after it and frames stop (as they do once a picture stands still).
class TPlainForm : public TForm {
 public:
  explicit TPlainForm(TApplication* owner) : TForm(owner, Description()) {}

 private:
  static TFormDescription Description() {
    TFormDescription d;
    d.Caption = "plain";
    d.BorderStyle = bsSingle;
    d.ClientWidth = kWidth;
    d.ClientHeight = kHeight;
    return d;
  }
};

TEST_F(BackendUnderSway, AFormsLastDrawingReachesTheScreenThoughTheCompositorAskedForNoFrameYet) {
  TApplication app("/usr/bin/titlescreen");
  TPlainForm* form = nullptr;
  app.CreateForm(form);
  ASSERT_NE(form, nullptr);
  form->Show();
  auto middle = [&]() -> std::optional<std::uint32_t> {
    for (const e2e::TSwayWindow& w : Sway_->Windows()) {
      if (w.Pid == getpid() && w.Visible && w.Width == kWidth)
        return Sway_->Screenshot(w).At(kWidth / 2, kHeight / 2);
    }
    return std::nullopt;
  };
  auto draw = [&](TColor colour) {
    TCanvas* canvas = form->Canvas();
    canvas->Brush.Color = colour;
    canvas->FillRect(canvas->ClipRect());
    form->PresentIfDrawn();
  };
  const TColor first = RGB(10, 200, 30), second = RGB(200, 40, 90);
  const std::uint32_t firstShown = e2e::Rgb(10, 200, 30), secondShown = e2e::Rgb(200, 40, 90);
  ASSERT_TRUE(e2e::WaitFor(e2e::kPatience, [&] {
    draw(first);
    app.HandleMessage(false);
    return middle() == firstShown;
  })) << "the first colour never showed";
  // The second frame right after the first, before its callback can come.
  draw(first);
  draw(second);
  std::optional<std::uint32_t> seen;
  EXPECT_TRUE(e2e::WaitFor(e2e::kPatience,
                           [&] {
                             app.HandleMessage(false);
                             return (seen = middle()) == secondShown;
                           }))
      << "the middle pixel is " << (seen ? std::to_string(*seen) : std::string("not found"));
}

}  // namespace
