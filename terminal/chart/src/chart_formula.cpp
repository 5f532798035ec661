// The formula overlay: a formula file compiled behind the parameter prelude,
// evaluated over the chart's bars, drawn in its own pane or on the main pane.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "chart_paint_support.h"
#include "formula/formula_input.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/win_messages.h"

namespace quorvel::chart {

using zov::canvas::Canvas;
using zov::canvas::PointF;

namespace {
// 1 << 20 is 1,048,576 bytes. A file of exactly that size is accepted, as the check uses
// greater-than.
constexpr std::uintmax_t kMaxFormulaBytes = 1 << 20;

// The empty test must precede name[0]. The casts to unsigned char are needed because the ctype
// functions are undefined for negative char values, which non-ASCII bytes can produce.
bool IsIdentifier(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; });
}
}  // namespace

// Turns the parameters into assignments placed ahead of the formula text. The three lengths are
// given under two names each: a shortLen of 12 yields both SHORT_LEN:=12; and SHORT:=12;.
std::string BuildMaiParamPrelude(const IndicatorFormulaParams& p) {
  std::string out = fmt::format(
      "SHORT_LEN:={};LONG_LEN:={};MID_LEN:={};SHORT:={};LONG:={};MID:={};RSI_N:={};KDJ_N:={};KDJ_M1:={};KDJ_"
      "M2:={};",
      p.shortLen, p.longLen, p.midLen, p.shortLen, p.longLen, p.midLen, p.rsiN, p.kdjN, p.kdjM1, p.kdjM2);
  for (const auto& param : p.customParams) {
    std::string name = param.name;
    for (char& ch : name) {
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    }
    // Names are upper-cased first, so fast_n becomes FAST_N. One that is not an identifier, such
    // as 2x, is dropped silently, because pasting it in would break the source for the whole
    // formula.
    if (IsIdentifier(name)) out += name + ":=" + FormatFormulaValue(param.value) + ";";
  }
  return out;
}

void CKLineCharts::LoadMaiFormulaFile() {
  zov::uikit::HWND owner = GetManager() != nullptr ? GetManager()->GetPaintWindow() : nullptr;
  zov::uikit::FileDialogOptions options;
  options.filters = {{"Mai formula", "*.mac;*.txt"}, {"All", "*.*"}};
  const auto path = zov::uikit::FileDialogService().OpenFile(owner, options);
  // Cancelling the dialog leaves the current formula untouched.
  if (!path) return;
  std::ifstream file(*path, std::ios::binary);
  if (!file) {
    spdlog::warn("[MaiFormula] open file failed");
    return;
  }
  file.seekg(0, std::ios::end);
  // tellg gives -1 on failure. Raising that to 0 before the unsigned cast keeps it from turning
  // into a huge size.
  const auto size = static_cast<std::uintmax_t>(std::max<std::streamoff>(0, file.tellg()));
  if (size > kMaxFormulaBytes) {
    spdlog::warn("[MaiFormula] file too large: {} bytes", size);
    zov::uikit::UiMessageBox(owner, fmt::format("公式文件过大（{} 字节，上限 1 MiB）", size), "Mai formula",
                             zov::uikit::MB_ICONWARNING);
    return;
  }
  // Measuring the size left the position at the end, so without this the read would return
  // nothing.
  file.seekg(0);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  CompileMaiFormula(bytes.str());
  // Compiling clears the error on success, so any text here comes from the compile just made.
  if (!m_maiError.empty())
    zov::uikit::UiMessageBox(owner, m_maiError, "Mai formula", zov::uikit::MB_ICONWARNING);
}

// Empty text switches the overlay off without an error, a failed compile switches it off and keeps
// the message, and a good one switches it on. The text is stored in all three cases. Layout,
// evaluation and repaint come after, since they depend on the new state.
void CKLineCharts::CompileMaiFormula(const std::string& text) {
  if (!m_formulaProgram) m_formulaProgram = formula_engine::CreateFormulaProgram();
  m_maiFormulaText = text;
  if (text.empty()) {
    m_maiActive = false;
    m_maiError.clear();
    m_maiOverlay = formula_engine::FormulaOutput{};
  } else {
    // Parameter values are written into the source as text, so a changed parameter takes effect
    // after the next compile. The newline starts the formula on a line of its own.
    const std::string source = BuildMaiParamPrelude(m_formulaParams) + "\n" + text;
    std::string error;
    if (formula_engine::CompileFormula(m_formulaProgram.get(), source, &error)) {
      m_maiError.clear();
      m_maiActive = true;
      formula_engine::SetFormulaName(m_formulaProgram.get(), "mai");
    } else {
      m_maiError = error;
      m_maiActive = false;
      // Drops the previous formula's output so that its lines do not linger.
      m_maiOverlay = formula_engine::FormulaOutput{};
      spdlog::warn("[MaiFormula] compile failed: {}", error);
    }
  }
  LayoutSubPanes();
  ReevaluateMaiFormula();
  Invalidate();
}

// Does nothing without a program, an active formula or bars; the last output then stays as it was.
void CKLineCharts::ReevaluateMaiFormula() {
  if (!m_formulaProgram || !m_maiActive || m_bars.empty()) return;
  // Kept between ticks: the bar series are rewritten in place, not allocated
  // anew; no variable outlives the evaluation that made it.
  m_maiInput.variables.clear();
  formula_engine::BuildFormulaBarSeries(m_bars, m_periodIndex, &m_maiInput);
  formula_engine::EvaluateFormula(m_formulaProgram.get(), m_maiInput, m_maiOverlay);
}

// Index of the first formula pane that also has a rectangle, or -1. Callers index m_subPaneRects
// with it, hence the check on both sizes.
int CKLineCharts::FindMaiPaneIndex() const {
  for (size_t i = 0; i < m_subPaneList.size() && i < m_subPaneRects.size(); ++i) {
    if (m_subPaneList[i] == kSubFormula) return int(i);
  }
  return -1;
}

namespace {

// With no formula pane, every line belongs to the main pane. With one, a line stays in it unless
// its style names subgraph 0. The two painters test this in opposite senses, so a line is not
// drawn in both.
bool InFormulaPane(const formula_engine::OutputStyle* style, int pane) {
  if (pane < 0) return false;
  if (style != nullptr && style->has_subgraph && style->subgraph == 0) return false;
  return true;
}

uint32_t LineColorOf(const formula_engine::OutputStyle* style, size_t n) {
  if (style != nullptr && style->has_color) return style->color;
  const auto& p = Palette();
  const uint32_t colors[6] = {p.indicatorLine1, p.indicatorLine2, p.indicatorLine3,
                              p.indicatorLine4, p.indicatorLine5, p.indicatorLine6};
  // Colours repeat after six lines: n = 6 takes the first again.
  return colors[n % 6];
}

}  // namespace

void CKLineCharts::PaintMaiPane(Canvas& canvas) {
  const int pane = FindMaiPaneIndex();
  if (!m_maiActive || pane < 0) return;
  const auto& r = m_subPaneRects[pane];
  // Scale over the visible values of the pane's lines.
  double lo = INFINITY, hi = -INFINITY;
  for (const auto& [name, series] : m_maiOverlay.lines) {
    auto it = m_maiOverlay.styles.find(name);
    if (!InFormulaPane(it == m_maiOverlay.styles.end() ? nullptr : &it->second, pane)) continue;
    for (int i = m_firstVisible; i <= m_lastVisible && i < int(series.size()); ++i) {
      // NaN and infinities are skipped; a single infinity would otherwise ruin the scale.
      if (std::isfinite(series[i])) lo = std::min(lo, series[i]), hi = std::max(hi, series[i]);
    }
  }
  // With no finite value, lo is still +infinity and hi -infinity, so the test fails and 0 to 1 is
  // used. A flat line at 5 is widened to 5 to 6, which keeps unit above zero.
  if (!(hi >= lo)) lo = 0, hi = 1;
  if (hi - lo < 1e-12) hi = lo + 1;
  m_maiMin = lo;
  m_maiMax = hi;
  // Value per pixel: a range of 0 to 50 over 100 pixels gives 0.5, so a value of 20 lands 40
  // pixels above the pane's bottom. The max avoids dividing by a zero height.
  const double unit = (hi - lo) / std::max(1, r.h);
  const auto& p = m_formulaParams;
  float x = float(r.x + 5);
  const float base = float(r.y + 14);
  // x moves on by what each text call returns, so the title and the readouts follow one another on
  // one baseline.
  x += DrawChartText(canvas, fmt::format("MAI({},{},{})  ", p.shortLen, p.longLen, p.midLen), x, base, 11,
                     0xFFC0C0C0);
  size_t n = 0;
  for (const auto& [name, series] : m_maiOverlay.lines) {
    auto it = m_maiOverlay.styles.find(name);
    const auto* style = it == m_maiOverlay.styles.end() ? nullptr : &it->second;
    if (!InFormulaPane(style, pane) || (style != nullptr && style->no_draw)) continue;
    // n advances for drawn lines alone, so a hidden or main-pane line uses up no palette colour.
    const uint32_t color = LineColorOf(style, n++);
    std::vector<PointF> points;
    for (int i = m_firstVisible; i <= m_lastVisible && i < int(series.size()); ++i) {
      if (!std::isfinite(series[i])) continue;
      points.push_back({float(int(m_slotWidth * (i - m_firstVisible) + r.x)),
                        float(r.y + r.h - int((series[i] - lo) / unit))});
    }
    DrawChartPolyline(canvas, points, color, style != nullptr ? style->line_width : 1.0f,
                      style != nullptr && style->dotted);
    // The readout shows the value at the last visible bar, or "--" if the series is too short or
    // the value is not finite there.
    const int L = m_lastVisible;
    const std::string value = L >= 0 && L < int(series.size()) && std::isfinite(series[L])
                                  ? fmt::format("{:.2f}", series[L])
                                  : "--";
    x += DrawChartText(canvas, fmt::format("{}:{}  ", name, value), x, base, 11, color);
  }
}

// Draws the lines the formula pane does not take, which is all drawable ones when there is no such
// pane.
void CKLineCharts::PaintMaiMainOverlay(Canvas& canvas) {
  if (!m_maiActive) return;
  const int pane = FindMaiPaneIndex();
  size_t n = 0;
  for (const auto& [name, series] : m_maiOverlay.lines) {
    auto it = m_maiOverlay.styles.find(name);
    const auto* style = it == m_maiOverlay.styles.end() ? nullptr : &it->second;
    if (InFormulaPane(style, pane) || (style != nullptr && style->no_draw)) continue;
    auto keep = [&](double v) { return LineDraws(*this, LineValues::kFormula, v); };
    const uint32_t color = LineColorOf(style, n++);
    // A dotted line implies a style, so line_width is read below without a null test. The solid
    // branch may have no style and falls back to a width of 1.
    if (style != nullptr && style->dotted) {
      std::vector<int> bars;
      const auto points = LinePoints(*this, series, keep, false, &bars);
      DrawPaneDashedLine(canvas, points, bars, [&] { return LinePoints(*this, series, keep, true); }, color,
                         style->line_width, {2, 3});
    } else {
      DrawChartPolyline(canvas, LinePoints(*this, series, keep), color,
                        style != nullptr ? style->line_width : 1.0f, false);
    }
  }
}

}  // namespace quorvel::chart
