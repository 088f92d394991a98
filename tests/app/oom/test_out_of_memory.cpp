// Memory that runs out at start-up or in a frame is reported as "Out of
// memory." and the program goes on as after any other failure. This binary
// replaces the global operator new so that chosen allocations fail.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "EmbeddedResources.h"

namespace {

// While armed, the Nth allocation of at least gFailFrom bytes fails (1 is the
// next one); every other allocation succeeds, as when one large request
// cannot be met.
std::atomic<bool> gArmed{false};
std::atomic<long> gFailNth{0};
std::atomic<std::size_t> gFailFrom{0};
std::atomic<long> gFailures{0};

void* Allocate(std::size_t size) {
  if (gArmed.load() && size >= gFailFrom.load() && gFailNth.fetch_sub(1) == 1) {
    ++gFailures;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Both sides go through malloc and free, so that a sanitizer or valgrind
// sees matching pairs.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Fails the nth allocation of at least from bytes while it lives.
class TFailingAllocation {
 public:
  TFailingAllocation(long nth, std::size_t from) {
    gFailures = 0;
    gFailFrom = from;
    gFailNth = nth;
    gArmed = true;
  }
  ~TFailingAllocation() { gArmed = false; }
  TFailingAllocation(const TFailingAllocation&) = delete;
  TFailingAllocation& operator=(const TFailingAllocation&) = delete;
  bool Failed() const { return gFailures.load() > 0; }
};

class OutOfMemory : public AppFixture {
 protected:
  OutOfMemory() : AppFixture("/tmp/titlescreen-oom-XXXXXX") {}
  std::string ErrorText(const std::string& message) override {
    return TApplication::ErrorBoxText(message);
  }
  void WritePictures() {
    WriteCodedPicture("bkg1.bmp", 640, 480, 200);
    WriteCodedPicture("op00.bmp", 640, 480, 100);
  }
};

// Every large allocation of the start-up in turn (reading and decoding
// either picture, the stage's copies, ...) fails once.
TEST_F(OutOfMemory, AtStartUpIsReportedAndTheWindowStillComesUp) {
  constexpr std::size_t kLarge = 256 * 1024;  // a 640 x 480 picture takes 1.2 MB
  WritePictures();
  long nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE("large allocation " + std::to_string(nth));
    Errors_.clear();
    bool failed = false;
    {
      TFailingAllocation failing(nth, kLarge);
      StartApp(EmbeddedResources());
      failed = failing.Failed();
    }
    if (!failed) {
      EXPECT_TRUE(Errors_.empty());
      EXPECT_TRUE(Application->OnIdle) << "start-up did not finish";
      break;
    }
    EXPECT_EQ(Errors_, (std::vector<std::string>{"Out of memory."}));
    EXPECT_FALSE(Application->OnIdle);
    EXPECT_TRUE(Application->MainForm()->Visible());
    App_.reset();
  }
  // Both pictures are read and decoded, and the stage holds two copies.
  EXPECT_GE(nth, 6);
}

// A frame that cannot allocate is reported in the same words; frames go on.
TEST_F(OutOfMemory, InAFrameIsReported) {
  WritePictures();
  StartApp(EmbeddedResources());
  ASSERT_TRUE(Errors_.empty());
  ASSERT_TRUE(Application->OnIdle);
  Application->ProcessMessages();
  {
    // The first frame sets up what stretching needs.
    TFailingAllocation failing(1, 1);
    Application->HandleMessage(false);
    ASSERT_TRUE(failing.Failed()) << "the first frame allocated nothing";
  }
  EXPECT_EQ(Errors_, (std::vector<std::string>{"Out of memory."}));
  Application->HandleMessage(false);
  EXPECT_EQ(Errors_.size(), 1u);
  EXPECT_FALSE(Application->IdleStopped());
}

}  // namespace
