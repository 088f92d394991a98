// How long a wait that cannot wait on the window system's connection
// sleeps while a window manager's borders may come: SDL learns of them only
// while it pumps, so the wait looks again shortly instead of sleeping on.
#include <gtest/gtest.h>

#include <vector>

#include "Platform.h"

namespace {

struct TBordersWatchCase {
  bool Watching;
  int Ms;  // asked for; < 0: no limit
  int Slept;
};

TEST(BordersWatchWait, ShortensOnlyALongerWaitWhileBordersMayCome) {
  const std::vector<TBordersWatchCase> cases = {
      {false, -1, -1}, {false, 0, 0},    {false, 1000, 1000},  // nothing watched
      {true, -1, 10},  {true, 1000, 10},                       // looks again shortly
      {true, 10, 10},  {true, 4, 4},     {true, 0, 0},         // already as short
  };
  for (const TBordersWatchCase& c : cases) {
    EXPECT_EQ(backend::BordersWatchWait(c.Watching, c.Ms), c.Slept)
        << "watching " << c.Watching << ", " << c.Ms << " ms";
  }
}

}  // namespace
