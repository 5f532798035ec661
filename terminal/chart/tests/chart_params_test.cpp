// Parameter sets: default texts, parsing, validation, the settings store.
#include "chart/chart_params.h"

#include <gtest/gtest.h>

#include "app/setting_keys.h"
#include "chart_test_support.h"

namespace quorvel::chart {
namespace {

// Four groups split by "!": two sets of MA lines, the EMA lines, then the Boll settings. In the
// first three groups the numbers run in pairs of period and visible flag, so "5,1" is a shown line
// of period 5.
constexpr const char* kDefaultMaText =
    "5,1,10,1,20,1,60,1!5,1,10,1,20,1,60,1,120,1,240,1!12,1,24,1,36,1,60,1,144,1,240,1!20,200,1,1,1";
// One flat list of 19 numbers with no groups, so a value is known only by its position. The last
// three are the hmm values.
constexpr const char* kDefaultSubText = "12,26,9,14,9,3,3,14,14,14,14,9,3,3,3,20,3,250,15";

TEST(ChartParamsTest, SavedDefaultsReadTheDefaultTexts) {
  // Save and load calls take no store argument, so this object has to be alive before the first of
  // them and until the last read.
  testing::ScopedSettingsStore settings;
  SaveChartMaParams(ChartMaParams());
  ChartSubIndicatorParams().Save();
  EXPECT_EQ(settings.store().GetValue(quorvel::app::kSettingChartMaParams), kDefaultMaText);
  EXPECT_EQ(settings.store().GetValue(quorvel::app::kSettingChartSubIndicatorParams), kDefaultSubText);
}

TEST(ChartParamsTest, MaTextsOverlayTheDefaults) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
    int ma1_period;
    bool ma1_visible;
    int ma2_1_period;
    int ema6_period;
    // The text holds the width in hundredths: 200 reads as 2.0, 5 would be 0.05 and is raised to
    // 0.1, and 2000 would be 20 and is lowered to 10.
    double boll_width;
  };
  const Case cases[] = {
      {"empty", "", true, 5, true, 5, 240, 2.0},
      {"first line only", "7,0", true, 7, false, 5, 240, 2.0},
      {"MA2 group only", "!3,1", true, 5, true, 3, 240, 2.0},
      {"period 0 keeps default, 12000 caps", "0,1!12000,1", true, 5, true, 9999, 240, 2.0},
      {"narrow band", "!!!20,5", true, 5, true, 5, 240, 0.1},
      {"wide band", "!!!20,2000", true, 5, true, 5, 240, 10.0},
      {"ema line 6", "!!0,1,0,1,0,1,0,1,0,1,33,0", true, 5, true, 5, 33, 2.0},
      {"bad token rejects all", "5,x,10,1", false, 0, false, 0, 0, 0},
      {"empty token rejects all", "5,,10,1", false, 0, false, 0, 0, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ChartMaParams params;
    params.maLines[0] = {42, false};  // shows that a failed parse leaves the target alone
    const bool ok = ParseChartMaParams(row.text, &params);
    ASSERT_EQ(ok, row.ok);
    if (!ok) {
      EXPECT_EQ(params.maLines[0].period, 42);
      continue;
    }
    // The 42 set above must be gone even for the empty text: a successful parse starts from the
    // defaults, not from what the target held.
    EXPECT_EQ(params.maLines[0].period, row.ma1_period);
    EXPECT_EQ(params.maLines[0].visible, row.ma1_visible);
    EXPECT_EQ(params.ma2Lines[0].period, row.ma2_1_period);
    EXPECT_EQ(params.emaLines[5].period, row.ema6_period);
    EXPECT_DOUBLE_EQ(params.bollWidth, row.boll_width);
  }
  EXPECT_FALSE(ParseChartMaParams("1,1", nullptr));
}

TEST(ChartParamsTest, MalformedStoredTextsLoadTheDefaults) {
  testing::ScopedSettingsStore settings;
  settings.store().SetValue(quorvel::app::kSettingChartMaParams, "5,x,10,1", "chart_ma_params");
  settings.store().SetValue(quorvel::app::kSettingChartSubIndicatorParams, "1,2,x",
                            "chart_sub_indicator_params");
  // One bad token discards the whole text, so the readable 1 and 2 of the second text don't
  // survive either.
  const ChartMaParams ma = LoadChartMaParams();
  EXPECT_EQ(FormatChartMaParams(ma), kDefaultMaText);
  EXPECT_TRUE(ma.maLines[0].visible);
  EXPECT_EQ(FormatChartSubIndicatorParams(LoadChartSubIndicatorParams()), kDefaultSubText);
}

TEST(ChartParamsTest, SubIndicatorTextsAreValidated) {
  struct Case {
    const char* name;
    const char* text;
    const char* expected;
  };
  // A period of 0 falls back to its default, while the hmm values clamp at both ends: 2 to 3, 50
  // to 2000 and 1 to 50. A short period equal to or above the long one puts the pair back to 12
  // and 26.
  const Case cases[] = {
      {"short not below long", "10,10,9", kDefaultSubText},
      {"short above long", "30,26", kDefaultSubText},
      {"periods out of range", "12,26,9,0,10000", "12,26,9,14,9999,3,3,14,14,14,14,9,3,3,3,20,3,250,15"},
      {"hmm clamps", "12,26,9,14,9,3,3,14,14,14,14,9,3,3,3,20,4,20,0",
       "12,26,9,14,9,3,3,14,14,14,14,9,3,3,3,20,3,50,1"},
      {"hmm upper clamps", "12,26,9,14,9,3,3,14,14,14,14,9,3,3,3,20,1,5000,60",
       "12,26,9,14,9,3,3,14,14,14,14,9,3,3,3,20,2,2000,50"},
      {"extra numbers ignored", "12,26,9,14,9,3,3,14,14,14,14,9,3,3,3,20,3,250,15,7,8", kDefaultSubText},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ChartSubIndicatorParams params;
    // Out-of-range or conflicting numbers are corrected and still count as success.
    ASSERT_TRUE(ParseChartSubIndicatorParams(row.text, &params));
    EXPECT_EQ(FormatChartSubIndicatorParams(params), row.expected);
  }
  testing::ScopedSettingsStore settings;
  settings.store().SetValue(quorvel::app::kSettingChartSubIndicatorParams, "10,10,9",
                            "chart_sub_indicator_params");
  // The text is stored before the chart is built because no load call follows the constructor.
  CKLineCharts chart;
  EXPECT_EQ(chart.m_subParams.macdShort, 12);
  EXPECT_EQ(chart.m_subParams.macdLong, 26);
  EXPECT_EQ(chart.m_subParams.macdSignal, 9);
}

TEST(ChartParamsTest, FormulaParameterTexts) {
  IndicatorFormulaParams params;
  // Nothing before the "!" leaves the seven lengths at their defaults. Custom entries are judged
  // singly: a name starting with a digit, a missing "=", an empty name and a non-numeric value
  // each drop just that entry, and the kept name is upper-cased.
  ASSERT_TRUE(ParseIndicatorFormulaParams("!alpha=1.5;9x=2;beta;=4;gamma=abc", &params));
  ASSERT_EQ(params.customParams.size(), 1u);
  EXPECT_EQ(params.customParams[0].name, "ALPHA");
  EXPECT_DOUBLE_EQ(params.customParams[0].value, 1.5);
  EXPECT_EQ(FormatIndicatorFormulaParams(params), "12,26,9,14,9,3,3!ALPHA=1.5");

  // Reusing params shows that ALPHA from the previous parse is cleared when the new text has no
  // custom part.
  ASSERT_TRUE(ParseIndicatorFormulaParams("10,20", &params));
  EXPECT_EQ(params.shortLen, 10);
  EXPECT_EQ(params.longLen, 20);
  EXPECT_EQ(params.midLen, 9);
  EXPECT_TRUE(params.customParams.empty());

  IndicatorFormulaParams untouched;
  untouched.shortLen = 77;
  EXPECT_FALSE(ParseIndicatorFormulaParams("12,,9", &untouched));
  EXPECT_EQ(untouched.shortLen, 77);

  IndicatorFormulaParams spaced;
  // Names set directly bypass the parser, so the formatter filters and upper-cases them itself;
  // with no custom entry it writes no "!".
  spaced.customParams.push_back({"my param", 2});
  spaced.customParams.push_back({"ok", 3});
  EXPECT_EQ(FormatIndicatorFormulaParams(spaced), "12,26,9,14,9,3,3!OK=3");
  EXPECT_EQ(FormatIndicatorFormulaParams(IndicatorFormulaParams()), "12,26,9,14,9,3,3");
}

TEST(ChartParamsTest, FormulaValuesPrintLikeAStream) {
  struct Case {
    double value;
    const char* text;
  };
  // Six significant digits, as a default stream prints: 1234567 loses its last digit to rounding
  // and turns to exponent form.
  const Case cases[] = {
      {1.5, "1.5"}, {0.1, "0.1"}, {1234567, "1.23457e+06"}, {0.0000001, "1e-07"}, {20, "20"}};
  for (const auto& row : cases) EXPECT_EQ(FormatFormulaValue(row.value), row.text) << row.value;
}

}  // namespace
}  // namespace quorvel::chart
