/* The EGL that SDL loads for our Wayland windows. SDL 2.26's Wayland driver
 * loads an EGL library and makes an EGL window surface for every window it
 * makes, whether or not anything will ever draw with GL; our presenter
 * (WaylandPresenter.cpp) attaches its own shared-memory buffers to the
 * window's surface and never draws into that EGL surface. A real EGL would
 * bring a GPU driver into the process for nothing (Mesa with its LLVM,
 * some 44 MB that stay mapped), so the backend names this library to SDL
 * instead while it makes such a window (SdlBackend.cpp).
 *
 * It exports the functions that SDL's EGL loader resolves and calls while a
 * window is made and destroyed, and nothing else: one display (whatever
 * native display it is given), one configuration, and window and pbuffer
 * surfaces that hold nothing. It makes no contexts: any real use of GL
 * fails at eglCreateContext with EGL_BAD_ALLOC, and without a context
 * nothing can be swapped or drawn. A window that needs GL after all (SDL's
 * renderer, where our presenter cannot be had) is made again with the real
 * EGL.
 *
 * No dependencies beyond the C library; the types and numbers are EGL 1.4's,
 * written out here so that building needs no EGL headers. */
#include <stdint.h>
#include <stdlib.h>

typedef unsigned int EGLBoolean;
typedef unsigned int EGLenum;
typedef int32_t EGLint;
typedef void* EGLDisplay;
typedef void* EGLConfig;
typedef void* EGLSurface;
typedef void* EGLContext;
typedef void* EGLNativeDisplayType;
typedef void* EGLNativeWindowType;
typedef void (*EGLProc)(void);

#define STANDIN_EXPORT __attribute__((visibility("default")))

enum {
  kFalse = 0,
  kTrue = 1,
  kDontCare = -1,

  kSuccess = 0x3000,
  kNotInitialized = 0x3001,
  kBadAlloc = 0x3003,
  kBadAttribute = 0x3004,
  kBadConfig = 0x3005,
  kBadContext = 0x3006,
  kBadDisplay = 0x3008,
  kBadMatch = 0x3009,
  kBadNativeWindow = 0x300B,
  kBadParameter = 0x300C,
  kBadSurface = 0x300D,

  kBufferSize = 0x3020,
  kAlphaSize = 0x3021,
  kBlueSize = 0x3022,
  kGreenSize = 0x3023,
  kRedSize = 0x3024,
  kDepthSize = 0x3025,
  kStencilSize = 0x3026,
  kConfigCaveat = 0x3027,
  kConfigId = 0x3028,
  kLevel = 0x3029,
  kMaxPbufferHeight = 0x302A,
  kMaxPbufferPixels = 0x302B,
  kMaxPbufferWidth = 0x302C,
  kNativeRenderable = 0x302D,
  kNativeVisualId = 0x302E,
  kNativeVisualType = 0x302F,
  kSamples = 0x3031,
  kSampleBuffers = 0x3032,
  kSurfaceType = 0x3033,
  kTransparentType = 0x3034,
  kTransparentBlueValue = 0x3035,
  kTransparentGreenValue = 0x3036,
  kTransparentRedValue = 0x3037,
  kNone = 0x3038,
  kBindToTextureRgb = 0x3039,
  kBindToTextureRgba = 0x303A,
  kMinSwapInterval = 0x303B,
  kMaxSwapInterval = 0x303C,
  kLuminanceSize = 0x303D,
  kAlphaMaskSize = 0x303E,
  kColorBufferType = 0x303F,
  kRenderableType = 0x3040,
  kMatchNativePixmap = 0x3041,
  kConformant = 0x3042,
  kRgbBuffer = 0x308E,

  kVendor = 0x3053,
  kVersion = 0x3054,
  kExtensions = 0x3055,
  kClientApis = 0x308D,

  kOpenGlEsApi = 0x30A0,
  kOpenGlApi = 0x30A2,

  kPbufferBit = 0x0001,
  kWindowBit = 0x0004,
  kOpenGlEsBit = 0x0001,
  kOpenGlEs2Bit = 0x0004,
  kOpenGlBit = 0x0008,
  kOpenGlEs3Bit = 0x0040,
};

/* How eglChooseConfig compares an asked-for value with the configuration's. */
enum TMatch { kAtLeast, kExact, kMask, kIgnored };

struct TAttribute {
  EGLint Name;
  EGLint Value;
  enum TMatch Match;
};

/* The one configuration: 8 bits a channel with alpha, depth and stencil,
 * for windows and pbuffers, for every GL API SDL asks for. */
static const struct TAttribute kConfig[] = {
    {kBufferSize, 32, kAtLeast},
    {kRedSize, 8, kAtLeast},
    {kGreenSize, 8, kAtLeast},
    {kBlueSize, 8, kAtLeast},
    {kAlphaSize, 8, kAtLeast},
    {kLuminanceSize, 0, kAtLeast},
    {kAlphaMaskSize, 0, kAtLeast},
    {kDepthSize, 24, kAtLeast},
    {kStencilSize, 8, kAtLeast},
    {kSamples, 0, kAtLeast},
    {kSampleBuffers, 0, kAtLeast},
    {kConfigCaveat, kNone, kExact},
    {kConfigId, 1, kExact},
    {kLevel, 0, kExact},
    {kColorBufferType, kRgbBuffer, kExact},
    {kNativeRenderable, kFalse, kExact},
    {kNativeVisualType, kNone, kExact},
    {kTransparentType, kNone, kExact},
    {kTransparentRedValue, 0, kExact},
    {kTransparentGreenValue, 0, kExact},
    {kTransparentBlueValue, 0, kExact},
    {kBindToTextureRgb, kFalse, kExact},
    {kBindToTextureRgba, kFalse, kExact},
    {kMinSwapInterval, 0, kExact},
    {kMaxSwapInterval, 1, kExact},
    {kMatchNativePixmap, kNone, kExact},
    {kSurfaceType, kWindowBit | kPbufferBit, kMask},
    {kRenderableType, kOpenGlBit | kOpenGlEsBit | kOpenGlEs2Bit | kOpenGlEs3Bit, kMask},
    {kConformant, kOpenGlBit | kOpenGlEsBit | kOpenGlEs2Bit | kOpenGlEs3Bit, kMask},
    {kNativeVisualId, 0, kIgnored},
    {kMaxPbufferWidth, 16384, kIgnored},
    {kMaxPbufferHeight, 16384, kIgnored},
    {kMaxPbufferPixels, 16384 * 16384, kIgnored},
};
#define CONFIG_ATTRIBUTES (sizeof kConfig / sizeof kConfig[0])

/* A surface is a list node that holds nothing else: valid while listed. */
struct TSurface {
  struct TSurface* Next;
};

static struct {
  int Initialized;
  struct TSurface* Surfaces;
} gDisplay;
static const char kDisplayTag = 0;
#define THE_DISPLAY ((EGLDisplay)&kDisplayTag)
#define THE_CONFIG ((EGLConfig)&kConfig)

/* EGL keeps the last error and the bound API per thread. */
static _Thread_local EGLint tError = kSuccess;
static _Thread_local EGLenum tApi = kOpenGlEsApi;

static EGLBoolean Fail(EGLint error) {
  tError = error;
  return kFalse;
}

static void* FailWithNone(EGLint error) {
  tError = error;
  return NULL;
}

static EGLBoolean Succeed(void) {
  tError = kSuccess;
  return kTrue;
}

/* True for our display once initialized; otherwise sets the error. */
static int Usable(EGLDisplay display) {
  if (display != THE_DISPLAY) return Fail(kBadDisplay);
  if (!gDisplay.Initialized) return Fail(kNotInitialized);
  return 1;
}

static const struct TAttribute* Find(EGLint name) {
  for (size_t i = 0; i < CONFIG_ATTRIBUTES; ++i)
    if (kConfig[i].Name == name) return &kConfig[i];
  return NULL;
}

static EGLSurface NewSurface(void) {
  struct TSurface* surface = malloc(sizeof *surface);
  if (!surface) return FailWithNone(kBadAlloc);
  surface->Next = gDisplay.Surfaces;
  gDisplay.Surfaces = surface;
  Succeed();
  return surface;
}

/* Unlinks and frees the surface; false when it is none of ours. */
static int DropSurface(EGLSurface handle) {
  for (struct TSurface** link = &gDisplay.Surfaces; *link; link = &(*link)->Next) {
    if (*link == handle) {
      struct TSurface* surface = *link;
      *link = surface->Next;
      free(surface);
      return 1;
    }
  }
  return 0;
}

STANDIN_EXPORT EGLint eglGetError(void) {
  const EGLint error = tError;
  tError = kSuccess;
  return error;
}

STANDIN_EXPORT EGLDisplay eglGetDisplay(EGLNativeDisplayType native) {
  (void)native;
  tError = kSuccess;
  return THE_DISPLAY;
}

STANDIN_EXPORT EGLBoolean eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor) {
  if (display != THE_DISPLAY) return Fail(kBadDisplay);
  gDisplay.Initialized = 1;
  if (major) *major = 1;
  if (minor) *minor = 4;
  return Succeed();
}

/* No context is ever current, so every surface goes at once. */
STANDIN_EXPORT EGLBoolean eglTerminate(EGLDisplay display) {
  if (display != THE_DISPLAY) return Fail(kBadDisplay);
  while (gDisplay.Surfaces) DropSurface(gDisplay.Surfaces);
  gDisplay.Initialized = 0;
  return Succeed();
}

/* No extensions and no GL: nothing to hand out. */
STANDIN_EXPORT EGLProc eglGetProcAddress(const char* name) {
  (void)name;
  return NULL;
}

/* Client extensions (EGL_NO_DISPLAY) are not offered, which EGL 1.4 says
 * by answering EGL_BAD_DISPLAY. */
STANDIN_EXPORT const char* eglQueryString(EGLDisplay display, EGLint name) {
  if (!Usable(display)) return NULL;
  const char* value = NULL;
  switch (name) {
    case kVendor:
      value = "titlescreen";
      break;
    case kVersion:
      value = "1.4 titlescreen";
      break;
    case kExtensions:
      value = "";
      break;
    case kClientApis:
      value = "OpenGL OpenGL_ES";
      break;
    default:
      return FailWithNone(kBadParameter);
  }
  Succeed();
  return value;
}

static int Matches(const struct TAttribute* have, EGLint want) {
  if (want == kDontCare) return 1;
  switch (have->Match) {
    case kAtLeast:
      return have->Value >= want;
    case kExact:
      return have->Value == want;
    case kMask:
      return (have->Value & want) == want;
    case kIgnored:
      return 1;
  }
  return 0;
}

STANDIN_EXPORT EGLBoolean eglChooseConfig(EGLDisplay display, const EGLint* attributes,
                                          EGLConfig* configs, EGLint size, EGLint* count) {
  if (!Usable(display)) return kFalse;
  if (!count) return Fail(kBadParameter);
  int matches = 1;
  for (const EGLint* a = attributes; a && a[0] != kNone; a += 2) {
    const struct TAttribute* have = Find(a[0]);
    if (!have) return Fail(kBadAttribute);
    if (!Matches(have, a[1])) matches = 0;
  }
  *count = 0;
  if (matches && (!configs || size > 0)) {
    *count = 1;
    if (configs) configs[0] = THE_CONFIG;
  }
  return Succeed();
}

STANDIN_EXPORT EGLBoolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config, EGLint name,
                                             EGLint* value) {
  if (!Usable(display)) return kFalse;
  if (config != THE_CONFIG) return Fail(kBadConfig);
  const struct TAttribute* have = Find(name);
  if (!have) return Fail(kBadAttribute);
  if (value) *value = have->Value;
  return Succeed();
}

/* Window and pbuffer surfaces take any attributes: they hold no pixels for
 * the attributes to shape. */
STANDIN_EXPORT EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config,
                                                 EGLNativeWindowType window,
                                                 const EGLint* attributes) {
  (void)attributes;
  if (!Usable(display)) return NULL;
  if (config != THE_CONFIG) return FailWithNone(kBadConfig);
  if (!window) return FailWithNone(kBadNativeWindow);
  return NewSurface();
}

STANDIN_EXPORT EGLSurface eglCreatePbufferSurface(EGLDisplay display, EGLConfig config,
                                                  const EGLint* attributes) {
  (void)attributes;
  if (!Usable(display)) return NULL;
  if (config != THE_CONFIG) return FailWithNone(kBadConfig);
  return NewSurface();
}

STANDIN_EXPORT EGLBoolean eglDestroySurface(EGLDisplay display, EGLSurface surface) {
  if (!Usable(display)) return kFalse;
  if (!DropSurface(surface)) return Fail(kBadSurface);
  return Succeed();
}

/* The refusal that keeps GL out: no context is ever made. */
STANDIN_EXPORT EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share,
                                           const EGLint* attributes) {
  (void)share;
  (void)attributes;
  if (!Usable(display)) return NULL;
  if (config != THE_CONFIG) return FailWithNone(kBadConfig);
  return FailWithNone(kBadAlloc);
}

STANDIN_EXPORT EGLBoolean eglDestroyContext(EGLDisplay display, EGLContext context) {
  (void)context;
  if (!Usable(display)) return kFalse;
  return Fail(kBadContext);
}

/* Only releasing (no surfaces, no context) succeeds: there is never a
 * context to make current. */
STANDIN_EXPORT EGLBoolean eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                         EGLContext context) {
  if (!draw && !read && !context) return Succeed();
  if (!Usable(display)) return kFalse;
  if (context) return Fail(kBadContext);
  return Fail(kBadMatch);
}

/* Nothing is current, so nothing can be swapped or paced. */
STANDIN_EXPORT EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
  (void)surface;
  if (!Usable(display)) return kFalse;
  return Fail(kBadSurface);
}

STANDIN_EXPORT EGLBoolean eglSwapInterval(EGLDisplay display, EGLint interval) {
  (void)interval;
  if (!Usable(display)) return kFalse;
  return Fail(kBadContext);
}

/* With no current context there is nothing to wait for. */
STANDIN_EXPORT EGLBoolean eglWaitNative(EGLint engine) {
  (void)engine;
  return Succeed();
}

STANDIN_EXPORT EGLBoolean eglWaitGL(void) { return Succeed(); }

STANDIN_EXPORT EGLBoolean eglBindAPI(EGLenum api) {
  if (api != kOpenGlApi && api != kOpenGlEsApi) return Fail(kBadParameter);
  tApi = api;
  return Succeed();
}

STANDIN_EXPORT EGLenum eglQueryAPI(void) { return tApi; }
