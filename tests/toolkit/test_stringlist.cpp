// String lists are copied by value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StringList.h"

namespace {

// Turns a list into a vector, so that one comparison checks count, order and text together.
std::vector<std::string> Items(const TStringList& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) items.push_back(list.Strings(i));
  return items;
}

}  // namespace

TEST(StringList, AssignCopiesByValue) {
  TStringList source;
  source.Add("begin game");
  source.Add("set game");
  source.Add("exit game");
  TStringList copy;
  // An item already there shows that Assign replaces the contents instead of appending.
  copy.Add("old");
  copy.Assign(&source);
  EXPECT_EQ(Items(copy), (std::vector<std::string>{"begin game", "set game", "exit game"}));

  // Changes are tried in both directions, since shared storage could show up in either list.
  source.Clear();
  source.Add("changed");
  EXPECT_EQ(Items(copy), (std::vector<std::string>{"begin game", "set game", "exit game"}));
  copy.Add("more");
  EXPECT_EQ(Items(source), (std::vector<std::string>{"changed"}));
}

TEST(StringList, AssignFromNothingEmptiesAndFromItselfKeeps) {
  TStringList list;
  list.Add("a");
  list.Add("");
  // Clearing the target before reading the source would lose both items here, the empty one
  // included.
  list.Assign(&list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", ""}));
  list.Assign(nullptr);
  EXPECT_EQ(list.Count(), 0);
}
