// Reading a bitmap file from disk: never blocking, and no more of it than its
// headers say a picture needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of fileName (exactly as given) that DecodeBmpFile can use.
// Throws EFOpenError when the name cannot be opened or is not a regular file
// (a FIFO, a folder, a device, a socket), or when reading fails; throws
// EInvalidGraphic as soon as the headers refuse the file, after reading only
// them. The rest of a file longer than its headers need (or than the decoder
// accepts) is never read.
std::vector<std::uint8_t> ReadBmpFile(const std::string& fileName);
