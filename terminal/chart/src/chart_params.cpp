/*
 * Turns three sets of chart settings into compact text and back: moving-average lines,
 * sub-indicator fields and formula parameters. Commas separate numbers, '!' separates groups and
 * ';' separates named formula values. Each parser fills a local object that starts at the defaults
 * and copies it to the caller only at the end, so a failed parse leaves the caller's object as it
 * was. The load and save functions pass the first two texts through the shared settings store.
 * Token order is the stored format, so the field tables and the formatters must change together.
 */
#include "chart/chart_params.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/setting_keys.h"
#include "zov/settings/local_data_processor.h"

namespace quorvel::chart {
namespace {

constexpr int32_t kMaxPeriod = 9999;
constexpr std::array<int32_t, 4> kMaDefaults = {5, 10, 20, 60};
constexpr std::array<int32_t, 6> kMa2Defaults = {5, 10, 20, 60, 120, 240};
constexpr std::array<int32_t, 6> kEmaDefaults = {12, 24, 36, 60, 144, 240};

// One token read like std::stol into a 32-bit value; nullopt without a digit
// or out of range.
std::optional<int32_t> ReadIntToken(std::string_view token) {
  // strtoll needs a terminated string, which a view into a longer text does not give.
  std::string text(token);
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good token.
  errno = 0;
  const long long value = std::strtoll(begin, &end, 10);
  // Text after the digits is ignored, so "12abc" reads as 12.
  if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// Splits at commas; a trailing comma adds no empty token. nullopt on a bad token.
std::optional<std::vector<int32_t>> ReadIntList(std::string_view text) {
  std::vector<int32_t> values;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    auto value = ReadIntToken(text.substr(pos, comma - pos));
    // An empty token between commas has no digit, so "5,,10" fails as a whole, while an empty text
    // gives an empty list.
    if (!value) return std::nullopt;
    values.push_back(*value);
    pos = comma + 1;
  }
  return values;
}

// Too small takes the line's default, too large takes the cap: 0 gives the fallback, 12000 gives
// 9999.
int32_t ClampLinePeriod(int32_t value, int32_t fallback) {
  if (value < 1) return fallback;
  return std::min(value, kMaxPeriod);
}

template <size_t N>
void ApplyLines(const std::vector<int32_t>& tokens, std::array<MaLine, N>& lines,
                const std::array<int32_t, N>& defaults) {
  for (size_t idx = 0; idx < tokens.size() && idx < 2 * N; ++idx) {
    const size_t line = idx / 2;
    if (idx % 2 == 0) {
      lines[line].period = ClampLinePeriod(tokens[idx], defaults[line]);
    } else {
      lines[line].visible = tokens[idx] != 0;
    }
  }
}

template <size_t N>
void AppendLines(std::string& out, const std::array<MaLine, N>& lines) {
  for (size_t idx = 0; idx < N; ++idx) {
    if (idx > 0) out += ',';
    out += std::to_string(lines[idx].period);
    out += lines[idx].visible ? ",1" : ",0";
  }
}

// Capitalised a-z; empty when the result is no identifier.
std::string FormulaParamName(std::string_view raw) {
  std::string name(raw);
  for (char& ch : name) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  if (name.empty()) return {};
  // The character functions are undefined for negative values, which a plain char may hold for
  // non-ASCII bytes.
  const auto first = static_cast<unsigned char>(name[0]);
  if (!std::isalpha(first) && name[0] != '_') return {};
  for (char ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return {};
  }
  return name;
}

// The index is both the token's position in the saved text and the field's place here, so
// reordering the table would load saved values into the wrong fields. The caller keeps idx below
// kSubFieldCount.
int32_t* SubField(ChartSubIndicatorParams& p, size_t idx) {
  int32_t* fields[] = {&p.macdShort, &p.macdLong,  &p.macdSignal, &p.rsiPeriod,    &p.kdjN,
                       &p.kdjM1,     &p.kdjM2,     &p.wrPeriod,   &p.cciPeriod,    &p.atrPeriod,
                       &p.adxPeriod, &p.skdjN,     &p.skdjM1,     &p.skdjM2,       &p.skdjSlow,
                       &p.obvMa,     &p.hmmStates, &p.hmmWindow,  &p.hmmIterations};
  return fields[idx];
}
constexpr size_t kSubFieldCount = 19;
// The leading fields that share one period rule in ValidateSubIndicatorParams; the hmm fields
// after them have ranges of their own.
constexpr size_t kSubPeriodCount = 16;

int32_t* FormulaField(IndicatorFormulaParams& p, size_t idx) {
  int32_t* fields[] = {&p.shortLen, &p.longLen, &p.midLen, &p.rsiN, &p.kdjN, &p.kdjM1, &p.kdjM2};
  return fields[idx];
}

}  // namespace

ChartMaParams::ChartMaParams() {
  for (size_t idx = 0; idx < maLines.size(); ++idx) maLines[idx] = {kMaDefaults[idx], true};
  for (size_t idx = 0; idx < ma2Lines.size(); ++idx) ma2Lines[idx] = {kMa2Defaults[idx], true};
  for (size_t idx = 0; idx < emaLines.size(); ++idx) emaLines[idx] = {kEmaDefaults[idx], true};
}

bool ParseChartMaParams(const std::string& text, ChartMaParams* out) {
  if (out == nullptr) return false;
  if (text.empty()) {
    *out = ChartMaParams();
    return true;
  }
  ChartMaParams work;
  std::vector<std::string_view> groups;
  std::string_view rest(text);
  // At most three cuts give four groups; a further '!' stays inside the last one.
  for (int cut = 0; cut < 3; ++cut) {
    const size_t bang = rest.find('!');
    if (bang == std::string_view::npos) break;
    groups.push_back(rest.substr(0, bang));
    rest = rest.substr(bang + 1);
  }
  groups.push_back(rest);
  for (size_t group = 0; group < groups.size(); ++group) {
    // An empty group keeps its defaults, so "!!12,1" changes only the first EMA line.
    if (groups[group].empty()) continue;
    auto tokens = ReadIntList(groups[group]);
    if (!tokens) return false;
    switch (group) {
      case 0:
        ApplyLines(*tokens, work.maLines, kMaDefaults);
        break;
      case 1:
        ApplyLines(*tokens, work.ma2Lines, kMa2Defaults);
        break;
      case 2:
        ApplyLines(*tokens, work.emaLines, kEmaDefaults);
        break;
      default: {
        const auto& t = *tokens;
        if (t.size() > 0) work.bollPeriod = ClampLinePeriod(t[0], 20);
        // The width is stored in hundredths: 200 becomes 2.0, and 5 becomes 0.05, which is raised
        // to 0.1.
        if (t.size() > 1) work.bollWidth = std::clamp(t[1] / 100.0, 0.1, 10.0);
        if (t.size() > 2) work.bollUpperVisible = t[2] != 0;
        if (t.size() > 3) work.bollMidVisible = t[3] != 0;
        if (t.size() > 4) work.bollLowerVisible = t[4] != 0;
      }
    }
  }
  *out = work;
  return true;
}

std::string FormatChartMaParams(const ChartMaParams& params) {
  std::string out;
  AppendLines(out, params.maLines);
  out += '!';
  AppendLines(out, params.ma2Lines);
  out += '!';
  AppendLines(out, params.emaLines);
  out += '!';
  // The cast truncates, so 0.5 is added to round: 2.3 * 100 falls just under 230 in binary and
  // would otherwise be saved as 229.
  out += std::to_string(params.bollPeriod) + ',' +
         std::to_string(static_cast<int64_t>(params.bollWidth * 100 + 0.5)) +
         (params.bollUpperVisible ? ",1" : ",0") + (params.bollMidVisible ? ",1" : ",0") +
         (params.bollLowerVisible ? ",1" : ",0");
  return out;
}

ChartMaParams LoadChartMaParams() {
  ChartMaParams params;
  const std::string text =
      zov::settings::CLocalDataProcessor::Instance()->GetValue(quorvel::app::kSettingChartMaParams);
  // The result can be ignored, because a text that fails to parse leaves the defaults in params.
  if (!text.empty()) ParseChartMaParams(text, &params);
  return params;
}

void SaveChartMaParams(const ChartMaParams& params) {
  zov::settings::CLocalDataProcessor::Instance()->SetValue(quorvel::app::kSettingChartMaParams,
                                                           FormatChartMaParams(params), "chart_ma_params");
}

bool ParseChartSubIndicatorParams(const std::string& text, ChartSubIndicatorParams* out) {
  if (out == nullptr) return false;
  if (text.empty()) {
    *out = ChartSubIndicatorParams();
    return true;
  }
  auto tokens = ReadIntList(text);
  if (!tokens) return false;
  ChartSubIndicatorParams work;
  // A shorter list leaves the remaining fields at their defaults.
  for (size_t idx = 0; idx < tokens->size() && idx < kSubFieldCount; ++idx)
    *SubField(work, idx) = (*tokens)[idx];
  ValidateSubIndicatorParams(&work);
  *out = work;
  return true;
}

std::string FormatChartSubIndicatorParams(const ChartSubIndicatorParams& params) {
  std::string out;
  // SubField hands out mutable pointers, so the const argument is read through a copy.
  auto copy = params;
  for (size_t idx = 0; idx < kSubFieldCount; ++idx) {
    if (idx > 0) out += ',';
    out += std::to_string(*SubField(copy, idx));
  }
  return out;
}

void ValidateSubIndicatorParams(ChartSubIndicatorParams* params) {
  if (params == nullptr) return;
  const ChartSubIndicatorParams defaults;
  auto defaults_copy = defaults;
  for (size_t idx = 0; idx < kSubPeriodCount; ++idx) {
    int32_t& value = *SubField(*params, idx);
    if (value <= 0) value = *SubField(defaults_copy, idx);
    if (value >= 10000) value = kMaxPeriod;
  }
  // Must follow the loop, since capping can make the two equal: 10000 and 20000 both become 9999,
  // and the pair is then reset to 12 and 26.
  if (params->macdShort >= params->macdLong) {
    params->macdShort = 12;
    params->macdLong = 26;
  }
  // These move to the nearest bound instead of the default, so a window of 0 becomes 50.
  params->hmmStates = std::clamp(params->hmmStates, 2, 3);
  params->hmmWindow = std::clamp(params->hmmWindow, 50, 2000);
  params->hmmIterations = std::clamp(params->hmmIterations, 1, 50);
}

void ChartSubIndicatorParams::Save() const {
  // Saving is const: the stored text is validated, the object itself keeps its values.
  ChartSubIndicatorParams copy = *this;
  ValidateSubIndicatorParams(&copy);
  zov::settings::CLocalDataProcessor::Instance()->SetValue(quorvel::app::kSettingChartSubIndicatorParams,
                                                           FormatChartSubIndicatorParams(copy),
                                                           "chart_sub_indicator_params");
}

ChartSubIndicatorParams LoadChartSubIndicatorParams() {
  ChartSubIndicatorParams params;
  const std::string text =
      zov::settings::CLocalDataProcessor::Instance()->GetValue(quorvel::app::kSettingChartSubIndicatorParams);
  if (!text.empty()) ParseChartSubIndicatorParams(text, &params);
  return params;
}

bool ParseIndicatorFormulaParams(const std::string& text, IndicatorFormulaParams* out) {
  if (out == nullptr) return false;
  IndicatorFormulaParams work;
  const size_t bang = text.find('!');
  // Without a '!' the count is npos and the whole text is numbers; an empty text yields no tokens
  // and so the defaults.
  const std::string_view numbers = std::string_view(text).substr(0, bang);
  auto tokens = ReadIntList(numbers);
  if (!tokens) return false;
  for (size_t idx = 0; idx < tokens->size() && idx < 7; ++idx) *FormulaField(work, idx) = (*tokens)[idx];
  if (bang != std::string::npos) {
    std::string_view custom = std::string_view(text).substr(bang + 1);
    size_t pos = 0;
    // With pos equal to the size, the last pass sees an empty entry and skips it.
    while (pos <= custom.size()) {
      size_t semi = custom.find(';', pos);
      if (semi == std::string_view::npos) semi = custom.size();
      const std::string_view entry = custom.substr(pos, semi - pos);
      pos = semi + 1;
      const size_t eq = entry.find('=');
      // A malformed custom entry is dropped alone, unlike a bad number in the first part:
      // "n=3;=4;2x=1;k=5" keeps N=3 and K=5.
      if (entry.empty() || eq == std::string_view::npos || eq == 0) continue;
      std::string name = FormulaParamName(entry.substr(0, eq));
      if (name.empty()) continue;
      const std::string value_text(entry.substr(eq + 1));
      char* end = nullptr;
      const double value = std::strtod(value_text.c_str(), &end);
      if (end == value_text.c_str()) continue;
      // Repeated names are all kept, in text order.
      work.customParams.push_back({std::move(name), value});
    }
  }
  *out = std::move(work);
  return true;
}

std::string FormatIndicatorFormulaParams(const IndicatorFormulaParams& params) {
  auto copy = params;
  std::string out;
  for (size_t idx = 0; idx < 7; ++idx) {
    if (idx > 0) out += ',';
    out += std::to_string(*FormulaField(copy, idx));
  }
  std::string custom;
  for (const auto& entry : params.customParams) {
    const std::string name = FormulaParamName(entry.name);
    if (name.empty()) continue;
    if (!custom.empty()) custom += ';';
    custom += name + '=' + FormatFormulaValue(entry.value);
  }
  // The test is on the source list, so if every name was dropped the text ends in a bare '!',
  // which parses as no custom values.
  if (!params.customParams.empty()) out += '!' + custom;
  return out;
}

std::string FormatFormulaValue(double value) {
  char buffer[64];
  // %g keeps six significant digits: 1234567 is written as 1.23457e+06, a form strtod reads.
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace quorvel::chart
