// Settings for Mesa, the GL driver of the free desktops, where it may load
// (SDL's renderer; SDL 2.26's Wayland windows): called by those platforms'
// video preparation, before SDL starts any thread that could read the
// environment. Settings that somebody made in the environment are left alone.
#pragma once

#include "Backend.h"

namespace backend {

// - No shader cache on disk: the program writes no files.
// - Mesa's software rasterizer starts a thread per core to draw one
//   texture a frame. For a small window its own thread alone costs half as
//   much; a large one needs the threads to keep up with the refresh.
void TuneMesa(const TStartOptions& options);

}  // namespace backend
