/*
 * Paints a coloured stripe down the left edge of a marked strategy row, and lets the row and the
 * run-mode badge be found by class and interface name, passing unknown names to their base
 * classes.
 */
#include "mainframe/frame/strategy_list_rows.h"

#include "zov/canvas/canvas.h"

namespace quorvel::mainframe {

namespace {
constexpr zov::canvas::Color kRunningMarkColor = 0xFFFF5A5A;
constexpr float kRunningMarkWidth = 3;
}  // namespace

std::string_view CStrategyListRowUI::GetClass() const {
  return "StrategyListRowUI";
}

void* CStrategyListRowUI::GetInterface(std::string_view name) {
  if (name == "StrategyListRow") return this;
  return CListHBoxElementUI::GetInterface(name);
}

// An unchanged mark returns early and causes no repaint.
void CStrategyListRowUI::SetRunningMark(bool on) {
  if (running_mark_ == on) return;
  running_mark_ = on;
  Invalidate();
}

// The base paints first so the stripe lies on top. A row whose left edge is 10 gets it from 10 to
// 13, over its full height.
void CStrategyListRowUI::DoPaint(zov::canvas::Canvas& canvas, const zov::uikit::RECT& paint_rect) {
  CListHBoxElementUI::DoPaint(canvas, paint_rect);
  if (!running_mark_) return;
  const zov::uikit::RECT& rc = GetPos();
  zov::canvas::RectF mark{static_cast<float>(rc.left), static_cast<float>(rc.top),
                          static_cast<float>(rc.left) + kRunningMarkWidth, static_cast<float>(rc.bottom)};
  canvas.DrawRect(mark, zov::canvas::Paint::Fill(kRunningMarkColor, false));
}

std::string_view CRunModeBadgeUI::GetClass() const {
  return "RunModeBadgeUI";
}

void* CRunModeBadgeUI::GetInterface(std::string_view name) {
  if (name == "RunModeBadge") return this;
  return CLabelUI::GetInterface(name);
}

}  // namespace quorvel::mainframe
