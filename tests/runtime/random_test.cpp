#include "runtime/random.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

namespace rt {
namespace {

std::vector<int> draws(int n, int count) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) out.push_back(random_int(n));
  return out;
}

TEST(RuntimeRandom, DrawsCoverOneToNEvenly) {
  seed_random(0);
  constexpr int kDraws = 100'000;
  std::array<int, 11> counts{};
  for (int value : draws(10, kDraws)) {
    ASSERT_GE(value, 1);
    ASSERT_LE(value, 10);
    ++counts[static_cast<std::size_t>(value)];
  }
  // 10,000 expected per value with a spread of about 95: these bounds never fail by chance.
  for (int value = 1; value <= 10; ++value) {
    EXPECT_GT(counts[static_cast<std::size_t>(value)], 8'000) << value;
    EXPECT_LT(counts[static_cast<std::size_t>(value)], 12'000) << value;
  }

  bool low_half = false;
  bool high_half = false;
  for (int value : draws(9999, 1000)) {
    ASSERT_GE(value, 1);
    ASSERT_LE(value, 9999);
    (value <= 5000 ? low_half : high_half) = true;
  }
  EXPECT_TRUE(low_half && high_half);
}

TEST(RuntimeRandom, DegenerateRangesGiveOne) {
  for (int n : {1, 0, -5, INT_MIN}) EXPECT_EQ(random_int(n), 1) << n;
}

TEST(RuntimeRandom, SeedingRepeatsOrRenewsTheSequence) {
  seed_random(42);
  std::vector<int> first = draws(9999, 20);
  seed_random(42);
  EXPECT_EQ(draws(9999, 20), first);

  seed_random(0);
  std::vector<int> fresh = draws(9999, 20);
  seed_random(0);
  EXPECT_NE(draws(9999, 20), fresh);  // two clock seedings in a row still differ
}

}  // namespace
}  // namespace rt
