// Agreement with independent references on 10,000 bars of a fixed random walk.
// The fixtures come from fixtures/make_reference.py (pandas rolling/ewm and the
// published TA-Lib formulas); nothing here needs Python at run time.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "indicators/directional_movement.h"
#include "indicators/indicator_kernels.h"
#include "indicators/script_indicators.h"

namespace quorvel::indicators {
namespace {

// Every fixture holds this many values, and each compared series must have the same length.
constexpr std::size_t kBars = 10'000;
constexpr double kTolerance = 1e-9;

std::vector<double> LoadFixture(const std::string& name) {
  const std::string path = std::string(INDICATORS_FIXTURE_DIR) + "/" + name + ".f64";
  std::ifstream file(path, std::ios::binary);
  std::vector<double> values(kBars);
  // The fixture is raw doubles without a header, 10,000 × 8 = 80,000 bytes, read in the machine's
  // own byte order. A missing or short file leaves the stream in a failed state, which the check
  // below reports.
  file.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(kBars * sizeof(double)));
  // EXPECT is needed because the function returns a value; ASSERT compiles only in functions
  // returning void.
  EXPECT_TRUE(file.good()) << "cannot read " << path;
  return values;
}

struct ReferenceCase {
  std::string name;
  std::vector<double> actual;
  std::vector<double> expected;
  std::size_t first = 0;  // first index compared; earlier ones are warm-up
};

// Relative to the magnitude above 1, absolute below it.
void ExpectAgreement(const ReferenceCase& row) {
  SCOPED_TRACE(row.name);
  // The length is checked first and ends this row on a mismatch, since the loop indexes up to
  // kBars.
  ASSERT_EQ(row.actual.size(), kBars);
  int failures = 0;
  // Reporting stops after five differences, so a series that is wrong throughout does not flood
  // the log.
  for (std::size_t idx = row.first; idx < kBars && failures < 5; ++idx) {
    const double expected = row.expected[idx];
    // A reference of 250 allows a difference of 2.5e-7, while one of 0.2 allows 1e-9. The floor of
    // 1 keeps values near zero from demanding an impossible precision.
    const double limit = kTolerance * std::max(1.0, std::fabs(expected));
    // Written as a negated <= so that NaN on either side counts as a failure; a plain > would be
    // false for NaN and let it pass.
    if (!(std::fabs(row.actual[idx] - expected) <= limit)) {
      ADD_FAILURE() << "index " << idx << ": got " << row.actual[idx] << ", reference " << expected;
      ++failures;
    }
  }
}

// The three price series are loaded once for the whole suite and shared by its tests, which read
// them without changing them.
class ReferenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    high_ = LoadFixture("high");
    low_ = LoadFixture("low");
    close_ = LoadFixture("close");
  }
  static std::vector<double> high_, low_, close_;
};
std::vector<double> ReferenceTest::high_;
std::vector<double> ReferenceTest::low_;
std::vector<double> ReferenceTest::close_;

std::vector<double> Negated(std::vector<double> values) {
  for (double& value : values) value = -value;
  return values;
}

TEST_F(ReferenceTest, MovingAveragesMatchPandas) {
  const auto ema12 = LoadFixture("ema_12");
  const auto ema26 = LoadFixture("ema_26");
  std::vector<double> dif(kBars);
  // There is no separate DIF fixture; the reference is the difference of the two average fixtures.
  for (std::size_t idx = 0; idx < kBars; ++idx) dif[idx] = ema12[idx] - ema26[idx];
  // The kernel and script versions have their own DEA fixtures: the kernel line is compared from
  // bar 0, the script line from bar 9.
  const KdjSeries kernel_macd = ComputeMacd(close_, 12, 26, 9);
  const auto script_macd = script::MACD(close_, 12, 26, 9);
  ASSERT_TRUE(script_macd.ok());
  const auto boll = script::BOLL(close_, 20, 2.0);
  ASSERT_TRUE(boll.ok());
  std::vector<double> boll_sd(kBars);
  // The upper band is the middle plus two deviations, so halving the distance recovers the
  // deviation itself. The bars before 19 are computed too but not compared.
  for (std::size_t idx = 0; idx < kBars; ++idx) boll_sd[idx] = (boll->upper[idx] - boll->middle[idx]) / 2.0;

  const std::vector<ReferenceCase> rows = {
      {"kernel EMA 5", ComputeEma(close_, 5), LoadFixture("ema_5")},
      {"kernel EMA 12", ComputeEma(close_, 12), ema12},
      {"kernel EMA 26", ComputeEma(close_, 26), ema26},
      {"script EMA 5", script::EMA(close_, 5).value(), LoadFixture("ema_5")},
      {"script EMA 26", script::EMA(close_, 26).value(), ema26},
      {"kernel MACD DIF", kernel_macd.k, dif},
      {"kernel MACD DEA", kernel_macd.d, LoadFixture("macd_dea_kernel")},
      {"script MACD DIF", script_macd->dif, dif, 1},
      {"script MACD DEA", script_macd->dea, LoadFixture("macd_dea_script"), 9},
      {"script MA 5", script::MA(close_, 5).value(), LoadFixture("ma_5"), 4},
      {"script MA 20", script::MA(close_, 20).value(), LoadFixture("ma_20"), 19},
      {"BOLL middle", boll->middle, LoadFixture("ma_20"), 19},
      {"BOLL deviation", boll_sd, LoadFixture("std_20"), 19},
  };
  for (const auto& row : rows) ExpectAgreement(row);
}

TEST_F(ReferenceTest, RollingExtremesMatchPandas) {
  const auto max9 = LoadFixture("max_9");
  const auto min9 = LoadFixture("min_9");
  // Kernel and script share one fixture. The kernel shortens its windows at the start and must
  // agree from bar 0; the script versions are compared from index 8, the first full window of
  // nine.
  const std::vector<ReferenceCase> rows = {
      {"RollingHighest 9", RollingHighest(high_, 9), max9},
      {"RollingLowest 9", RollingLowest(low_, 9), min9},
      {"HHV 9", script::HHV(high_, 9).value(), max9, 8},
      {"LLV 9", script::LLV(low_, 9).value(), min9, 8},
  };
  for (const auto& row : rows) ExpectAgreement(row);
}

TEST_F(ReferenceTest, OscillatorsMatchPublishedFormulas) {
  // The first index follows from what each formula needs: RSI 6 takes six price changes and so
  // starts at index 6, MTM 10 looks back ten bars, and CCI 14 has its first full window at index
  // 13.
  const std::vector<ReferenceCase> rows = {
      {"RSI 6", script::RSI(close_, 6).value(), LoadFixture("rsi_6"), 6},
      {"RSI 14", script::RSI(close_, 14).value(), LoadFixture("rsi_14"), 14},
      {"CCI 14", script::CCI(high_, low_, close_, 14).value(), LoadFixture("cci_14"), 13},
      // LWR is Williams %R without the sign.
      {"LWR 14", script::LWR(high_, low_, close_, 14).value(), Negated(LoadFixture("willr_14")), 13},
      {"MTM 10", script::MTM(close_, 10).value(), LoadFixture("mom_10"), 10},
      // Seeds differ (bars 0..13 vs 1..13); Wilder smoothing forgets them within about 350 bars.
      {"ADX 14 after warm-up", script::ADX(high_, low_, close_, 14).value(), LoadFixture("adx_14"), 400},
  };
  for (const auto& row : rows) ExpectAgreement(row);
}

TEST_F(ReferenceTest, AdxIsCloseDuringWarmUpAndNaNBeforeIt) {
  const auto adx = script::ADX(high_, low_, close_, 14).value();
  const auto reference = LoadFixture("adx_14");
  // ADX smooths twice over 14 bars, so its first value falls at 2 × 14 - 1 = 27 and indexes 0 to
  // 26 must be NaN.
  for (std::size_t idx = 0; idx < 27; ++idx) EXPECT_TRUE(std::isnan(adx[idx])) << idx;
  // Same maths, other seed: within two points from the first value on.
  for (std::size_t idx = 27; idx < 400; ++idx) EXPECT_NEAR(adx[idx], reference[idx], 2.0) << idx;
}

}  // namespace
}  // namespace quorvel::indicators
