#pragma once
// A chart inside a headless kit window: injected clock, fixed-advance text
// measurer, scripted dialogs, and the frame's text runs and pixels.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/theme_palette.h"
#include "chart/kline_charts.h"
#include "chart_test_support.h"
#include "zov/canvas/fixed_advance_text_measurer.h"
#include "zov/canvas/surface.h"
#include "zov/canvas/text_measurer.h"
#include "zov/clock.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/headless_host.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/ui_host.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::chart::testing {

class ChartHostWindow : public zov::uikit::CWindowWnd, public zov::uikit::IDialogBuilderCallback {
 public:
  const char* GetWindowClassName() const override { return "ChartTest"; }
  zov::uikit::CControlUI* CreateControl(std::string_view tag) override { return CreateStockChartsControl(tag); }
  zov::uikit::CPaintManagerUI pm;

 protected:
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM w, zov::uikit::LPARAM l) override {
    zov::uikit::LRESULT result = 0;
    if (pm.GetPaintWindow() != nullptr && pm.MessageHandler(msg, w, l, result)) return result;
    return CWindowWnd::HandleMessage(msg, w, l);
  }
};

class ChartWindowTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1000, kHeight = 600;

  ChartWindowTest() : host_(clock_), measurer_scope_(measurer_) {
    zov::uikit::SetCurrentHost(&host_);
    zov::uikit::SetFileDialogService(&dialogs_);
    zov::uikit::SetMessageBoxService(&dialogs_);
    zov::app::SelectThemePalette(0, zov::app::CurrentThemePalette());
    window_.Create(nullptr, "chart", zov::uikit::WS_POPUP, 0, 0, 0, kWidth, kHeight);
    window_.pm.Init(window_.GetHWND());
    window_.pm.SetTextMeasurer(&measurer_);
    zov::uikit::CDialogBuilder builder;
    auto root = builder.Build("<Window size=\"1000,600\"><VerticalLayout><StockCharts name=\"chart\"/></VerticalLayout></Window>",
                              &window_, &window_.pm);
    window_.pm.AttachDialog(root.value());
    window_.ResizeClient(kWidth, kHeight);
    chart_ = static_cast<CKLineCharts*>(window_.pm.FindControl("chart")->GetInterface("StockCharts"));
    chart_->SetSymbolTitle(L"rb2505", L"name");
    host_.Activate(window_.GetHWND());
  }
  ~ChartWindowTest() override {
    SetChartMenuPresenter(nullptr);
    SetDefaultAdjustModeHandler(nullptr);
    window_.DestroyWindow();
    zov::uikit::SetFileDialogService(nullptr);
    zov::uikit::SetMessageBoxService(nullptr);
    zov::uikit::SetCurrentHost(nullptr);
  }

  // Paints the whole window; the frame's text runs land in runs_.
  const zov::canvas::Surface& Paint() {
    runs_.clear();
    chart_->m_textRuns = &runs_;
    window_.pm.UpdateLayout();
    const auto& surface = window_.pm.RenderFull();
    chart_->m_textRuns = nullptr;
    return surface;
  }
  const ChartTextRun* FindRun(const std::string& text) const {
    for (const auto& run : runs_) {
      if (run.text == text) return &run;
    }
    return nullptr;
  }
  bool HasRunStartingWith(const std::string& prefix) const {
    for (const auto& run : runs_) {
      if (run.text.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  zov::uikit::HWND Hwnd() const { return window_.GetHWND(); }
  void Pump() {
    host_.Pump();
  }

  zov::ManualClock clock_;
  zov::uikit::HeadlessHost host_;
  zov::canvas::FixedAdvanceTextMeasurer measurer_;
  zov::canvas::ScopedTextMeasurer measurer_scope_;
  zov::uikit::ScriptedDialogs dialogs_;
  ChartHostWindow window_;
  CKLineCharts* chart_ = nullptr;
  std::vector<ChartTextRun> runs_;
};

}  // namespace quorvel::chart::testing
