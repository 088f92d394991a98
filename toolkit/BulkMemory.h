// Memory for whole pictures and whole files: megabytes at a time, every
// byte of it written at once.
#pragma once

#include <cstddef>
#include <vector>

#include "Types.h"

// Asks the system to back the memory from p for bytes with large pages where
// it can (Linux's transparent huge pages): a fresh 8 MB block is otherwise
// two thousand page faults as it is first written, a fifth of a 1080p
// start-up. Call it before writing; what the memory holds does not change,
// and where the system has no such pages nothing happens.
void AdviseBulkWrite(void* p, std::size_t bytes);

// Every block of a megabyte or more in a mapping of its own, given back to
// the system whole when it is freed. Called once, before the first picture.
void KeepBulkMemoryApart();

// count pixels of colour, in memory advised as above.
std::vector<TColor> BulkPixels(std::size_t count, TColor colour);
