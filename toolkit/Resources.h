// The program's embedded resources: named blobs of bytes compiled into the
// executable. The program entry installs its table; tests may install their
// own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TResourceEntry {
  const char* Name;
  const std::uint8_t* Data;
  std::size_t Size;
};

struct TResourceTable {
  const TResourceEntry* Entries;
  std::size_t Count;
};

// Installs the table that lookups search and returns the one it replaces.
// The table must outlive its use; an empty table is the default.
TResourceTable SetResourceTable(TResourceTable table);

// The entry of that name (compared exactly), or throws EResNotFound.
const TResourceEntry& FindResource(const std::string& name);
