// An ordered list of strings, copied by value.
#pragma once

#include <string>
#include <vector>

class TStringList {
 public:
  int Count() const { return static_cast<int>(Items_.size()); }
  const std::string& Strings(int index) const { return Items_.at(static_cast<size_t>(index)); }
  void Add(const std::string& s) { Items_.push_back(s); }
  void Clear() { Items_.clear(); }
  // Makes this list a copy of source; a missing source empties it.
  void Assign(const TStringList* source) {
    if (source != this) Items_ = source ? source->Items_ : std::vector<std::string>{};
  }

 private:
  std::vector<std::string> Items_;
};
