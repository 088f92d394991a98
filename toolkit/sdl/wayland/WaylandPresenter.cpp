#include "WaylandPresenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "Errors.h"
#include "common/SdlPresenters.h"
#include "common/SdlVersion.h"
#include "fractional-scale-v1.h"
#include "viewporter.h"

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

std::uint32_t VersionOf(void* proxy) { return wl_proxy_get_version(static_cast<wl_proxy*>(proxy)); }

// SDL 3 runs underneath (sdl2-compat): it is in the process.
bool Sdl3Underneath() {
  void* sdl3 = dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD);
  if (sdl3) dlclose(sdl3);
  return sdl3 != nullptr;
}

// Where the window's presenter is kept among SDL's data of the window.
constexpr const char* kPresenterKey = "titlescreen.presenter";

}  // namespace

TWaylandPresenter* TWaylandPresenter::Of(SDL_Window* window) {
  return window ? static_cast<TWaylandPresenter*>(SDL_GetWindowData(window, kPresenterKey))
                : nullptr;
}

std::unique_ptr<TWaylandPresenter> TWaylandPresenter::Create(SDL_Window* window,
                                                             wl_display* display) {
  std::unique_ptr<TWaylandPresenter> presenter(new TWaylandPresenter);
  if (!presenter->Bind(window, display)) return nullptr;
  return presenter;
}

bool TWaylandPresenter::Bind(SDL_Window* window, wl_display* display) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !display || !SDL_GetWindowWMInfo(window, &info) ||
      info.subsystem != SDL_SYSWM_WAYLAND || !info.info.wl.surface) {
    return false;
  }
  Window_ = window;
  Display_ = display;
  Surface_ = info.info.wl.surface;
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
  // The globals, then the pixel formats of wl_shm and what the outputs are.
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
  // no more. What else the surface tells SDL, the outputs it enters, our
  // own surface on it hears (MakeWatcher).
  Parked_ = wl_display_create_queue(Display_);
  if (!Parked_) return false;
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(info.info.wl.surface), Parked_);
  // What is left to us of the scale. SDL 3 resizes the window itself when
  // the output's scale changes (under sway 1.10 a 96 x 64 window fell to
  // 38 x 25 logical pixels when frames came at twice its size): there the
  // frames stay at SDL's size, as before any scale. SDL 2.32 keeps a
  // viewport of its own on its surface, and a surface takes one: a second
  // is refused and ends the connection, so fractional scales are for the
  // SDLs before it (measured: 2.26.5 makes none for a window like ours).
  ScalesFrames_ = !Sdl3Underneath();
  OwnViewport_ = Viewporter_ && !SdlAtLeast(2, 32, 0);
  SDL_SetWindowData(window, kPresenterKey, this);
  return true;
}

void TWaylandPresenter::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                 const char* interface, std::uint32_t version) {
  auto* self = static_cast<TWaylandPresenter*>(data);
  const auto is = [interface](const wl_interface& i) {
    return std::strcmp(interface, i.name) == 0;
  };
  const auto bind = [&](const wl_interface& i, std::uint32_t most) {
    return wl_registry_bind(registry, name, &i, std::min(version, most));
  };
  if (is(wl_shm_interface) && !self->Shm_) {
    self->Shm_ = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    static const wl_shm_listener shmListener = {&OnFormat};
    wl_shm_add_listener(self->Shm_, &shmListener, self);
  } else if (is(wl_output_interface)) {
    self->AddOutput(name, version);
  } else if (is(wl_compositor_interface) && !self->Compositor_) {
    // damage_buffer since 4; nothing later is used.
    self->Compositor_ = static_cast<wl_compositor*>(bind(wl_compositor_interface, 4));
  } else if (is(wl_subcompositor_interface) && !self->Subcompositor_) {
    self->Subcompositor_ = static_cast<wl_subcompositor*>(bind(wl_subcompositor_interface, 1));
  } else if (is(wp_viewporter_interface) && !self->Viewporter_) {
    self->Viewporter_ = static_cast<wp_viewporter*>(bind(wp_viewporter_interface, 1));
  } else if (is(wp_fractional_scale_manager_v1_interface) && !self->FractionalScales_) {
    self->FractionalScales_ = static_cast<wp_fractional_scale_manager_v1*>(
        bind(wp_fractional_scale_manager_v1_interface, 1));
  }
}

void TWaylandPresenter::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto* self = static_cast<TWaylandPresenter*>(data);
  for (const auto& output : self->Outputs_) {
    if (output->Name == name) {
      self->DropOutput(output.get());
      return;
    }
  }
}

// Version 2 brings the scale and the done event; 4 is all there is to have.
void TWaylandPresenter::AddOutput(std::uint32_t name, std::uint32_t version) {
  static const wl_output_listener outputListener = [] {
    wl_output_listener l{};
    l.geometry = &OnOutputGeometry;
    l.mode = &OnOutputMode;
    l.done = &OnOutputDone;
    l.scale = &OnOutputScale;
    l.name = &OnOutputName;
    l.description = &OnOutputDescription;
    return l;
  }();
  auto output = std::make_unique<TOutputState>();
  output->Name = name;
  output->Handle = static_cast<wl_output*>(
      wl_registry_bind(Registry_, name, &wl_output_interface, std::min(version, 4u)));
  if (!output->Handle) return;
  wl_output_add_listener(output->Handle, &outputListener, output.get());
  Outputs_.push_back(std::move(output));
}

void TWaylandPresenter::DropOutput(TOutputState* output) {
  Entered_.erase(std::remove(Entered_.begin(), Entered_.end(), output), Entered_.end());
  if (VersionOf(output->Handle) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
    wl_output_release(output->Handle);
  } else {
    wl_output_destroy(output->Handle);
  }
  Outputs_.erase(std::remove_if(Outputs_.begin(), Outputs_.end(),
                                [output](const auto& o) { return o.get() == output; }),
                 Outputs_.end());
}

void TWaylandPresenter::OnOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t,
                                         std::int32_t, std::int32_t, std::int32_t, const char*,
                                         const char*, std::int32_t) {}

void TWaylandPresenter::OnOutputMode(void* data, wl_output* output, std::uint32_t flags,
                                     std::int32_t, std::int32_t, std::int32_t refresh) {
  auto* o = static_cast<TOutputState*>(data);
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  o->PendingMilliHz = refresh;
  // Before version 2 nothing more comes to say it is complete.
  if (VersionOf(output) < WL_OUTPUT_DONE_SINCE_VERSION) OnOutputDone(data, output);
}

void TWaylandPresenter::OnOutputDone(void* data, wl_output*) {
  auto* o = static_cast<TOutputState*>(data);
  o->Rate = o->PendingMilliHz > 0 ? (o->PendingMilliHz + 500) / 1000 : 0;
  o->Scale = std::max(o->PendingScale, 1);
}

void TWaylandPresenter::OnOutputScale(void* data, wl_output*, std::int32_t factor) {
  static_cast<TOutputState*>(data)->PendingScale = factor;
}

void TWaylandPresenter::OnOutputName(void*, wl_output*, const char*) {}

void TWaylandPresenter::OnOutputDescription(void*, wl_output*, const char*) {}

void TWaylandPresenter::OnEnter(void* data, wl_surface*, wl_output* output) {
  auto* self = static_cast<TWaylandPresenter*>(data);
  // The compositor tells of SDL's bindings of the outputs too: ours only.
  for (const auto& o : self->Outputs_) {
    if (o->Handle != output) continue;
    auto& entered = self->Entered_;
    entered.erase(std::remove(entered.begin(), entered.end(), o.get()), entered.end());
    entered.push_back(o.get());
    self->EverEntered_ = true;
  }
}

void TWaylandPresenter::OnLeave(void* data, wl_surface*, wl_output* output) {
  auto* self = static_cast<TWaylandPresenter*>(data);
  auto& entered = self->Entered_;
  entered.erase(std::remove_if(entered.begin(), entered.end(),
                               [output](const TOutputState* o) { return o->Handle == output; }),
                entered.end());
}

void TWaylandPresenter::OnPreferredScale(void* data, wp_fractional_scale_v1*,
                                         std::uint32_t scale120) {
  static_cast<TWaylandPresenter*>(data)->Preferred120_ = static_cast<int>(scale120);
}

bool TWaylandPresenter::Output(TOutput& output) const {
  output = TOutput{};
  // Until the compositor has told of an output the window is on (before
  // its first frame is shown, or where the watcher could not be made) it
  // is taken to be on one: what it is on is not known yet, and a window
  // sending nothing for want of an output would never be shown on one.
  if (Entered_.empty()) return !EverEntered_;
  const TOutputState* on = Entered_.back();
  output.Rate = on->Rate;
  // A fractional scale needs a viewport to show the buffer at the window's
  // size.
  if (!ScalesFrames_) {
    output.Scale120 = 120;
  } else if (Preferred120_ > 0 && OwnViewport_) {
    output.Scale120 = Preferred120_;
  } else {
    output.Scale120 = on->Scale * 120;
  }
  return true;
}

// Made with the first frame shown, when SDL's surface has its role: one
// transparent pixel at the window's top-left corner, above SDL's surface
// (compositors on wlroots 0.17 and later tell a surface only the outputs
// where some of it is seen, and nothing of one under an opaque window),
// taking no input and committed once by itself. (Stretched over the window
// by a viewport, it made sway 1.7 repaint the whole window with every
// frame: 53 frames a second at 1920 x 1080 and 15 % of a core for sway.)
void TWaylandPresenter::MakeWatcher() {
  WatcherTried_ = true;
  // Over the window it must be transparent: ARGB, which every compositor
  // offers, or none at all.
  if (!Compositor_ || !Subcompositor_ || !HasArgb_) return;
  const int fd = memfd_create("titlescreen-watcher", MFD_CLOEXEC);
  if (fd < 0) return;
  if (ftruncate(fd, 4) != 0) {
    close(fd);
    return;
  }
  // A new file holds zeros: a transparent pixel.
  wl_shm_pool* pool = wl_shm_create_pool(Shm_, fd, 4);
  WatcherBuffer_ = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  static const wl_surface_listener watcherListener = [] {
    wl_surface_listener l{};
    l.enter = &OnEnter;
    l.leave = &OnLeave;
    return l;
  }();
  Watcher_ = wl_compositor_create_surface(Compositor_);
  wl_surface_add_listener(Watcher_, &watcherListener, this);
  WatcherRole_ = wl_subcompositor_get_subsurface(Subcompositor_, Watcher_, Surface_);
  wl_subsurface_set_desync(WatcherRole_);
  wl_region* nothing = wl_compositor_create_region(Compositor_);
  wl_surface_set_input_region(Watcher_, nothing);
  wl_region_destroy(nothing);
  if (FractionalScales_) {
    static const wp_fractional_scale_v1_listener scaleListener = {&OnPreferredScale};
    WatcherScale_ =
        wp_fractional_scale_manager_v1_get_fractional_scale(FractionalScales_, Watcher_);
    wp_fractional_scale_v1_add_listener(WatcherScale_, &scaleListener, this);
  }
  wl_surface_attach(Watcher_, WatcherBuffer_, 0, 0);
  wl_surface_commit(Watcher_);
}

void TWaylandPresenter::DropWatcher() {
  if (WatcherScale_) wp_fractional_scale_v1_destroy(WatcherScale_);
  if (WatcherRole_) wl_subsurface_destroy(WatcherRole_);
  if (Watcher_) wl_surface_destroy(Watcher_);
  if (WatcherBuffer_) wl_buffer_destroy(WatcherBuffer_);
  WatcherScale_ = nullptr;
  WatcherRole_ = nullptr;
  Watcher_ = nullptr;
  WatcherBuffer_ = nullptr;
  Entered_.clear();
  EverEntered_ = false;
  Preferred120_ = 0;
}

// The frame at the window's size: itself (1:1), a whole multiple of it in
// each direction alike (that buffer scale), or any other size through a
// viewport where the compositor has them (1:1 otherwise, as before any
// scale).
TWaylandPresenter::TFit TWaylandPresenter::FitOf(std::int32_t width, std::int32_t height,
                                                 std::int32_t logicalWidth,
                                                 std::int32_t logicalHeight) const {
  TFit fit;
  if (logicalWidth <= 0 || logicalHeight <= 0) return fit;
  if (width == logicalWidth && height == logicalHeight) return fit;
  if (width % logicalWidth == 0 && height % logicalHeight == 0 &&
      width / logicalWidth == height / logicalHeight &&
      VersionOf(SurfaceOnQueue_) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
    fit.BufferScale = width / logicalWidth;
  } else if (OwnViewport_) {
    fit.Viewport = true;
  }
  return fit;
}

// Before each commit: SDL sets its own buffer scale (1) on the surface with
// every configure, which the commit would otherwise carry.
void TWaylandPresenter::ApplyFit(const TFit& fit, std::int32_t logicalWidth,
                                 std::int32_t logicalHeight) {
  if (fit.BufferScale != 1 || BufferScale_ != 1) {
    wl_surface_set_buffer_scale(SurfaceOnQueue_, fit.BufferScale);
    BufferScale_ = fit.BufferScale;
  }
  const std::int32_t w = fit.Viewport ? logicalWidth : -1;
  const std::int32_t h = fit.Viewport ? logicalHeight : -1;
  if (fit.Viewport && !Viewport_)
    Viewport_ = wp_viewporter_get_viewport(Viewporter_, SurfaceOnQueue_);
  if (Viewport_ && (w != ViewportWidth_ || h != ViewportHeight_)) {
    wp_viewport_set_destination(Viewport_, w, h);
    ViewportWidth_ = w;
    ViewportHeight_ = h;
  }
}

// damage_buffer since wl_surface 4; before it, surface coordinates: the
// rectangle scaled to the window's size, rounded outwards.
void TWaylandPresenter::DamageBuffer(const TRect& d, std::int32_t width, std::int32_t height,
                                     std::int32_t logicalWidth, std::int32_t logicalHeight) {
  if (VersionOf(SurfaceOnQueue_) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(SurfaceOnQueue_, d.Left, d.Top, d.Width(), d.Height());
    return;
  }
  const auto down = [](std::int64_t v, std::int64_t to, std::int64_t from) {
    return static_cast<std::int32_t>(v * to / from);
  };
  const auto up = [](std::int64_t v, std::int64_t to, std::int64_t from) {
    return static_cast<std::int32_t>((v * to + from - 1) / from);
  };
  const std::int32_t lw = logicalWidth > 0 ? logicalWidth : width;
  const std::int32_t lh = logicalHeight > 0 ? logicalHeight : height;
  const std::int32_t left = down(d.Left, lw, width), top = down(d.Top, lh, height);
  wl_surface_damage(SurfaceOnQueue_, left, top, up(d.Right, lw, width) - left,
                    up(d.Bottom, lh, height) - top);
}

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

void TWaylandPresenter::WindowClosing() {
  SDL_SetWindowData(Window_, kPresenterKey, nullptr);
  DropWatcher();
  if (Viewport_) wp_viewport_destroy(Viewport_);
  Viewport_ = nullptr;
}

TWaylandPresenter::~TWaylandPresenter() {
  // Everything on our queue before the queue; the wrappers last.
  if (Frame_) wl_callback_destroy(Frame_);
  DropBuffers();
  DropWatcher();
  if (Viewport_) wp_viewport_destroy(Viewport_);
  while (!Outputs_.empty()) DropOutput(Outputs_.back().get());
  if (FractionalScales_) wp_fractional_scale_manager_v1_destroy(FractionalScales_);
  if (Viewporter_) wp_viewporter_destroy(Viewporter_);
  if (Subcompositor_) wl_subcompositor_destroy(Subcompositor_);
  if (Compositor_) wl_compositor_destroy(Compositor_);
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
  std::int32_t logicalWidth = 0, logicalHeight = 0;
  SDL_GetWindowSize(Window_, &logicalWidth, &logicalHeight);
  if (!WatcherTried_) MakeWatcher();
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
  ApplyFit(FitOf(width, height, logicalWidth, logicalHeight), logicalWidth, logicalHeight);
  DamageBuffer(plan.Damage, width, height, logicalWidth, logicalHeight);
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

}  // namespace backend
