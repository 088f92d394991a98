#include "WebPlatform.h"

#include <SDL.h>

#include <algorithm>

#include "Web.h"
#include "common/SdlPresenters.h"

namespace backend {

namespace {

bool gInPage = false;     // in a page rather than under node (PrepareWebVideo)
bool gPageWaits = false;  // the page's platform runs (TWebPlatform, in a page)

// The page's canvas: only the rectangle that changed goes into it.
class TCanvasPresenter final : public TPresenter {
 public:
  TRect Present(const TColor* pixels, std::int32_t width, std::int32_t height,
                const TRect& r) override {
    TRect send = r;
    // A canvas of a new size holds nothing yet.
    if (width != Width_ || height != Height_) {
      Width_ = width;
      Height_ = height;
      send = Rect(0, 0, width, height);
    }
    const TRect sent = ClipRect(send, width, height);
    if (sent.Left >= sent.Right || sent.Top >= sent.Bottom) return TRect{};
    web::PresentRect(pixels, width, height, sent);
    return sent;
  }
  TPacing Pacing() const override { return TPacing::Animation; }
  TFrameNews TakeNews() override {
    TFrameNews news;
    news.Came = web::TakeAnimationFrame();
    news.Awaited = !news.Came;
    return news;
  }

 private:
  std::int32_t Width_ = 0;
  std::int32_t Height_ = 0;
};

class TWebPlatform final : public TPlatform {
 public:
  TWebPlatform() { gPageWaits = gInPage; }
  ~TWebPlatform() override { gPageWaits = false; }

  std::unique_ptr<TPresenter> MakePresenter(SDL_Window* window, bool renderer) override {
    if (gInPage && !renderer) return std::make_unique<TCanvasPresenter>();
    return TPlatform::MakePresenter(window, renderer);
  }
};

}  // namespace

void PrepareWebVideo(const TStartOptions& /*options*/) { gInPage = web::Start(); }

std::unique_ptr<TPlatform> MakeWebPlatform() { return std::make_unique<TWebPlatform>(); }

bool PageWaits() { return gPageWaits; }

TWaitEnd WaitInPage(int ms) {
  web::WaitForInput(ms);
  return TWaitEnd::MayHaveCome;
}

}  // namespace backend
