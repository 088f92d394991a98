/*
 * Looks names up by linear scan of one global table that callers can swap and restore.
 */
#include "Resources.h"

#include <cstring>

#include "Errors.h"

namespace {
TResourceTable gTable{nullptr, 0};
}

TResourceTable SetResourceTable(TResourceTable table) {
  const TResourceTable previous = gTable;
  gTable = table;
  return previous;
}

const TResourceEntry& FindResource(const std::string& name) {
  for (std::size_t i = 0; i < gTable.Count; ++i) {
    // Among duplicate names the first entry wins.
    if (name == gTable.Entries[i].Name) return gTable.Entries[i];
  }
  throw EResNotFound(name);
}
