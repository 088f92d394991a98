// Whether this build runs under AddressSanitizer, whose allocator and
// address-space reservations some tests cannot measure around.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
