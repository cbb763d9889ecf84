#include "update_progress.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace talvex {
namespace {

TEST(UpdateProgress, PercentRoundsHalvesUpAndStopsAt100) {
  struct Case {
    std::uint64_t received, total;
    std::int32_t percent;
  };
  const Case cases[] = {{0, 0, -1},   {5, 0, -1},   {1, 8, 13},     {3, 8, 38},  {1, 3, 33},
                        {2, 3, 67},   {199, 200, 100}, {1, 200, 1},  {12, 10, 100}, {0, 10, 0},
                        {10, 10, 100}, {UINT64_MAX, 1, 100}, {1, UINT64_MAX, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(progress_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
  }
}

TEST(UpdateProgress, PayloadIsCompactWithItsKeysInOrder) {
  EXPECT_EQ(update_progress_payload(make_update_progress(12, 10)).dump(),
            R"({"received":12,"total":10,"percent":100})");
  EXPECT_EQ(update_progress_payload(make_update_progress(3, 0)).dump(), R"({"received":3,"total":0,"percent":-1})");
}

TEST(UpdateProgress, EmittingWithoutAnApplicationFails) {
  EXPECT_FALSE(emit_update_progress(nullptr, make_update_progress(1, 2)));
}

}  // namespace
}  // namespace talvex
