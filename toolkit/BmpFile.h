// Reading a bitmap file from disk: never blocking, and no more of it than its
// headers say a picture needs.
#pragma once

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
using TFileBytes = std::vector<std::uint8_t, TUninitialised<std::uint8_t>>;

TFileBytes ReadBmpFile(const std::string& fileName);
