#pragma once
// The cumulative profit-and-loss curve of a strategy by trading day, with
// money and percent axes and a hover box ("StrategyPlChart" in layouts).

#include <mutex>
#include <string_view>
#include <vector>

#include "net/service_records.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/control_ui.h"

namespace zov::canvas {
class Canvas;
}

namespace quorvel::pages {

// Plot area inside the control: left 52, top 12, right margin 54, bottom 24.
inline constexpr float kPlChartLeft = 52;
inline constexpr float kPlChartTop = 12;

// Renders the chart of `width` × `height` at the canvas origin. Without days
// it says `empty_text` (the control's text: why a load failed), else "暂无盈亏数据".
void PaintPlChart(zov::canvas::Canvas& canvas, int width, int height, const std::vector<DailyPlEntry>& series,
                  int hover, double init_cash, const PagePalette& palette, std::string_view empty_text = {});
// The day under a mouse x (relative to the control's left edge); -1 for none.
int PlChartHoverIndex(int width, size_t days, int mouse_x);

class CStrategyPlChartUI final : public zov::uikit::CControlUI {
 public:
  CStrategyPlChartUI() = default;
  ~CStrategyPlChartUI() override = default;

  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void DoEvent(zov::uikit::TEventUI& event) override;
  void DoPaint(zov::canvas::Canvas& canvas, const zov::uikit::RECT& paint_rect) override;

  void SetSeries(const std::vector<DailyPlEntry>& series);
  void SetInitCash(double init_cash) { init_cash_ = init_cash; }
  void ApplyTheme();
  int hover_index() const { return hover_; }
  size_t day_count() const {
    std::lock_guard lock(mutex_);
    return series_.size();
  }

 private:
  std::vector<DailyPlEntry> series_;
  mutable std::mutex mutex_;
  int hover_ = -1;
  double init_cash_ = 0;
};

// Makes "StrategyPlChart" build the chart in the main window's layouts.
void RegisterPlChartControlClass();

}  // namespace quorvel::pages
