// The toolkit's making and freeing of a picture (BitmapLifetime.cpp) as
// the test programs link it: the same, and counted.
#include "CountedBitmaps.h"

#include <atomic>

#include "Graphics.h"

namespace {

std::atomic<long> gLiveBitmaps{0};

}  // namespace

TBitmap::TBitmap() { ++gLiveBitmaps; }

TBitmap::~TBitmap() { --gLiveBitmaps; }

long LiveBitmaps() { return gLiveBitmaps.load(); }
