// Just enough JSON for what swaymsg prints: a parsed value tree.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct TJson {
  enum class TKind { Null, Bool, Number, String, Array, Object };
  TKind Kind = TKind::Null;
  bool Bool = false;
  double Number = 0;
  std::string String;                                  // UTF-8
  std::vector<TJson> Items;                            // of an array
  std::vector<std::pair<std::string, TJson>> Members;  // of an object, in order

  // The member of that name, or null when this is no object or lacks it.
  const TJson* Find(const std::string& name) const;
};

// Throws std::runtime_error, naming the offset, when the text is not one
// JSON value.
TJson ParseJson(const std::string& text);

}  // namespace e2e
