// How a form owns its window in the window system: a handle that closes the
// window, and frees what presents into it, when it goes (backend/Backend.h
// has the rest of the backend).
#pragma once

#include <memory>

namespace backend {

struct TWindow;  // one top-level window with what presents into it
struct TWindowCloser {
  void operator()(TWindow* window) const;
};
using TWindowHandle = std::unique_ptr<TWindow, TWindowCloser>;

}  // namespace backend
