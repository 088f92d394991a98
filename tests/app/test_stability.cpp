// A long run of title frames through the real application object: nothing
// done once per frame may keep memory, pictures or window-system objects.
// TITLESCREEN_STABILITY_FRAMES sets the number of frames (default 1000000).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "AppFixture.h"
#include "BackendTesting.h"
#include "CountedBitmaps.h"
#include "EmbeddedResources.h"

namespace {

// Resident memory of this process, in bytes.
long ResidentBytes() {
  long size = 0, resident = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return -1;
  const int got = std::fscanf(f, "%ld %ld", &size, &resident);
  std::fclose(f);
  return got == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

long FrameCount() {
  const char* v = std::getenv("TITLESCREEN_STABILITY_FRAMES");
  if (v && *v) {
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end == '\0' && n > 0) return n;
  }
  return 1000000;
}

// The first thousand frames settle what a run keeps for good: the texture
// the window presents through, the stretch's column plan, the allocator's
// pools. After them the figures must not move. Resident memory may still
// differ by a few pages that the run touches for the first time later (a
// code path of the C library or SDL first taken late, stack pages); 256 KiB
// allows those and no growth per frame: one lost byte a frame would be
// about 1 MB over the default run.
constexpr long kSettleFrames = 1000;
constexpr long kResidentSlack = 256 * 1024;

class Stability : public AppFixture {
 protected:
  Stability() : AppFixture("/tmp/titlescreen-stability-XXXXXX") {}

  void Start() {
    WriteCodedPicture("bkg1.bmp", 320, 200, 200);
    WriteCodedPicture("op00.bmp", 320, 200, 100);
    StartApp(EmbeddedResources());
  }

  // Runs n idle passes, each one frame; false when the loop ended.
  bool Frames(long n) {
    for (long i = 0; i < n; ++i) {
      if (!Application->HandleMessage(false)) return false;
    }
    return true;
  }
};

TEST_F(Stability, AMillionTitleFramesKeepNothing) {
  const long frames = FrameCount();
  ASSERT_GT(frames, kSettleFrames);
  Start();
  ASSERT_TRUE(Errors_.empty()) << Errors_.front();

  ASSERT_TRUE(Frames(kSettleFrames));
  const long resident = ResidentBytes();
  const long pictures = LiveBitmaps();
  const long objects = backend::LiveObjectCount();
  ASSERT_GT(resident, 0);

  ASSERT_TRUE(Frames(frames - kSettleFrames));
  EXPECT_TRUE(Errors_.empty()) << Errors_.front();
  EXPECT_FALSE(Application->IdleStopped());
  EXPECT_EQ(Form1->State, 0);
  EXPECT_EQ(LiveBitmaps(), pictures);
  EXPECT_EQ(backend::LiveObjectCount(), objects);
  const long after = ResidentBytes();
  EXPECT_LE(after - resident, kResidentSlack)
      << "resident memory grew from " << resident << " to " << after << " bytes";
  std::printf(
      "frames %ld: resident %ld KiB after %ld, %ld KiB at the end; %ld pictures, "
      "%ld window-system objects\n",
      frames, resident / 1024, kSettleFrames, after / 1024, pictures, objects);
}

}  // namespace
