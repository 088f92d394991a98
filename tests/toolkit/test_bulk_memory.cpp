// Whole pictures: the memory they take is given back to the system when they
// go, whatever was freed before them.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "BulkMemory.h"
#include "Graphics.h"
#include "Sanitized.h"

namespace {

TEST(BulkMemory, PicturesAreMappedApartAfterLargerOnesWereFreed) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "the heap's policy is glibc's";
#else
  if (kSanitized) GTEST_SKIP() << "the sanitizer brings an allocator of its own";
  KeepBulkMemoryApart();
  {
    // Left to itself, glibc would from now on serve blocks up to this
    // size from its heap, which keeps them resident once freed.
    TBitmap large;
    large.SetSize(2048, 2048);
  }
  const std::size_t mappedBefore = mallinfo2().hblkhd;
  {
    TBitmap picture;
    picture.SetSize(1600, 1200);  // 7.7 MB
    TBitmap copy;
    copy.Assign(&picture);
    copy.Canvas()->Brush.Color = clRed;
    copy.Canvas()->FillRect(Rect(0, 0, 1600, 1200));  // pixels of its own: two blocks now
    EXPECT_GE(mallinfo2().hblkhd - mappedBefore, std::size_t{2} * 1600 * 1200 * 4);
  }
  EXPECT_EQ(mallinfo2().hblkhd, mappedBefore) << "both blocks given back";
#endif
}

TEST(BulkMemory, BulkPixelsHoldTheColourAsked) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3} << 20}) {
    const std::vector<TColor> pixels = BulkPixels(count, 0x00123456);
    ASSERT_EQ(pixels.size(), count);
    for (const TColor c : pixels) ASSERT_EQ(c, 0x00123456u);
  }
}

}  // namespace
