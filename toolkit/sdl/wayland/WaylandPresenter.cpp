#include "WaylandPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstring>

#include "Errors.h"
#include "common/SdlPresenters.h"

namespace backend {

namespace {

// Our colours (red lowest) as XRGB8888 / ARGB8888 pixels, which are the same
// 32-bit value: blue lowest, then green, red, and alpha (or nothing) on top.
inline std::uint32_t ShmPixel(TColor c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu) | 0xFF000000u;
}

template <typename T>
T* OnQueue(T* proxy, wl_event_queue* queue) {
  auto* wrapper = static_cast<T*>(wl_proxy_create_wrapper(proxy));
  if (wrapper) wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
  return wrapper;
}

template <typename T>
void DestroyWrapper(T*& wrapper) {
  if (wrapper) wl_proxy_wrapper_destroy(wrapper);
  wrapper = nullptr;
}

}  // namespace

std::unique_ptr<TWaylandPresenter> TWaylandPresenter::Create(SDL_Window* window) {
  std::unique_ptr<TWaylandPresenter> presenter(new TWaylandPresenter);
  if (!presenter->Bind(window)) return nullptr;
  return presenter;
}

bool TWaylandPresenter::Bind(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND ||
      !info.info.wl.display || !info.info.wl.surface) {
    return false;
  }
  Window_ = window;
  Display_ = info.info.wl.display;
  // Our objects' events go to a queue of our own, which SDL never
  // dispatches, and SDL's never reach our handlers.
  Queue_ = wl_display_create_queue(Display_);
  if (!Queue_) return false;
  DisplayOnQueue_ = OnQueue(Display_, Queue_);
  SurfaceOnQueue_ = OnQueue(info.info.wl.surface, Queue_);
  if (!DisplayOnQueue_ || !SurfaceOnQueue_) return false;
  Registry_ = wl_display_get_registry(DisplayOnQueue_);
  if (!Registry_) return false;
  static const wl_registry_listener registryListener = {&OnGlobal, &OnGlobalRemove};
  wl_registry_add_listener(Registry_, &registryListener, this);
  // The globals, then the pixel formats of wl_shm.
  if (wl_display_roundtrip_queue(Display_, Queue_) < 0 || !Shm_) return false;
  if (wl_display_roundtrip_queue(Display_, Queue_) < 0) return false;
  if (HasXrgb_) {
    Format_ = WL_SHM_FORMAT_XRGB8888;
  } else if (HasArgb_) {
    Format_ = WL_SHM_FORMAT_ARGB8888;
  } else {
    return false;
  }
  // SDL 2.26 keeps a frame callback of its own on the surface, and on each
  // one it damages the whole surface, which our next commit then carries:
  // the compositor would repaint the whole window every frame (at
  // 1920 x 1080 under a headless sway 13-15 % of a core, and 52 frames a
  // second instead of 60). SDL's surface goes to a queue of ours that
  // nobody dispatches, so its callback made there never ends and SDL damages
  // no more. What else the surface tells SDL (the outputs it enters, for
  // scaling) does not concern a window of a fixed size at scale 1.
  Parked_ = wl_display_create_queue(Display_);
  if (!Parked_) return false;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(info.info.wl.surface), Parked_);
  return true;
}

void TWaylandPresenter::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                 const char* interface, std::uint32_t) {
  auto* self = static_cast<TWaylandPresenter*>(data);
  if (self->Shm_ || std::strcmp(interface, wl_shm_interface.name) != 0) return;
  self->Shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  static const wl_shm_listener shmListener = {&OnFormat};
  wl_shm_add_listener(self->Shm_, &shmListener, self);
}

void TWaylandPresenter::OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

void TWaylandPresenter::OnFormat(void* data, wl_shm*, std::uint32_t format) {
  auto* self = static_cast<TWaylandPresenter*>(data);
  if (format == WL_SHM_FORMAT_XRGB8888) self->HasXrgb_ = true;
  if (format == WL_SHM_FORMAT_ARGB8888) self->HasArgb_ = true;
}

void TWaylandPresenter::OnRelease(void* data, wl_buffer*) {
  static_cast<TBuffer*>(data)->Busy = false;
}

void TWaylandPresenter::OnFrame(void* data, wl_callback* callback, std::uint32_t) {
  auto* self = static_cast<TWaylandPresenter*>(data);
  wl_callback_destroy(callback);
  if (self->Frame_ == callback) self->Frame_ = nullptr;
  self->FrameDue_ = true;
}

TWaylandPresenter::~TWaylandPresenter() {
  // Everything on our queue before the queue; the wrappers last.
  if (Frame_) wl_callback_destroy(Frame_);
  DropBuffers();
  if (Shm_) wl_shm_destroy(Shm_);
  if (Registry_) wl_registry_destroy(Registry_);
  DestroyWrapper(SurfaceOnQueue_);
  DestroyWrapper(DisplayOnQueue_);
  if (Queue_) wl_event_queue_destroy(Queue_);
  if (Parked_) wl_event_queue_destroy(Parked_);
  if (Display_) wl_display_flush(Display_);
}

void TWaylandPresenter::MakeBuffers(std::int32_t width, std::int32_t height) {
  // A pool per buffer: wl_shm sizes and offsets are 32-bit, and two
  // buffers of the largest client would not fit in one pool.
  const std::int32_t stride = width * 4;
  const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  static const wl_buffer_listener bufferListener = {&OnRelease};
  Width_ = width;
  Height_ = height;
  for (TBuffer& b : Buffers_) {
    const int fd = memfd_create("titlescreen-frame", MFD_CLOEXEC);
    if (fd < 0) throw EOutOfMemory();
    void* memory = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
      memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (memory == MAP_FAILED) {
      close(fd);
      DropBuffers();
      throw EOutOfMemory();
    }
    // The request carries a copy of the descriptor, and the buffer keeps
    // the pool's memory: neither is needed afterwards.
    wl_shm_pool* pool = wl_shm_create_pool(Shm_, fd, static_cast<std::int32_t>(size));
    b.Handle = wl_shm_pool_create_buffer(pool, 0, width, height, stride, Format_);
    wl_shm_pool_destroy(pool);
    close(fd);
    b.Pixels = static_cast<std::uint32_t*>(memory);
    b.Busy = false;
    wl_buffer_add_listener(b.Handle, &bufferListener, &b);
  }
  Damage_.Reset(width, height);
}

void TWaylandPresenter::DropBuffers() {
  const std::size_t size = static_cast<std::size_t>(Width_) * 4 * static_cast<std::size_t>(Height_);
  for (TBuffer& b : Buffers_) {
    // The compositor may still show a buffer that goes: it keeps its own
    // reference to the memory until the next commit replaces it.
    if (b.Handle) wl_buffer_destroy(b.Handle);
    if (b.Pixels) munmap(b.Pixels, size);
    b = TBuffer{};
  }
  Width_ = Height_ = 0;
}

void TWaylandPresenter::Hidden() {
  if (Frame_) wl_callback_destroy(Frame_);
  Frame_ = nullptr;
  FrameDue_ = false;
  Damage_.NeedWhole();
}

void TWaylandPresenter::Dispatch() {
  if (wl_display_prepare_read_queue(Display_, Queue_) == 0) {
    wl_display_flush(Display_);
    pollfd connection{wl_display_get_fd(Display_), POLLIN, 0};
    if (poll(&connection, 1, 0) > 0) {
      wl_display_read_events(Display_);
    } else {
      wl_display_cancel_read(Display_);
    }
  }
  wl_display_dispatch_queue_pending(Display_, Queue_);
}

bool TWaylandPresenter::Wait(int ms) {
  // Events already read for our queue are handled first; with a frame
  // callback among them there is no waiting.
  while (wl_display_prepare_read_queue(Display_, Queue_) != 0) {
    // A broken connection: SDL, reading it next, ends the program.
    if (wl_display_dispatch_queue_pending(Display_, Queue_) < 0) return true;
  }
  if (FrameDue_) {
    wl_display_cancel_read(Display_);
    return true;
  }
  wl_display_flush(Display_);
  // What is read here for SDL waits in its own queue for its next pump.
  pollfd connection{wl_display_get_fd(Display_), POLLIN, 0};
  const bool readable = poll(&connection, 1, ms) > 0;
  if (readable) {
    wl_display_read_events(Display_);
  } else {
    wl_display_cancel_read(Display_);
  }
  wl_display_dispatch_queue_pending(Display_, Queue_);
  return readable;
}

TFrameNews TWaylandPresenter::TakeNews() {
  Dispatch();
  TFrameNews news;
  news.Came = FrameDue_;
  news.Awaited = Frame_ != nullptr;
  FrameDue_ = false;
  return news;
}

bool TWaylandPresenter::HoldsFrame() const {
  // Nothing is kept for a window never shown or hidden: it gets all of its
  // frame when it is shown.
  return Width_ > 0 && Damage_.Pending() && (SDL_GetWindowFlags(Window_) & SDL_WINDOW_SHOWN);
}

TRect TWaylandPresenter::Present(const TColor* pixels, std::int32_t width, std::int32_t height,
                                 const TRect& changed) {
  // A buffer on the surface of a window never shown would keep SDL from
  // giving it its toplevel role; showing it sends all anyway.
  if (!(SDL_GetWindowFlags(Window_) & SDL_WINDOW_SHOWN)) return TRect{};
  Dispatch();
  if (width != Width_ || height != Height_) {
    DropBuffers();
    MakeBuffers(width, height);
  }
  Damage_.Changed(changed);
  // One frame per frame callback; none while the compositor shows nothing
  // of the window.
  if (Frame_ || !Damage_.Pending()) return TRect{};
  // A buffer the compositor has given back, the one not on the screen
  // first (the front one would have to wait for its release otherwise).
  const int front = Damage_.Front();
  int chosen = -1;
  for (int i = 0; i < kBuffers; ++i) {
    if (!Buffers_[i].Busy && (chosen < 0 || chosen == front)) chosen = i;
  }
  if (chosen < 0) return TRect{};
  TBuffer& b = Buffers_[chosen];
  const TSwapDamage::TPlan plan = Damage_.Plan(chosen);
  const std::size_t w = static_cast<std::size_t>(width);
  if (!IsEmpty(plan.Copy)) {
    const std::uint32_t* from = Buffers_[front].Pixels;
    const std::size_t n = static_cast<std::size_t>(plan.Copy.Width()) * 4;
    for (std::int32_t y = plan.Copy.Top; y < plan.Copy.Bottom; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * w + plan.Copy.Left;
      std::memcpy(b.Pixels + at, from + at, n);
    }
  }
  if (!IsEmpty(plan.Write)) {
    const std::size_t n = static_cast<std::size_t>(plan.Write.Width());
    for (std::int32_t y = plan.Write.Top; y < plan.Write.Bottom; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * w + plan.Write.Left;
      const TColor* in = pixels + at;
      std::uint32_t* out = b.Pixels + at;
      for (std::size_t i = 0; i < n; ++i) out[i] = ShmPixel(in[i]);
    }
  }
  wl_surface_attach(SurfaceOnQueue_, b.Handle, 0, 0);
  const TRect& d = plan.Damage;
  // damage_buffer since wl_surface 4; before it, surface coordinates, which
  // are the buffer's here (SDL keeps the buffer scale at 1).
  if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(SurfaceOnQueue_)) >= 4) {
    wl_surface_damage_buffer(SurfaceOnQueue_, d.Left, d.Top, d.Width(), d.Height());
  } else {
    wl_surface_damage(SurfaceOnQueue_, d.Left, d.Top, d.Width(), d.Height());
  }
  static const wl_callback_listener frameListener = {&OnFrame};
  Frame_ = wl_surface_frame(SurfaceOnQueue_);
  wl_callback_add_listener(Frame_, &frameListener, this);
  wl_surface_commit(SurfaceOnQueue_);
  wl_display_flush(Display_);
  b.Busy = true;
  FrameDue_ = false;
  Damage_.Committed(chosen);
  return ClipRect(changed, width, height);
}

TColor TWaylandPresenter::ShownPixel(std::int32_t x, std::int32_t y) const {
  const int front = Damage_.Front();
  if (front < 0 || x < 0 || y < 0 || x >= Width_ || y >= Height_) return clInvalid;
  const std::uint32_t p = Buffers_[front].Pixels[static_cast<std::size_t>(y) * Width_ + x];
  return RGB(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
             static_cast<std::uint8_t>(p));
}

}  // namespace backend
