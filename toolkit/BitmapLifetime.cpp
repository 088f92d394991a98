// A picture's making and freeing, alone in this file: the tests' library
// defines the pair again, counting the pictures alive as well
// (sdl/testing/CountedBitmaps.cpp), and its definition is the one the test
// programs link. Whatever a picture does on making or freeing goes into
// its members, never here, so that both pairs stay the same.
#include "Graphics.h"

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() = default;
