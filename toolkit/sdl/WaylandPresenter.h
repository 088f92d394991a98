// Presenting under Wayland without SDL's renderer: SDL keeps the window, its
// toplevel, decorations and input, and we attach our own shared-memory
// buffers to its surface. The only file that includes the Wayland client
// headers is WaylandPresenter.cpp, built where the client library is found
// (TITLESCREEN_HAVE_WAYLAND); this header names their types only.
#pragma once

#include <cstdint>
#include <memory>

#include "Types.h"
#include "sdl/SwapDamage.h"

struct SDL_Window;
struct wl_display;
struct wl_surface;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_shm_pool;
struct wl_buffer;
struct wl_callback;

namespace backend {

#if defined(TITLESCREEN_HAVE_WAYLAND)
class TWaylandPresenter {
 public:
  // A presenter for the window, or none where the window is not a Wayland
  // one or the compositor offers no shared memory in a pixel order we
  // write; the window then presents some other way. The presenter holds
  // SDL's surface on a queue of its own: destroy it after the window.
  static std::unique_ptr<TWaylandPresenter> Create(SDL_Window* window);
  ~TWaylandPresenter();
  TWaylandPresenter(const TWaylandPresenter&) = delete;
  TWaylandPresenter& operator=(const TWaylandPresenter&) = delete;

  // The next frame sent damages the whole buffer.
  void NeedWhole();
  // The window is hidden: its surface loses its content, and the frame
  // callback asked for may never come. The next frame is sent whole.
  void Hidden();
  // Takes the frame (pixels: width x height, changed: what changed since
  // the last call). It is sent when the compositor has asked for a frame
  // since the last one sent and a buffer is free; otherwise its change is
  // kept for the next. True when sent. Throws Exception when shared memory
  // cannot be had.
  bool Present(const TColor* pixels, std::int32_t width, std::int32_t height, const TRect& changed);

  // Whether a frame sent is still waiting for the compositor's callback.
  bool Waiting();
  // True once after the compositor's frame callback: the time for the next
  // frame has come.
  bool TakeFrameDue();
  // Sends what is buffered and sleeps until the compositor's connection has
  // input (for SDL or for us) or ms milliseconds have passed (ms >= 0).
  // False when the time passed with nothing read.
  bool Wait(int ms);

  // For tests: the pixel of the frame last sent; clInvalid outside it.
  TColor ShownPixel(std::int32_t x, std::int32_t y) const;
  long Commits() const { return Commits_; }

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

  int PoolFd_ = -1;
  void* PoolMemory_ = nullptr;
  std::size_t PoolSize_ = 0;
  wl_shm_pool* Pool_ = nullptr;
  TBuffer Buffers_[kBuffers];
  std::int32_t Width_ = 0;
  std::int32_t Height_ = 0;
  TSwapDamage Damage_{kBuffers};

  wl_callback* Frame_ = nullptr;  // the callback asked for with the last frame
  bool FrameDue_ = false;
  long Commits_ = 0;
};
#else
// Built without the Wayland client library: there is never a presenter,
// and windows present as SDL offers.
class TWaylandPresenter {
 public:
  static std::unique_ptr<TWaylandPresenter> Create(SDL_Window*) { return nullptr; }
  void NeedWhole() {}
  void Hidden() {}
  bool Present(const TColor*, std::int32_t, std::int32_t, const TRect&) { return false; }
  bool Waiting() { return false; }
  bool TakeFrameDue() { return false; }
  bool Wait(int) { return true; }
  TColor ShownPixel(std::int32_t, std::int32_t) const { return clInvalid; }
  long Commits() const { return 0; }
};
#endif

}  // namespace backend
