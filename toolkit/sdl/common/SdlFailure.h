// SDL's failures as the toolkit's exceptions.
#pragma once

namespace backend {

class TPlatform;

// Throws EOutOfMemory where SDL's last failure was for want of memory.
void ThrowIfSdlOutOfMemory();
// Throws SDL's last failure: EOutOfMemory, or Exception with SDL's reason
// in the platform's words.
[[noreturn]] void ThrowSdlFailure(const TPlatform& platform);

}  // namespace backend
