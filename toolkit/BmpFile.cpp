#include "BmpFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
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
  void ReadInto(TFileBytes& bytes, std::size_t n) {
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

 private:
  std::string Name_;
  int Fd_;
  TFileSize Size_ = 0;
};

}  // namespace

TFileBytes ReadBmpFile(const std::string& fileName) {
  TFile file(fileName);
  TFileBytes bytes;
  file.ReadInto(bytes, kBmpHeadBytes);
  const std::uint64_t extent = std::min(BmpFileExtent(bytes.data(), bytes.size()), kMaxFileBytes);
  if (extent > bytes.size()) file.ReadInto(bytes, static_cast<std::size_t>(extent - bytes.size()));
  return bytes;
}
