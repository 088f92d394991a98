// Presenting under Wayland without SDL's renderer: SDL keeps the window, its
// toplevel, decorations and input, and we attach our own shared-memory
// buffers to its surface. This header names the Wayland client's types
// only; WaylandPresenter.cpp includes its headers.
#pragma once

#include <cstdint>
#include <memory>

#include "Types.h"
#include "common/Presenter.h"
#include "common/SwapDamage.h"

struct SDL_Window;
struct wl_display;
struct wl_surface;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_buffer;
struct wl_callback;

namespace backend {

class TWaylandPresenter final : public TPresenter {
 public:
  // A presenter for the window, or none where the window is not a Wayland
  // one or the compositor offers no shared memory in a pixel order we
  // write; the window then presents some other way. The presenter holds
  // SDL's surface on a queue of its own: destroy it after the window.
  static std::unique_ptr<TWaylandPresenter> Create(SDL_Window* window);
  ~TWaylandPresenter() override;

  // The window is hidden: its surface loses its content, and the frame
  // callback asked for may never come. The next frame is sent whole.
  void Hidden() override;
  // Takes the frame (pixels: width x height, changed: what changed since
  // the last call). It is sent when the window is mapped, the compositor
  // has asked for a frame since the last one sent and a buffer is free;
  // otherwise its change is kept for the next. Throws Exception when shared
  // memory cannot be had.
  TRect Present(const TColor* pixels, std::int32_t width, std::int32_t height,
                const TRect& changed) override;

  // The compositor's frame callbacks: one came since the last call (the
  // time for the next frame), and whether a frame sent still waits for one.
  TPacing Pacing() const override { return TPacing::Callbacks; }
  TFrameNews TakeNews() override;
  // A change kept while a frame awaits its callback or no buffer is free.
  bool HoldsFrame() const override;
  // Sends what is buffered and sleeps until the compositor's connection has
  // input (for SDL or for us) or ms milliseconds have passed (ms >= 0).
  // False when the time passed with nothing read.
  bool Waits() const override { return true; }
  bool Wait(int ms) override;

  // The pixel of the frame last sent; clInvalid outside it.
  TColor ShownPixel(std::int32_t x, std::int32_t y) const override;

 private:
  static constexpr int kBuffers = 2;
  struct TBuffer {
    wl_buffer* Handle = nullptr;
    std::uint32_t* Pixels = nullptr;
    bool Busy = false;  // held by the compositor until it releases it
  };

  TWaylandPresenter() = default;
  bool Bind(SDL_Window* window);
  void MakeBuffers(std::int32_t width, std::int32_t height);
  void DropBuffers();
  void Dispatch();

  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void OnFormat(void* data, wl_shm* shm, std::uint32_t format);
  static void OnRelease(void* data, wl_buffer* buffer);
  static void OnFrame(void* data, wl_callback* callback, std::uint32_t time);

  SDL_Window* Window_ = nullptr;
  wl_display* Display_ = nullptr;
  wl_event_queue* Queue_ = nullptr;
  wl_event_queue* Parked_ = nullptr;      // SDL's surface, never dispatched
  wl_display* DisplayOnQueue_ = nullptr;  // proxy wrappers on our queue
  wl_surface* SurfaceOnQueue_ = nullptr;
  wl_registry* Registry_ = nullptr;
  wl_shm* Shm_ = nullptr;
  bool HasXrgb_ = false;
  bool HasArgb_ = false;
  std::uint32_t Format_ = 0;

  TBuffer Buffers_[kBuffers];
  std::int32_t Width_ = 0;
  std::int32_t Height_ = 0;
  TSwapDamage Damage_{kBuffers};

  wl_callback* Frame_ = nullptr;  // the callback asked for with the last frame
  bool FrameDue_ = false;
};

}  // namespace backend
