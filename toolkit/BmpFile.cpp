#include "BmpFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <iterator>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#define TITLESCREEN_MAPS_FILES 1
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#endif

#include "BmpCodec.h"
#include "BulkMemory.h"
#include "Errors.h"

namespace {

// Nothing the decoder accepts needs more than the largest picture plus its
// headers and colour table.
constexpr std::uint64_t kMaxFileBytes = kMaxDecodedBytes + (std::uint64_t{1} << 20);

#ifdef _WIN32
using TFileSize = __int64;
int OpenForReading(const char* name) { return _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
bool IsRegularFile(int fd, TFileSize& size) {
  struct _stat64 st;
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return false;
  size = st.st_size;
  return true;
}
long ReadSome(int fd, std::uint8_t* to, std::size_t n) {
  return _read(fd, to, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
void CloseFile(int fd) { _close(fd); }
#else
using TFileSize = off_t;
// Opening a FIFO for reading would wait for a writer, and a terminal for
// its carrier; O_NONBLOCK opens either at once, and fstat then turns it away.
int OpenForReading(const char* name) {
  return open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}
bool IsRegularFile(int fd, TFileSize& size) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = st.st_size;
  // Reads of a regular file never wait anyway; back to ordinary reads.
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return true;
}
long ReadSome(int fd, std::uint8_t* to, std::size_t n) {
  return static_cast<long>(read(fd, to, std::min<std::size_t>(n, std::size_t{1} << 30)));
}
void CloseFile(int fd) { close(fd); }
#endif

class TFile {
 public:
  explicit TFile(const std::string& name) : Name_(name), Fd_(OpenForReading(name.c_str())) {
    if (Fd_ < 0 || !IsRegularFile(Fd_, Size_)) {
      if (Fd_ >= 0) CloseFile(Fd_);
      throw EFOpenError(Name_);
    }
  }
  ~TFile() { CloseFile(Fd_); }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // The size the file system reports; 0 for files that do not know theirs.
  std::uint64_t Size() const { return Size_ > 0 ? static_cast<std::uint64_t>(Size_) : 0; }

  // Appends up to n bytes to bytes, fewer only at the end of the file.
  template <class TBytes>
  void ReadInto(TBytes& bytes, std::size_t n) {
    std::size_t filled = bytes.size();
    const std::size_t end = filled + n;
    // Grown as the data arrive, so that a file shorter than its headers say
    // costs only what it holds.
    bytes.resize(filled + std::min<std::size_t>(n, std::max<std::uint64_t>(Size(), 1u << 16)));
    AdviseBulkWrite(bytes.data() + filled, bytes.size() - filled);
    while (filled < end) {
      if (filled == bytes.size()) bytes.resize(std::min(end, bytes.size() * 2));
      const long got = ReadSome(Fd_, bytes.data() + filled, bytes.size() - filled);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        throw EFOpenError(Name_);
      }
      filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
  }

#if defined(TITLESCREEN_MAPS_FILES)
  // The first n bytes of the file, mapped; nullptr where they cannot be.
  // Its pages are in memory at once where the system can do that, rather
  // than one fault at a time as they are decoded.
  const std::uint8_t* Map(std::size_t n) const {
#if defined(MAP_POPULATE)
    constexpr int kFlags = MAP_PRIVATE | MAP_POPULATE;
#else
    constexpr int kFlags = MAP_PRIVATE;
#endif
    void* p = mmap(nullptr, n, PROT_READ, kFlags, Fd_, 0);
    return p == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(p);
  }
#endif

 private:
  std::string Name_;
  int Fd_;
  TFileSize Size_ = 0;
};

#if defined(TITLESCREEN_MAPS_FILES)
// Smaller files are read: copying them costs less than mapping them.
constexpr std::size_t kMapFrom = std::size_t{1} << 16;

// The mappings alive now, for the bus-error handler: a file that shrinks
// while it is mapped faults (SIGBUS) where its pages have gone. Pictures
// load on one thread, so the slots and the handler's installation need no
// lock; the handler reads the slots, so they are atomic.
struct TLiveMapping {
  std::atomic<std::uintptr_t> Begin{0};
  std::atomic<std::uintptr_t> End{0};  // 0: the slot is free
};
TLiveMapping gLiveMappings[8];
int gLiveCount = 0;
std::uintptr_t gPageSize = 0;
struct sigaction gPreviousBusAction;

// Past the end of a file cut short, the rest of its mapping becomes zeros
// and the read that faulted goes on; a fault anywhere else meets whatever
// would have met it without this handler.
void OnBusError(int signal, siginfo_t* info, void*) {
  if (info->si_code > 0) {  // raised by an access, not sent
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (TLiveMapping& live : gLiveMappings) {
      const std::uintptr_t begin = live.Begin.load(), end = live.End.load();
      if (end == 0 || at < begin || at >= end) continue;
      const std::uintptr_t page = at & ~(gPageSize - 1);
      if (mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
        return;
      }
    }
  }
  sigaction(SIGBUS, &gPreviousBusAction, nullptr);
  // An access faults again on return, under the previous action.
  if (info->si_code <= 0) raise(signal);
}

// Registers [p, p + n) with the handler, installing it for the first live
// mapping; the slot, or -1 when there is none (the bytes are read instead).
int Watch(const std::uint8_t* p, std::size_t n) {
  if (gPageSize == 0) gPageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  for (int slot = 0; slot < static_cast<int>(std::size(gLiveMappings)); ++slot) {
    TLiveMapping& live = gLiveMappings[slot];
    if (live.End.load() != 0) continue;
    if (gLiveCount == 0) {
      struct sigaction action {};
      action.sa_sigaction = OnBusError;
      action.sa_flags = SA_SIGINFO;
      sigemptyset(&action.sa_mask);
      if (sigaction(SIGBUS, &action, &gPreviousBusAction) != 0) return -1;
    }
    ++gLiveCount;
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    live.Begin.store(begin);
    live.End.store((begin + n + gPageSize - 1) & ~(gPageSize - 1));
    return slot;
  }
  return -1;
}

void Unwatch(int slot) {
  gLiveMappings[slot].End.store(0);
  if (--gLiveCount == 0) sigaction(SIGBUS, &gPreviousBusAction, nullptr);
}
#endif

}  // namespace

TFileBytes::~TFileBytes() { Release(); }

TFileBytes::TFileBytes(TFileBytes&& other) noexcept
    : Mapped_(other.Mapped_),
      MappedSize_(other.MappedSize_),
      Slot_(other.Slot_),
      Read_(std::move(other.Read_)) {
  other.Mapped_ = nullptr;
  other.Slot_ = -1;
}

TFileBytes& TFileBytes::operator=(TFileBytes&& other) noexcept {
  if (this != &other) {
    Release();
    Mapped_ = other.Mapped_;
    MappedSize_ = other.MappedSize_;
    Slot_ = other.Slot_;
    Read_ = std::move(other.Read_);
    other.Mapped_ = nullptr;
    other.Slot_ = -1;
  }
  return *this;
}

void TFileBytes::Release() {
#if defined(TITLESCREEN_MAPS_FILES)
  if (Mapped_) {
    munmap(const_cast<std::uint8_t*>(Mapped_), MappedSize_);
    Unwatch(Slot_);
  }
#endif
  Mapped_ = nullptr;
  Slot_ = -1;
}

TFileBytes ReadBmpFile(const std::string& fileName) {
  TFile file(fileName);
  TFileBytes bytes;
  auto& read = bytes.Read_;
  file.ReadInto(read, kBmpHeadBytes);
  const std::uint64_t extent = std::min(BmpFileExtent(read.data(), read.size()), kMaxFileBytes);
  if (extent <= read.size()) return bytes;
#if defined(TITLESCREEN_MAPS_FILES)
  // What the headers need, or the whole file when it is shorter.
  const auto mapped = static_cast<std::size_t>(std::min(extent, file.Size()));
  if (mapped >= kMapFrom) {
    if (const std::uint8_t* p = file.Map(mapped)) {
      bytes.Slot_ = Watch(p, mapped);
      if (bytes.Slot_ >= 0) {
        bytes.Mapped_ = p;
        bytes.MappedSize_ = mapped;
        read = {};
        return bytes;
      }
      munmap(const_cast<std::uint8_t*>(p), mapped);
    }
  }
#endif
  file.ReadInto(read, static_cast<std::size_t>(extent - read.size()));
  return bytes;
}
