// Presenting under Wayland without SDL's renderer: SDL keeps the window, its
// toplevel, decorations and input, and we attach our own shared-memory
// buffers to its surface. This header names the Wayland client's types
// only; WaylandPresenter.cpp includes its headers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Types.h"
#include "common/Platform.h"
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
struct wl_compositor;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_output;
struct wp_viewporter;
struct wp_viewport;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;

namespace backend {

class TWaylandPresenter final : public TPresenter {
 public:
  // A presenter for the window on SDL's connection to the compositor
  // (display, which the platform keeps), or none where the window is not a
  // Wayland one or the compositor offers no shared memory in a pixel order
  // we write; the window then presents some other way. The presenter holds
  // SDL's surface on a queue of its own: destroy it after the window.
  static std::unique_ptr<TWaylandPresenter> Create(SDL_Window* window, wl_display* display);
  ~TWaylandPresenter() override;
  // The presenter of a window, while it has one of ours.
  static TWaylandPresenter* Of(SDL_Window* window);

  // The output the window is on, as the compositor last told: the one it
  // entered last of those it is on, its refresh rate and its scale (the
  // compositor's preferred scale for the window where it gives one and
  // viewports can be had, the output's whole scale otherwise; 1 where SDL 3
  // scales the window itself). False while it is on none (not yet shown,
  // or every output gone).
  bool Output(TOutput& output) const;

  // The window is hidden: its surface loses its content, and the frame
  // callback asked for may never come. The next frame is sent whole.
  void Hidden() override;
  void WindowClosing() override;
  // Takes the frame (pixels: width x height, changed: what changed since
  // the last call). It is sent when the window is mapped, the compositor
  // has asked for a frame since the last one sent and a buffer is free;
  // otherwise its change is kept for the next. Throws Exception when shared
  // memory cannot be had. The frame is in device pixels: SDL's window size
  // (logical) times a whole scale, sent with that buffer scale, or any
  // other size, which a viewport shows at the window's size where the
  // compositor offers viewports.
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
  bool Wait(int ms);

 private:
  static constexpr int kBuffers = 2;
  struct TBuffer {
    wl_buffer* Handle = nullptr;
    std::uint32_t* Pixels = nullptr;
    bool Busy = false;  // held by the compositor until it releases it
  };

  // An output as the compositor describes it; a change counts once its
  // done event has come.
  struct TOutputState {
    wl_output* Handle = nullptr;
    std::uint32_t Name = 0;  // the global's
    int Rate = 0;            // refreshes a second, rounded; 0: unknown
    int Scale = 1;
    int PendingMilliHz = 0;
    int PendingScale = 1;
  };
  // How a frame of some size is shown at the window's logical size.
  struct TFit {
    int BufferScale = 1;
    bool Viewport = false;  // the window's size as the viewport's destination
  };

  TWaylandPresenter() = default;
  bool Bind(SDL_Window* window, wl_display* display);
  void MakeBuffers(std::int32_t width, std::int32_t height);
  void DropBuffers();
  void Dispatch();
  void AddOutput(std::uint32_t name, std::uint32_t version);
  void DropOutput(TOutputState* output);
  void MakeWatcher();
  void DropWatcher();
  TFit FitOf(std::int32_t width, std::int32_t height, std::int32_t logicalWidth,
             std::int32_t logicalHeight) const;
  void ApplyFit(const TFit& fit, std::int32_t logicalWidth, std::int32_t logicalHeight);
  void DamageBuffer(const TRect& d, std::int32_t width, std::int32_t height,
                    std::int32_t logicalWidth, std::int32_t logicalHeight);

  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
  static void OnFormat(void* data, wl_shm* shm, std::uint32_t format);
  static void OnRelease(void* data, wl_buffer* buffer);
  static void OnFrame(void* data, wl_callback* callback, std::uint32_t time);
  static void OnOutputGeometry(void* data, wl_output* output, std::int32_t x, std::int32_t y,
                               std::int32_t physicalWidth, std::int32_t physicalHeight,
                               std::int32_t subpixel, const char* make, const char* model,
                               std::int32_t transform);
  static void OnOutputMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                           std::int32_t height, std::int32_t refresh);
  static void OnOutputDone(void* data, wl_output* output);
  static void OnOutputScale(void* data, wl_output* output, std::int32_t factor);
  static void OnOutputName(void* data, wl_output* output, const char* name);
  static void OnOutputDescription(void* data, wl_output* output, const char* description);
  static void OnEnter(void* data, wl_surface* surface, wl_output* output);
  static void OnLeave(void* data, wl_surface* surface, wl_output* output);
  static void OnPreferredScale(void* data, wp_fractional_scale_v1* scale, std::uint32_t scale120);

  SDL_Window* Window_ = nullptr;
  wl_display* Display_ = nullptr;  // the platform's, given to Create
  wl_surface* Surface_ = nullptr;  // SDL's
  wl_event_queue* Queue_ = nullptr;
  wl_event_queue* Parked_ = nullptr;      // SDL's surface, never dispatched
  wl_display* DisplayOnQueue_ = nullptr;  // proxy wrappers on our queue
  wl_surface* SurfaceOnQueue_ = nullptr;
  wl_registry* Registry_ = nullptr;
  wl_shm* Shm_ = nullptr;
  wl_compositor* Compositor_ = nullptr;
  wl_subcompositor* Subcompositor_ = nullptr;
  wp_viewporter* Viewporter_ = nullptr;
  wp_fractional_scale_manager_v1* FractionalScales_ = nullptr;
  bool HasXrgb_ = false;
  bool HasArgb_ = false;
  std::uint32_t Format_ = 0;

  TBuffer Buffers_[kBuffers];
  std::int32_t Width_ = 0;
  std::int32_t Height_ = 0;
  TSwapDamage Damage_{kBuffers};

  wl_callback* Frame_ = nullptr;  // the callback asked for with the last frame
  bool FrameDue_ = false;

  // How the frames are shown at the window's size: what the surface was
  // last given.
  int BufferScale_ = 1;
  bool ScalesFrames_ = true;         // frames come at the device size (Bind says)
  bool OwnViewport_ = false;         // ours may be made on SDL's surface
  wp_viewport* Viewport_ = nullptr;  // on SDL's surface, once a frame needs one
  std::int32_t ViewportWidth_ = -1;  // its destination; -1: none
  std::int32_t ViewportHeight_ = -1;

  // The outputs, and which the window is on. SDL's surface tells only SDL
  // (its events go to the parked queue), so a surface of our own on it,
  // a transparent subsurface of one pixel at its top-left corner that
  // takes no input, hears where the window is: the compositor sends it the
  // outputs it enters, and its preferred fractional scale.
  std::vector<std::unique_ptr<TOutputState>> Outputs_;
  std::vector<TOutputState*> Entered_;  // in the order entered
  bool EverEntered_ = false;            // the watcher has been on an output
  wl_surface* Watcher_ = nullptr;
  wl_subsurface* WatcherRole_ = nullptr;
  wl_buffer* WatcherBuffer_ = nullptr;
  wp_fractional_scale_v1* WatcherScale_ = nullptr;
  bool WatcherTried_ = false;
  int Preferred120_ = 0;  // the compositor's fractional scale; 0: none said
};

}  // namespace backend
