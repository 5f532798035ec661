#pragma once
// A bare kit window whose layouts may hold the "StockCharts" tag: what
// chart-render and the chart's tests put a chart in.

#include <string_view>

#include "chart/kline_charts.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::chart {

class ChartHostWindow : public zov::uikit::CWindowWnd, public zov::uikit::IDialogBuilderCallback {
 public:
  const char* GetWindowClassName() const override { return "ChartHostWindow"; }
  zov::uikit::CControlUI* CreateControl(std::string_view tag) override {
    return CreateStockChartsControl(tag);
  }
  // Creates a w x h popup holding one chart named "chart"; null when the layout fails.
  CKLineCharts* CreateWithChart(int w, int h);
  zov::uikit::CPaintManagerUI pm;

 protected:
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM w,
                                    zov::uikit::LPARAM l) override {
    zov::uikit::LRESULT result = 0;
    if (pm.GetPaintWindow() != nullptr && pm.MessageHandler(msg, w, l, result)) return result;
    return CWindowWnd::HandleMessage(msg, w, l);
  }
};

}  // namespace quorvel::chart
