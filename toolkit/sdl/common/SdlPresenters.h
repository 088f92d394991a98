// The presenters SDL itself offers every window system: the window's own
// surface (the window system's framebuffer: shared memory on X11, GDI on
// Windows) and SDL's renderer with a streaming texture.
#pragma once

#include <memory>

#include "Presenter.h"

struct SDL_Window;

namespace backend {

// Null where the window has no surface (SDL's reason is then its error).
std::unique_ptr<TPresenter> MakeSurfacePresenter(SDL_Window* window);
// Asks for the refresh wait, and takes a renderer without where there is
// none with it. Null where SDL makes no renderer. refreshPaced: a present
// that waited for the refresh paces the frames (not where nothing is
// shown, whatever the driver claims).
std::unique_ptr<TPresenter> MakeRendererPresenter(SDL_Window* window, bool refreshPaced);

}  // namespace backend
