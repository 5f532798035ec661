#pragma once
// The chart's input layer: each kind of event turned into commands on the
// chart (zoom, pan, splitter, information-box drag, cross-hair, range
// selection, hovers, button menus, the formula key). The drag state lives
// here; what the painters read stays on the chart.

#include <cstdint>

#include "chart/kline_charts.h"
#include "zov/uikit/control_ui.h"

namespace quorvel::chart {

class ChartInput {
 public:
  explicit ChartInput(CKLineCharts& chart) : chart_(chart) {}

  // Each handler answers whether the control's own handling runs after it
  // (false: the chart took the event whole).
  bool OnButtonDown(zov::uikit::POINT pt);
  bool OnButtonUp();
  bool OnRightButtonDown(zov::uikit::POINT pt);
  bool OnRightButtonUp();
  bool OnDoubleClick(const zov::uikit::TEventUI& event);
  bool OnWheel(const zov::uikit::TEventUI& event);
  bool OnMouseMove(zov::uikit::POINT pt);
  bool OnMouseLeave();
  bool OnKeyDown(const zov::uikit::TEventUI& event);

  int CursorShape() const { return cursor_shape_; }

 private:
  void ShowAdjustMenu();
  void ShowPeriodMenu();
  bool OnSplitter(zov::uikit::POINT pt) const;  // within the splitter's grab band
  void DragSplitter(zov::uikit::POINT pt);
  // Hover over order markers and ex-rights badges; repaints when either changed.
  void UpdateHovers(zov::uikit::POINT pt);
  void DragInfoBox(zov::uikit::POINT pt);
  void FollowCursor(zov::uikit::POINT pt);
  void Pan(zov::uikit::POINT pt);
  bool OnEscape();
  void OnArrowKey(bool left, zov::uikit::POINT pt);
  void Zoom(bool zoom_in);
  void Relayout();
  // After a zoom the bars moved under a shown cross-hair: it reads the one now under it.
  void ReadBarUnderCrossHair();
  // Stands the cross-hair's vertical line on a bar's centre; its height stays.
  void StandCrossHairOn(int index);
  // Tells the cursor callback where the cross-hair stands (or that it went).
  void TellCursor(bool shown);
  // The same timestamp twice is one input delivered twice by the kit host.
  bool Repeated(uint32_t timestamp) const { return timestamp != 0 && timestamp == last_input_time_; }

  CKLineCharts& chart_;
  int pan_start_x_ = 0, pan_start_first_ = 0;  // the pan drag's start: x and first visible bar
  bool info_box_dragging_ = false;
  zov::uikit::POINT info_box_drag_start_{};
  int cursor_shape_ = kChartCursorArrow;
  uint32_t last_input_time_ = 0;  // timestamp of the last double click or wheel step
};

}  // namespace quorvel::chart
