/*
 * Writes figures and states onto list controls in the colours of the current theme. The setters
 * accept a null control and do nothing with it, and the two numeric ones show "--" in the neutral
 * colour for a value that is not finite.
 */
#include "mainframe/results/result_labels.h"

#include <fmt/format.h>

#include <cmath>

#include "app/theme_palette.h"
#include "mainframe/frame/strategy_list_rows.h"
#include "net/user_context.h"
#include "zov/uikit/label_ui.h"

namespace quorvel::mainframe {

using quorvel::net::kRunLiveTrading;

namespace {

zov::uikit::ARGB SignColor(double value) {
  const auto& palette = quorvel::app::CurrentThemePalette();
  return value > 1e-6 ? palette.riseText : value < -1e-6 ? palette.fallText : palette.text;
}

// A control that is not a label keeps its colour; the callers still set its text.
void SetColor(zov::uikit::CControlUI* control, zov::uikit::ARGB color) {
  if (auto* label = dynamic_cast<zov::uikit::CLabelUI*>(control)) label->SetTextColor(color);
}

}  // namespace

void SetChangePercentLabel(zov::uikit::CControlUI* label, double base, double value) {
  if (label == nullptr) return;
  // Without a positive base there is no percentage, and NAN leads into the "--" branch below. A
  // base of 200 and a value of 210 give "+5.00%".
  const double change = base > 1e-8 ? (value - base) / base * 100 : NAN;
  if (!std::isfinite(change)) {
    label->SetText("--");
    SetColor(label, quorvel::app::CurrentThemePalette().text);
    return;
  }
  label->SetText(fmt::format("{:+.2f}%", change));
  SetColor(label, SignColor(change));
}

void SetSignedValueLabel(zov::uikit::CControlUI* label, double value) {
  if (label == nullptr) return;
  if (!std::isfinite(value)) {
    label->SetText("--");
    SetColor(label, quorvel::app::CurrentThemePalette().text);
    return;
  }
  label->SetText(fmt::format("{:0.2f}", value));
  SetColor(label, SignColor(value));
}

void SetLabelTextAndColor(zov::uikit::CControlUI* label, const std::string& text, zov::uikit::ARGB color) {
  if (label == nullptr) return;
  label->SetText(text);
  // Colour 0 stands for the theme's text colour, so it cannot be requested as a colour itself.
  SetColor(label, color != 0 ? color : quorvel::app::CurrentThemePalette().text);
}

void SetStrategyRowRunning(zov::uikit::CControlUI* row, bool running, int32_t run_type, bool suppress) {
  if (row == nullptr) return;
  // Live strategies get no mark even while running.
  const bool mark = running && !suppress && run_type != kRunLiveTrading;
  if (auto* strategy_row = dynamic_cast<CStrategyListRowUI*>(row)) {
    // An unchanged mark returns early and saves a repaint.
    if (strategy_row->HasRunningMark() == mark) return;
    strategy_row->SetRunningMark(mark);
    strategy_row->Invalidate();
    return;
  }
  row->SetBkColor(0);
  row->Invalidate();
}

}  // namespace quorvel::mainframe
