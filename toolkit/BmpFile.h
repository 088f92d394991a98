// Reading a bitmap file from disk: never blocking, and no more of it than its
// headers say a picture needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The bytes of fileName (exactly as given) that DecodeBmpFile can use.
// Throws EFOpenError when the name cannot be opened or is not a regular file
// (a FIFO, a folder, a device, a socket), or when reading fails; throws
// EInvalidGraphic as soon as the headers refuse the file, after reading only
// them. The rest of a file longer than its headers need (or than the decoder
// accepts) is never read.
// Bytes that growing the vector leaves as they are instead of zeroing them:
// each is read into at once.
template <class T>
struct TUninitialised : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = TUninitialised<U>;
  };
  TUninitialised() = default;
  template <class U>
  TUninitialised(const TUninitialised<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
  }
};

// The bytes of a file as ReadBmpFile gives them: mapped from the file where
// the system can map it (no copy, and nothing to clear first), read into
// memory otherwise. A file cut short while it is mapped reads as zeros past
// its new end rather than ending the process.
class TFileBytes {
 public:
  TFileBytes() = default;
  ~TFileBytes();
  TFileBytes(TFileBytes&& other) noexcept;
  TFileBytes& operator=(TFileBytes&& other) noexcept;
  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;

  const std::uint8_t* data() const { return Mapped_ ? Mapped_ : Read_.data(); }
  std::size_t size() const { return Mapped_ ? MappedSize_ : Read_.size(); }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + size(); }
  // Whether the bytes are the file's own pages rather than a copy.
  bool Mapped() const { return Mapped_ != nullptr; }

 private:
  friend TFileBytes ReadBmpFile(const std::string& fileName);
  void Release();

  const std::uint8_t* Mapped_ = nullptr;
  std::size_t MappedSize_ = 0;
  int Slot_ = -1;  // its place among the live mappings
  std::vector<std::uint8_t, TUninitialised<std::uint8_t>> Read_;
};

TFileBytes ReadBmpFile(const std::string& fileName);
