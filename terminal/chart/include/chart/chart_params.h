#pragma once
// The chart's three parameter sets: moving averages and bands (settings key
// 35), sub-pane periods (key 36) and the formula overlay's named values.
// Plain values; every parse writes its target only when it succeeds.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvel::chart {

struct MaLine {
  int32_t period = 0;
  bool visible = true;

  bool operator==(const MaLine&) const = default;
};

struct ChartMaParams {
  ChartMaParams();
  std::array<MaLine, 4> maLines;   // MA overlay: 5, 10, 20, 60
  std::array<MaLine, 6> ma2Lines;  // MA2 overlay: 5, 10, 20, 60, 120, 240
  std::array<MaLine, 6> emaLines;  // EMA overlay: 12, 24, 36, 60, 144, 240
  int32_t bollPeriod = 20;
  double bollWidth = 2.0;  // band width in standard deviations
  bool bollUpperVisible = true;
  bool bollMidVisible = true;
  bool bollLowerVisible = true;

  bool operator==(const ChartMaParams&) const = default;
};

struct ChartSubIndicatorParams {
  ChartSubIndicatorParams() = default;
  int32_t macdShort = 12;
  int32_t macdLong = 26;
  int32_t macdSignal = 9;
  int32_t rsiPeriod = 14;
  int32_t kdjN = 9;
  int32_t kdjM1 = 3;
  int32_t kdjM2 = 3;
  int32_t wrPeriod = 14;
  int32_t cciPeriod = 14;
  int32_t atrPeriod = 14;
  int32_t adxPeriod = 14;
  int32_t skdjN = 9;
  int32_t skdjM1 = 3;
  int32_t skdjM2 = 3;
  int32_t skdjSlow = 3;
  int32_t obvMa = 20;
  int32_t hmmStates = 3;
  int32_t hmmWindow = 250;
  int32_t hmmIterations = 15;

  // Validates a copy and writes it under key 36; the record stays as it is.
  void Save() const;

  bool operator==(const ChartSubIndicatorParams&) const = default;
};

struct FormulaParam {
  std::string name;  // UTF-8
  double value = 0;
};

struct IndicatorFormulaParams {
  int32_t shortLen = 12;
  int32_t longLen = 26;
  int32_t midLen = 9;
  int32_t rsiN = 14;
  int32_t kdjN = 9;
  int32_t kdjM1 = 3;
  int32_t kdjM2 = 3;
  std::vector<FormulaParam> customParams;  // order kept, names may repeat
};

bool ParseChartMaParams(const std::string& text, ChartMaParams* out);
std::string FormatChartMaParams(const ChartMaParams& params);
ChartMaParams LoadChartMaParams();
void SaveChartMaParams(const ChartMaParams& params);

bool ParseChartSubIndicatorParams(const std::string& text, ChartSubIndicatorParams* out);
std::string FormatChartSubIndicatorParams(const ChartSubIndicatorParams& params);
void ValidateSubIndicatorParams(ChartSubIndicatorParams* params);
ChartSubIndicatorParams LoadChartSubIndicatorParams();

bool ParseIndicatorFormulaParams(const std::string& text, IndicatorFormulaParams* out);
std::string FormatIndicatorFormulaParams(const IndicatorFormulaParams& params);
// "%g": six significant digits, no trailing zeros.
std::string FormatFormulaValue(double value);

}  // namespace quorvel::chart
