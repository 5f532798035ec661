// The rolling built-ins against a plain two-pass computation of every window,
// on series where running sums go wrong first: prices far above their spread,
// NaN and infinities, windows longer than the series, a window of one, and
// histories long enough to run the split passes. The bounds are the errors
// measured before the window loops were last reworked, so a faster kernel may
// not be less accurate.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formula/testing/twenty_statements.h"
#include "formula_test_util.h"

namespace formula_engine::testing {
namespace {

const double Inf = std::numeric_limits<double>::infinity();

// A walk from a fixed generator, without the library's distributions (their
// draws differ between standard libraries): level plus steps of up to
// +-step.
Series Walk(std::size_t n, double level, double step, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Series out(n);
  double price = level;
  for (double& v : out) {
    const double unit = static_cast<double>(random() >> 11) * 0x1.0p-53;  // [0, 1)
    price += (2 * unit - 1) * step;
    v = price;
  }
  return out;
}

Series With(Series x, const std::vector<std::pair<std::size_t, double>>& edits) {
  for (const auto& [bar, v] : edits) x[bar] = v;
  return x;
}

// The window's values; kind of what is inside: 0 finite, 1 NaN, 2 +inf only,
// 3 -inf only, 4 both infinities.
struct Window {
  long double sum = 0;
  int kind = 0;
};

Window Scan(const Series& x, std::size_t first, std::size_t end) {
  Window w;
  bool nan = false, pos = false, neg = false;
  for (std::size_t k = first; k < end; ++k) {
    if (std::isnan(x[k]))
      nan = true;
    else if (std::isinf(x[k]))
      (x[k] > 0 ? pos : neg) = true;
    else
      w.sum += x[k];
  }
  w.kind = nan ? 1 : pos && neg ? 4 : pos ? 2 : neg ? 3 : 0;
  return w;
}

// What each function gives at one bar, from the window's values alone.
Series TwoPass(const std::string& fn, const Series& x, std::size_t window) {
  const std::size_t n = x.size();
  Series out(n, NaN);
  for (std::size_t bar = 0; bar < n; ++bar) {
    if (fn == "HHV" || fn == "LLV") {
      const std::size_t first = bar + 1 > window ? bar + 1 - window : 0;
      for (std::size_t k = first; k <= bar; ++k) {
        if (std::isnan(x[k])) continue;
        if (std::isnan(out[bar]) || (fn == "HHV" ? x[k] > out[bar] : x[k] < out[bar])) out[bar] = x[k];
      }
      continue;
    }
    if (bar + 1 < window) continue;
    const std::size_t first = bar + 1 - window;
    const Window w = Scan(x, first, bar + 1);
    if (w.kind == 1) continue;
    const bool is_std = fn == "STD" || fn == "STDP";
    if (w.kind != 0) {
      if (is_std || w.kind == 4) continue;
      out[bar] = w.kind == 2 ? Inf : -Inf;
      continue;
    }
    const long double count = static_cast<long double>(window);
    if (fn == "SUM") {
      out[bar] = static_cast<double>(w.sum);
    } else if (fn == "MA") {
      out[bar] = static_cast<double>(w.sum / count);
    } else if (is_std && window > 1) {
      const long double mean = w.sum / count;
      long double squares = 0;
      for (std::size_t k = first; k <= bar; ++k) squares += (x[k] - mean) * (x[k] - mean);
      out[bar] = static_cast<double>(std::sqrt(squares / (fn == "STD" ? count - 1 : count)));
    }
  }
  return out;
}

// The largest difference from the two-pass value over the window's level,
// the window's level being at least 1; NaN, infinities and their places must
// agree exactly.
double WorstError(const Series& actual, const Series& expected, const Series& x, std::size_t window,
                  std::size_t* mismatches) {
  double worst = 0;
  for (std::size_t bar = 0; bar < expected.size(); ++bar) {
    if (std::isnan(expected[bar]) || std::isinf(expected[bar])) {
      const bool same = std::isnan(expected[bar]) ? std::isnan(actual[bar]) : actual[bar] == expected[bar];
      *mismatches += !same;
      continue;
    }
    if (!std::isfinite(actual[bar])) {
      ++*mismatches;
      continue;
    }
    const std::size_t first = bar + 1 > window ? bar + 1 - window : 0;
    double level = 1;
    for (std::size_t k = first; k <= bar; ++k) level = std::fmax(level, std::fabs(x[k]));
    worst = std::fmax(worst, std::fabs(actual[bar] - expected[bar]) / level);
  }
  return worst;
}

Series Joined(Series a, const Series& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  std::string name;
  Series closes;
  std::vector<std::size_t> windows;
  double worst_mean;  // MA and SUM / window, over the level
  double worst_std;   // STD and STDP, over the level
};

TEST(RollingAccuracyTest, WindowFunctionsStayWithinTodaysErrorOfATwoPassSum) {
  const Series long_walk = Walk(20'000, 3000, 4, 1);
  const std::vector<Case> cases = {
      {"prices near 3000", Walk(3000, 3000, 4, 2), {1, 2, 5, 20, 60, 300}, 2.5e-16, 2e-14},
      {"prices near 150, spread 1e-4", Walk(3000, 150, 1e-4, 3), {2, 5, 20, 250}, 2.5e-16, 1e-17},
      {"prices near 1e6, spread 0.01", Walk(3000, 1e6, 0.01, 4), {2, 20, 250}, 2.5e-16, 2e-19},
      {"a jump from 100 to 10000",
       Joined(Walk(1000, 100, 0.01, 5), Walk(1000, 10000, 0.01, 8)),
       {20, 300},
       2.5e-16,
       4e-10},
      {"NaN and infinities",
       With(Walk(600, 120, 0.5, 6), {{3, NaN}, {40, Inf}, {41, NaN}, {90, -Inf}, {95, Inf}, {300, NaN}}),
       {1, 3, 20, 256, 700},
       2.5e-16,
       1.2e-15},
      {"window longer than the series", Walk(12, 200, 1, 7), {13, 50}, 0, 0},
      {"long history", long_walk, {1, 20, 40, 300}, 2.5e-16, 2.5e-16},
      {"long history with NaN and infinities",
       With(long_walk, {{5, NaN}, {9'990, Inf}, {10'010, NaN}, {10'300, -Inf}, {19'000, NaN}}),
       {20, 250},
       2.5e-16,
       2.5e-16},
  };
  for (const Case& c : cases) {
    for (const std::size_t window : c.windows) {
      for (const std::string fn : {"MA", "SUM", "STD", "STDP", "HHV", "LLV"}) {
        SCOPED_TRACE(c.name + ": " + fn + "(C, " + std::to_string(window) + ")");
        const Series actual = LineA("A:" + fn + "(C," + std::to_string(window) + ");", c.closes);
        std::size_t mismatches = 0;
        const double scale = fn == "SUM" ? static_cast<double>(window) : 1.0;
        const double worst =
            WorstError(actual, TwoPass(fn, c.closes, window), c.closes, window, &mismatches) / scale;
        EXPECT_EQ(mismatches, 0u) << "NaN or infinity where the two-pass value differs";
        const double bound = fn == "HHV" || fn == "LLV"    ? 0.0
                             : fn == "STD" || fn == "STDP" ? c.worst_std
                                                           : c.worst_mean;
        EXPECT_LE(worst, bound);
      }
    }
  }
}

// The bits of every line of the twenty-statement program (averages,
// deviations, extremes, running and signal functions, windows 20 to 250) over
// a 30,000-bar walk, as the evaluator gave them before its statements and
// kernels were last reworked. The same lines come out of each statement alone
// and of a second run into the same output.

std::uint64_t Fingerprint(const Series& line) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the values' bits
  for (const double v : line) {
    const std::uint64_t bits = std::isnan(v) ? 0x7ff8000000000000ull : std::bit_cast<std::uint64_t>(v);
    for (int byte = 0; byte < 8; ++byte) hash = (hash ^ ((bits >> (8 * byte)) & 0xff)) * 1099511628211ull;
  }
  return hash;
}

TEST(RollingAccuracyTest, TwentyStatementsGiveTheSameBitsAsBefore) {
  const Series closes = With(Joined(Walk(15'000, 3000, 4, 9), Walk(15'000, 150, 0.3, 10)), {{20'000, NaN}});
  FormulaInput input = MakeInput(closes);
  for (std::size_t bar = 0; bar < closes.size(); ++bar)
    input.volume[bar] = 100 + static_cast<double>(bar % 37);
  FormulaProgram program;
  ASSERT_TRUE(CompileFormula(&program, kTwentyStatements));
  FormulaOutput output;
  EvaluateFormula(&program, input, output);
  ASSERT_EQ(output.lines.size(), 20u);
  const std::map<std::string, std::uint64_t> before = {
      {"M1", 0x7dd445daf84c27c3ull},  {"M2", 0x70818c122835ee7eull},  {"M3", 0x41f2a0409de454d4ull},
      {"M4", 0xb8b3cd417ad1b310ull},  {"M5", 0x28f9898cd93d932dull},  {"M6", 0x22d24ead5115ce37ull},
      {"M7", 0x76318e7ecdc82079ull},  {"M8", 0xe0594f4b66938ff5ull},  {"M9", 0xae55edbee46b5b05ull},
      {"M10", 0xc123500f34d0033eull}, {"M11", 0x37331a033e16981dull}, {"M12", 0xe0514d2aaf377a83ull},
      {"M13", 0xd532af8238b91adcull}, {"M14", 0xd1cd996ccb459130ull}, {"M15", 0x359b4abc7c31aa98ull},
      {"M16", 0xb38466f2addcc89bull}, {"M17", 0x8d21ee12fce0c5f8ull}, {"M18", 0xd20b3c4f03ca6a35ull},
      {"M19", 0xd672c8ef9c9f0c20ull}, {"M20", 0x4962c5d97f4b5122ull},
  };
  for (const auto& [name, line] : output.lines) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Fingerprint(line), before.at(name));
    EXPECT_EQ(Fingerprint(input.variables.at(name)), before.at(name)) << "the variable holds the line";
  }
  // Each statement alone, into a fresh input and output.
  std::istringstream lines(kTwentyStatements);
  for (std::string statement; std::getline(lines, statement);) {
    if (statement.empty()) continue;
    const std::string name = statement.substr(0, statement.find(' '));
    SCOPED_TRACE(statement);
    FormulaInput alone = MakeInput(closes);
    alone.volume = input.volume;
    EXPECT_EQ(Fingerprint(RunFormula(statement, alone).lines.at(name)), before.at(name));
  }
  // Again into the output of the first run, whose buffers are reused.
  input.variables.clear();
  EvaluateFormula(&program, input, output);
  for (const auto& [name, line] : output.lines)
    EXPECT_EQ(Fingerprint(line), before.at(name)) << name << ", second run";
}

// The drawn line A of one run and the variable A it leaves.
std::pair<Series, Series> LineAndVariableA(const std::string& text, const Series& closes) {
  FormulaInput input = MakeInput(closes);
  FormulaOutput output = RunFormula(text, input);
  return {std::move(output.lines.at("A")), std::move(input.variables.at("A"))};
}

// Deviations of a history long enough to be worked out a stretch at a time:
// the bits one pass over the whole history gave.
TEST(RollingAccuracyTest, DeviationsOfALongHistoryGiveTheSameBitsAsBefore) {
  const Series walk = Walk(300'000, 3000, 4, 11);
  const Series edited = With(walk, {{140'000, NaN}, {200'123, Inf}, {250'000, -Inf}});
  const struct {
    const char* formula;
    const Series* closes;
    std::uint64_t bits;
  } rows[] = {
      {"A:STD(C,2);", &walk, 0x572a2ad4c5971316ull},    {"A:STD(C,20);", &walk, 0x1c17608b4f55b3c1ull},
      {"A:STDP(C,20);", &walk, 0xd477cdad3d4dec4bull},  {"A:STD(C,300);", &walk, 0x2bb2f61ce3a387acull},
      {"A:STD(C,20);", &edited, 0x398aacabf7d4e013ull}, {"A:STDP(C,300);", &edited, 0x960c63a4246347d3ull},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.formula);
    const auto [line, variable] = LineAndVariableA(row.formula, *row.closes);
    EXPECT_EQ(Fingerprint(line), row.bits);
    EXPECT_EQ(Fingerprint(variable), row.bits) << "the variable holds the line";
  }
}

}  // namespace
}  // namespace formula_engine::testing
