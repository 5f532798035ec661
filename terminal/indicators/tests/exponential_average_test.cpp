// The exponential average over long series runs stretches side by side; its
// output must stay the plain bar-by-bar recurrence bit for bit, since the chart
// steps its last bar with that expression.
#include "series/exponential_average.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace quorvel::series {
namespace {

// NaN compares unequal to everything, itself included, so cases that hold it can be judged by
// their bits but not with ==.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reference recurrence, seeded with the first value. The expression has to stay in this exact
// form: an algebraic equivalent such as y + alpha * (x - y) rounds differently and would break a
// bitwise comparison. An empty input returns before x[0] is read.
std::vector<double> PlainRun(const std::vector<double>& x, double alpha) {
  std::vector<double> y(x.size());
  if (x.empty()) return y;
  y[0] = x[0];
  for (std::size_t idx = 1; idx < x.size(); ++idx) y[idx] = alpha * x[idx] + (1.0 - alpha) * y[idx - 1];
  return y;
}

// Each step multiplies the price by exp of a small normal draw, so a positive start stays
// positive, and a given seed repeats the same series within a build.
std::vector<double> Walk(std::size_t count, double start, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> step(0.0, 0.01);
  std::vector<double> x(count);
  double price = start;
  for (double& v : x) {
    price *= std::exp(step(random));
    v = price;
  }
  return x;
}

struct Case {
  std::string name;
  std::vector<double> values;
  double alpha;
};

TEST(ExponentialAverageTest, LongSeriesMatchThePlainRecurrenceBitForBit) {
  const std::vector<double> walk = Walk(200'003, 3000.0, 7);
  auto with = [&](std::vector<std::pair<std::size_t, double>> edits) {
    // Edits go into a copy, so the cases that use the unedited walk are not affected.
    std::vector<double> x = walk;
    for (const auto& [idx, v] : edits) x[idx] = v;
    return x;
  };
  std::vector<double> signs(100'000);
  // With alpha 2/13 the first output is -0.0; at bar 1, +0.0 plus -0.0 gives +0.0, and the sign
  // stays positive from there. Only a bitwise comparison sees that change.
  for (std::size_t idx = 0; idx < signs.size(); ++idx) signs[idx] = idx % 3 == 0 ? -0.0 : 0.0;
  std::vector<double> steps(120'000);
  for (std::size_t idx = 0; idx < steps.size(); ++idx)
    steps[idx] = static_cast<double>((idx / 5000) % 7) - 3.0;
  const std::vector<Case> cases = {
      {"EMA 2", walk, 2.0 / 3.0},
      {"EMA 12", walk, 2.0 / 13.0},
      {"EMA 26", walk, 2.0 / 27.0},
      {"EMA 250", walk, 2.0 / 251.0},
      {"EMA 1000 (too slow to forget: one chain)", walk, 2.0 / 1001.0},
      {"alpha 1", walk, 1.0},
      {"alpha 0", walk, 0.0},
      {"alpha 1.5 (alternating)", walk, 1.5},
      {"NaN where a guessed chain starts", with({{24'000, kNaN}, {49'000, kNaN}}), 2.0 / 13.0},
      {"NaN late poisons the rest", with({{180'000, kNaN}}), 2.0 / 13.0},
      {"infinity", with({{100'000, kInf}}), 2.0 / 13.0},
      {"both infinities", with({{100'000, kInf}, {100'001, -kInf}}), 2.0 / 13.0},
      {"signed zeros", signs, 2.0 / 13.0},
      {"steps", steps, 0.5},
      {"short", Walk(100, 10.0, 3), 2.0 / 13.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> expected = PlainRun(c.values, c.alpha);
    std::vector<double> out(c.values.size());
    ExponentialAverage(c.values, c.alpha, out);
    std::size_t differing = 0;
    for (std::size_t idx = 0; idx < out.size(); ++idx) {
      // Comparing bits tells -0.0 from 0.0 and lets equal NaNs match; == would do neither.
      if (std::bit_cast<std::uint64_t>(out[idx]) != std::bit_cast<std::uint64_t>(expected[idx])) {
        // One early difference can carry through the recurrence into thousands of bars, so just
        // the first is reported.
        if (differing++ == 0) ADD_FAILURE() << "first difference at bar " << idx;
      }
    }
    EXPECT_EQ(differing, 0u);
  }
}

}  // namespace
}  // namespace quorvel::series
