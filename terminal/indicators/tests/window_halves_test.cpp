// Window sums over a long series run as four or two stretches side by side;
// every bar must be bit for bit what one run over the whole series gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "indicators/script_indicators.h"
#include "series/window_sums.h"

namespace quorvel::series {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What a caller sees for each bar: sum and squares of full windows, and for
// the rest whether a NaN or an infinity is inside and the sum.
struct Seen {
  std::vector<double> sum, squares;
  std::vector<int> done;
};

Seen OneRun(const std::vector<double>& x, std::int64_t window, bool squares) {
  Seen seen{std::vector<double>(x.size()), std::vector<double>(x.size()), {}};
  WindowSums sums(x.data(), window, squares);
  sums.SlideRange(
      0, static_cast<std::int64_t>(x.size()),
      [&](std::int64_t bar, double s, double q, double) {
        seen.sum[bar] = s;
        seen.squares[bar] = q;
      },
      [&](std::int64_t bar) {
        seen.sum[bar] = sums.has_nan() ? -1.0 : sums.sum();
        seen.squares[bar] = sums.has_infinity() ? -2.0 : -3.0;
      });
  return seen;
}

Seen SideBySide(const std::vector<double>& x, std::int64_t window, bool squares) {
  Seen seen{std::vector<double>(x.size()), std::vector<double>(x.size()), std::vector<int>(x.size())};
  SlideWindowsInLanes(
      x.data(), static_cast<std::int64_t>(x.size()), window, squares,
      [&](std::int64_t bar, double s, double q, double) {
        seen.sum[bar] = s;
        seen.squares[bar] = q;
      },
      [&](std::int64_t bar, const WindowSums& sums) {
        seen.sum[bar] = sums.has_nan() ? -1.0 : sums.sum();
        seen.squares[bar] = sums.has_infinity() ? -2.0 : -3.0;
      },
      [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t bar = first; bar < end; ++bar) ++seen.done[bar];
      });
  return seen;
}

std::size_t Differing(const std::vector<double>& a, const std::vector<double>& b) {
  std::size_t count = 0;
  for (std::size_t idx = 0; idx < a.size(); ++idx)
    count += std::bit_cast<std::uint64_t>(a[idx]) != std::bit_cast<std::uint64_t>(b[idx]);
  return count;
}

TEST(WindowHalvesTest, StretchesSideBySideGiveTheSingleRunBitForBit) {
  std::mt19937_64 random(11);
  std::normal_distribution<double> step(0.0, 4.0);
  std::vector<double> walk(100'001);
  double price = 3000.0;
  for (double& v : walk) v = price += step(random);
  auto with = [&](std::vector<std::pair<std::size_t, double>> edits) {
    std::vector<double> x = walk;
    for (const auto& [idx, v] : edits) x[idx] = v;
    return x;
  };
  struct Case {
    std::string name;
    std::vector<double> values;
    std::int64_t window;
  };
  const std::vector<Case> cases = {
      {"window 1", walk, 1},
      {"window 20", walk, 20},
      {"window 300", walk, 300},
      {"window 15000 (two stretches)", walk, 15000},
      {"window 30000 (one run)", walk, 30000},
      // Window 20: the stretches' first full windows are bars 24851, 49683 and 74515.
      {"NaN and infinities where the stretches meet",
       with({{24840, kNaN}, {24851, kInf}, {49682, -kInf}, {49683, kNaN}, {74500, -kInf}, {74515, kNaN}}),
       20},
      {"NaN in both halves", with({{1000, kNaN}, {70000, kNaN}}), 20},
      {"NaN and infinities around the middle",
       with({{49990, kNaN}, {50010, kInf}, {50200, -kInf}, {50201, kInf}}), 20},
      {"short", std::vector<double>(walk.begin(), walk.begin() + 5000), 20},
  };
  for (const Case& c : cases) {
    for (const bool squares : {false, true}) {
      SCOPED_TRACE(c.name + (squares ? ", squares" : ""));
      const Seen one = OneRun(c.values, c.window, squares);
      const Seen two = SideBySide(c.values, c.window, squares);
      EXPECT_EQ(Differing(one.sum, two.sum), 0u);
      EXPECT_EQ(Differing(one.squares, two.squares), 0u);
      std::size_t not_once = 0;
      for (int times : two.done) not_once += times != 1;
      EXPECT_EQ(not_once, 0u) << "every bar is reported written exactly once";
    }
  }
}

}  // namespace
}  // namespace quorvel::series

namespace quorvel::indicators {
namespace {

std::uint64_t Fingerprint(const std::vector<double>& line) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the values' bits
  for (const double v : line) {
    const std::uint64_t bits = std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(v);
    for (int byte = 0; byte < 8; ++byte) hash = (hash ^ ((bits >> (8 * byte)) & 0xff)) * 1099511628211ull;
  }
  return hash;
}

// BOLL's three lines, MA, HHV and LLV of a 100,001-bar walk near 150, with and
// without NaN and infinities, as they came out before the window loops ran as
// four stretches and the extremes skipped NaN counting.
TEST(WindowHalvesTest, LongSeriesKeepTheirBits) {
  std::mt19937_64 random(7);
  std::vector<double> walk(100'001);
  double price = 150;
  for (double& v : walk) {
    const double unit = static_cast<double>(random() >> 11) * 0x1.0p-53;  // [0, 1)
    v = price += (2 * unit - 1) * 0.5;
  }
  std::vector<double> edited = walk;
  edited[24'851] = std::numeric_limits<double>::quiet_NaN();
  edited[50'000] = std::numeric_limits<double>::infinity();
  edited[50'010] = -std::numeric_limits<double>::infinity();
  struct Row {
    bool edited;
    int n;
    std::uint64_t upper, middle, lower, ma, hhv, llv;
  };
  const Row rows[] = {
      {false, 20, 0xdac13c6f09808d1full, 0x959148c482ab8a7dull, 0xbcd7494633d67a5bull, 0xa7bad930dacd8a81ull,
       0x80377467674be257ull, 0x215f759258057c34ull},
      {false, 250, 0x67766097ff4f54b4ull, 0xc441660b26fbff27ull, 0x4192ebfed389753aull, 0x66367df9409abbb1ull,
       0x5464791d6be644c0ull, 0x0ecbed422cc46806ull},
      {true, 20, 0x007048137f2ca037ull, 0x6bcbd1a65081f85bull, 0x48e1383b6c1dc74aull, 0xe39f7f17943dc75dull,
       0x88643dfee2fd0d42ull, 0x1d2bef1601826909ull},
      {true, 250, 0x1fc0de7beb57eb6aull, 0xad1663016374709full, 0x11d960c89d10f0d2ull, 0x8ac672d840e3bc4aull,
       0xdcc0322bba662289ull, 0x558e50949176e775ull},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.edited ? "with NaN and infinities" : "finite") + ", n " +
                 std::to_string(row.n));
    const std::vector<double>& x = row.edited ? edited : walk;
    const script::BollBands boll = script::BOLL(x, row.n, 2.0).value();
    EXPECT_EQ(Fingerprint(boll.upper), row.upper);
    EXPECT_EQ(Fingerprint(boll.middle), row.middle);
    EXPECT_EQ(Fingerprint(boll.lower), row.lower);
    EXPECT_EQ(Fingerprint(script::MA(x, row.n).value()), row.ma);
    EXPECT_EQ(Fingerprint(script::HHV(x, row.n).value()), row.hhv);
    EXPECT_EQ(Fingerprint(script::LLV(x, row.n).value()), row.llv);
  }
}

// BOLL of a 300,001-bar walk, long enough to be taken stretch by stretch, as
// it came out of one pass into zero-filled bands; the last rows hold a window
// of nothing finite where the sums start afresh, which takes the one pass.
TEST(WindowHalvesTest, BollInStretchesKeepsItsBits) {
  std::mt19937_64 random(11);
  std::vector<double> walk(300'001);
  double price = 150;
  for (double& v : walk) {
    const double unit = static_cast<double>(random() >> 11) * 0x1.0p-53;  // [0, 1)
    v = price += (2 * unit - 1) * 0.5;
  }
  std::vector<double> edited = walk;
  edited[24'851] = std::numeric_limits<double>::quiet_NaN();
  edited[32'787] = std::numeric_limits<double>::quiet_NaN();  // where a stretch starts for n 20
  edited[150'000] = std::numeric_limits<double>::infinity();
  edited[150'010] = -std::numeric_limits<double>::infinity();
  std::vector<double> gap = edited;
  std::fill(gap.begin() + 200'000, gap.begin() + 200'600, std::numeric_limits<double>::quiet_NaN());
  struct Row {
    const std::vector<double>* x;
    int n;
    std::uint64_t upper, middle, lower;
  };
  const Row rows[] = {
      {&walk, 20, 0x976f0e618be139eeull, 0xd48338db5287ee24ull, 0x437d1eaeffb9ad86ull},
      {&walk, 250, 0xee2a82c02cb91cc2ull, 0xab707f79fed0d5c1ull, 0x2f8e0756cca2c1b7ull},
      {&edited, 20, 0xe29e6660282be0e0ull, 0xdfee02e48b91df3dull, 0x0155148d9c2839d0ull},
      {&edited, 250, 0x56b13f744305d10eull, 0xfdc2d76926539c6eull, 0xdb354ecdd634cad9ull},
      {&gap, 20, 0xd609d2d0d9583f95ull, 0xd4ca055d71d348ddull, 0x7991c65052e1a58dull},
      {&gap, 250, 0x6a9b9b0b101b3f1eull, 0x2a8a9c0ce8ae5418ull, 0xb807c79b31706a12ull},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("row " + std::to_string(&row - rows));
    const script::BollBands boll = script::BOLL(*row.x, row.n, 2.0).value();
    ASSERT_EQ(boll.upper.size(), row.x->size());
    ASSERT_EQ(boll.middle.size(), row.x->size());
    ASSERT_EQ(boll.lower.size(), row.x->size());
    EXPECT_EQ(Fingerprint(boll.upper), row.upper);
    EXPECT_EQ(Fingerprint(boll.middle), row.middle);
    EXPECT_EQ(Fingerprint(boll.lower), row.lower);
  }
}

}  // namespace
}  // namespace quorvel::indicators
