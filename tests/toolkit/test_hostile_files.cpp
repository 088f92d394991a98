// Picture files a hostile or careless user may leave in place of a bitmap:
// loading never blocks, takes only regular files, and reads no more of a file
// than its headers say the picture needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include "BmpCodec.h"
#include "BmpFile.h"
#include "BmpWriter.h"
#include "Errors.h"
#include "Graphics.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// Bytes this process has read through read() and its kin so far; -1 where the
// system does not say.
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

fs::path HostileDir() {
  const fs::path dir = fs::path(TEST_OUTPUT_DIR) / "hostile_files";
  fs::create_directories(dir);
  return dir;
}

bool WriteAll(const fs::path& path, const Bytes& bytes, std::uint64_t length = 0) {
  fs::remove_all(path);
  if (!bmpwriter::WriteFile(path.string(), bytes)) return false;
  // A longer length leaves a hole after the bytes: a sparse file that takes no
  // room on the disk.
  return length <= bytes.size() || truncate(path.c_str(), static_cast<off_t>(length)) == 0;
}

// A 2 x 2 24-bit picture whose file says it is size bytes long.
Bytes SmallPicture(std::uint32_t declaredSize = 0) {
  Bytes bytes = bmpwriter::Encode24(2, 2, {clRed, clGreen, RGB(0, 0, 255), clWhite});
  if (declaredSize != 0) {
    for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<std::uint8_t>(declaredSize >> (8 * i));
  }
  return bytes;
}

// 4 x 2, RLE8 with two colours: a run of 4, an end of line, an absolute run
// of 4, the end of the bitmap.
Bytes SmallRle() {
  const std::vector<std::uint8_t> stream = {4, 1, 0, 0, 0, 4, 0, 1, 1, 0, 0, 1};
  Bytes bytes = bmpwriter::Headers(4, 2, 8, 1, 8, 2, static_cast<std::uint32_t>(stream.size()));
  for (TColor c : {clBlack, clWhite})
    bmpwriter::Put32(bytes, ((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16));
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return bytes;
}

// The headers of a width x height 24-bit picture and none of its pixels.
Bytes HeadersOnly(std::int32_t width, std::int32_t height) {
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  return bmpwriter::Headers(width, height, 24, 0, 0, 0,
                            rowBytes * static_cast<std::uint32_t>(height));
}

enum class TVerdict { Loads, CannotOpen, NotABitmap };

struct THostileCase {
  const char* Name;
  // Makes the file at path; false when this system cannot make it.
  std::function<bool(const fs::path& path)> Make;
  TVerdict Verdict;
  // A loaded picture's size and top-left pixel.
  std::int32_t Width = 0, Height = 0;
  TColor TopLeft = clBlack;
};

// What a load may read at most, headers, colour table and the few pixels
// of these pictures included.
constexpr long long kFewBytes = 4096;

void PrintTo(const THostileCase& c, std::ostream* os) { *os << c.Name; }

bool Symlink(const fs::path& path, const char* target) {
  fs::remove_all(path);
  return symlink(target, path.c_str()) == 0;
}

const THostileCase kCases[] = {
    {"Fifo",
     [](const fs::path& p) {
       fs::remove_all(p);
       return mkfifo(p.c_str(), 0600) == 0;
     },
     TVerdict::CannotOpen},
    {"Folder",
     [](const fs::path& p) {
       fs::remove_all(p);
       return fs::create_directory(p);
     },
     TVerdict::CannotOpen},
    {"SymlinkToDevZero", [](const fs::path& p) { return Symlink(p, "/dev/zero"); },
     TVerdict::CannotOpen},
    {"SymlinkToDevUrandom", [](const fs::path& p) { return Symlink(p, "/dev/urandom"); },
     TVerdict::CannotOpen},
    {"SymlinkToDevNull", [](const fs::path& p) { return Symlink(p, "/dev/null"); },
     TVerdict::CannotOpen},
    {"Socket",
     [](const fs::path& p) {
       fs::remove_all(p);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       if (p.string().size() >= sizeof address.sun_path) return false;
       std::strcpy(address.sun_path, p.c_str());
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       const bool bound =
           fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
       if (fd >= 0) close(fd);  // the socket file stays
       return bound;
     },
     TVerdict::CannotOpen},
    {"SymlinkToItself", [](const fs::path& p) { return Symlink(p, p.filename().c_str()); },
     TVerdict::CannotOpen},
    {"HugeSparseFileOfZeros", [](const fs::path& p) { return WriteAll(p, {}, 4 * kGiB); },
     TVerdict::NotABitmap},
    {"HugeSparseFileBehindASmallPicture",
     [](const fs::path& p) { return WriteAll(p, SmallPicture(), 4 * kGiB); }, TVerdict::Loads, 2, 2,
     clRed},
    {"HugeSparseFileBehindASmallRunLengthPicture",
     [](const fs::path& p) { return WriteAll(p, SmallRle(), 4 * kGiB); }, TVerdict::Loads, 4, 2,
     clBlack},
    {"FileSizeFieldFarTooLarge",
     [](const fs::path& p) { return WriteAll(p, SmallPicture(0xFFFFFFFF)); }, TVerdict::Loads, 2, 2,
     clRed},
    {"FileSizeFieldTooSmall", [](const fs::path& p) { return WriteAll(p, SmallPicture(20)); },
     TVerdict::Loads, 2, 2, clRed},
    {"HeadersOfABigPictureAndNoPixels",
     [](const fs::path& p) { return WriteAll(p, HeadersOnly(8000, 8000)); }, TVerdict::NotABitmap},
    {"TruncatedPicture",
     [](const fs::path& p) {
       Bytes bytes = SmallPicture();
       bytes.resize(bytes.size() - 3);
       return WriteAll(p, bytes);
     },
     TVerdict::NotABitmap},
    {"PictureLargerThanTheDecoderTakesInAHugeSparseFile",
     [](const fs::path& p) { return WriteAll(p, HeadersOnly(20000, 20000), 2 * kGiB); },
     TVerdict::NotABitmap},
    {"TextInAHugeSparseFile",
     [](const fs::path& p) {
       return WriteAll(p, {'h', 'e', 'l', 'l', 'o'}, 4 * kGiB);
     },
     TVerdict::NotABitmap},
};

class HostileFile : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileFile, IsRefusedAtOnceOrLoadsReadingOnlyWhatItNeeds) {
  const THostileCase& c = GetParam();
  const fs::path path = HostileDir() / (std::string(c.Name) + ".bmp");
  if (!c.Make(path)) GTEST_SKIP() << "this system cannot make " << path.string();

  TBitmap picture;
  picture.SetSize(3, 1);
  const long long before = BytesReadSoFar();
  // Runs on a thread of its own, so that a load that blocks fails the test
  // instead of hanging it.
  auto load = std::async(std::launch::async, [&]() -> std::string {
    try {
      picture.LoadFromFile(path.string());
      return "";
    } catch (const Exception& e) {
      return e.what();
    }
  });
  if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "loading " << c.Name << " blocked";
    // A writer lets a load blocked on a FIFO go on.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  }
  const std::string message = load.get();
  const long long read = BytesReadSoFar() - before;

  switch (c.Verdict) {
    case TVerdict::Loads:
      EXPECT_EQ(message, "");
      EXPECT_EQ(picture.Width(), c.Width);
      EXPECT_EQ(picture.Height(), c.Height);
      if (!picture.Empty()) {
        EXPECT_EQ(picture.ScanLine(0)[0], c.TopLeft);
      }
      break;
    case TVerdict::CannotOpen:
      EXPECT_EQ(message, "Cannot open file " + path.string());
      break;
    case TVerdict::NotABitmap:
      EXPECT_EQ(message, "Bitmap image is not valid");
      break;
  }
  if (c.Verdict != TVerdict::Loads) {
    EXPECT_EQ(picture.Width(), 3) << "a refused file changed the picture";
  }
  if (before >= 0) {
    EXPECT_LE(read, kFewBytes);
  }
  fs::remove_all(path);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<THostileCase>& info) {
                           return std::string(info.param.Name);
                         });

// A picture large enough to be mapped rather than read: 200 x 200, each row
// a colour of its own.
TColor RowColour(std::int32_t y) { return RGB(y, 255 - y, 7); }

Bytes MappedSizePicture() {
  std::vector<TColor> pixels;
  for (std::int32_t y = 0; y < 200; ++y) pixels.insert(pixels.end(), 200, RowColour(y));
  return bmpwriter::Encode24(200, 200, pixels);
}

using TBusHandler = void (*)(int);
TBusHandler BusHandlerNow() {
  struct sigaction now {};
  sigaction(SIGBUS, nullptr, &now);
  return now.sa_handler;
}

// A file its owner cuts short while the program has it mapped reads as
// zeros past its new end: the picture loads with black rows there instead
// of the process dying of a bus error.
TEST(MappedFile, CutShortWhileMappedReadsAsZerosPastItsNewEnd) {
  const fs::path path = HostileDir() / "cut_short.bmp";
  const Bytes whole = MappedSizePicture();
  ASSERT_TRUE(WriteAll(path, whole));
  const TBusHandler before = BusHandlerNow();
  {
    const TFileBytes bytes = ReadBmpFile(path.string());
    ASSERT_TRUE(bytes.Mapped()) << "a file of " << whole.size() << " bytes was read, not mapped";
    ASSERT_EQ(bytes.size(), whole.size());
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), whole.begin()));

    // Headers and the first page of rows stay; the rest of the file goes.
    constexpr std::size_t kKept = 4096;
    ASSERT_EQ(truncate(path.c_str(), kKept), 0);
    const Bytes seen(bytes.begin(), bytes.end());
    EXPECT_TRUE(std::equal(seen.begin(), seen.begin() + kKept, whole.begin()));
    EXPECT_TRUE(
        std::all_of(seen.begin() + kKept, seen.end(), [](std::uint8_t b) { return b == 0; }));

    // Rows are stored bottom first, 600 bytes each after 54 of headers.
    const TDecodedImage image = DecodeBmpFile(bytes.data(), bytes.size());
    ASSERT_EQ(image.Width, 200);
    ASSERT_EQ(image.Height, 200);
    const auto at = [&](std::int32_t y) { return image.Pixels[static_cast<std::size_t>(y) * 200]; };
    EXPECT_EQ(at(199), RowColour(199));
    EXPECT_EQ(at(199 - 5), RowColour(199 - 5));
    EXPECT_EQ(at(0), clBlack);
    EXPECT_EQ(at(150), clBlack);
  }
  EXPECT_EQ(BusHandlerNow(), before) << "the bus-error action was not given back";
  fs::remove_all(path);
}

#if GTEST_HAS_DEATH_TEST
// Bus errors that are not a mapped file's still meet the action that was
// there before, while a file is mapped.
TEST(MappedFileDeathTest, OtherBusErrorsMeetThePreviousAction) {
  const fs::path path = HostileDir() / "mapped_while_dying.bmp";
  ASSERT_TRUE(WriteAll(path, MappedSizePicture()));
  EXPECT_EXIT(
      {
        struct sigaction previous {};
        previous.sa_handler = [](int) { _exit(42); };
        sigemptyset(&previous.sa_mask);
        sigaction(SIGBUS, &previous, nullptr);
        const TFileBytes bytes = ReadBmpFile(path.string());
        if (!bytes.Mapped()) std::exit(3);
        raise(SIGBUS);
        std::exit(4);
      },
      ::testing::ExitedWithCode(42), "");
  fs::remove_all(path);
}
#endif

}  // namespace
