// The toolkit's exceptions. Each message is the text a user sees in the error
// box (the box itself adds the closing full stop).
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A file could not be opened: "Cannot open file %s".
class EFOpenError : public Exception {
 public:
  explicit EFOpenError(const std::string& fileName) : Exception("Cannot open file " + fileName) {}
};

// A file or resource is not a bitmap this toolkit can read.
class EInvalidGraphic : public Exception {
 public:
  EInvalidGraphic() : Exception("Bitmap image is not valid") {}
};

// No embedded resource of that name: "Resource %s not found".
class EResNotFound : public Exception {
 public:
  explicit EResNotFound(const std::string& name) : Exception("Resource " + name + " not found") {}
};

// Memory ran out: "Out of memory". The application reports a std::bad_alloc
// from anywhere as this.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};
