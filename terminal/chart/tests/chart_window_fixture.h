/*
 * Gives chart tests a 1000x600 window that needs no screen, no real time and nobody to answer
 * dialogs. The constructor makes its host and scripted dialogs the current services, then creates
 * the window with its chart; the destructor takes these down in the opposite order. A test sends
 * input through the host, calls Pump or Paint, and then looks at the chart's state, the returned
 * surface or the text runs of the last paint.
 */
#pragma once
// A chart inside a headless kit window: injected clock, fixed-advance text
// measurer, scripted dialogs, and the frame's text runs and pixels.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/theme_palette.h"
#include "chart/chart_host_window.h"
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

class ChartWindowTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 1000, kHeight = 600;

  ChartWindowTest() : host_(clock_), measurer_scope_(measurer_) {
    // Host and dialog services go in before the window is created, so that it is created under the
    // headless host.
    zov::uikit::SetCurrentHost(&host_);
    zov::uikit::SetFileDialogService(&dialogs_);
    zov::uikit::SetMessageBoxService(&dialogs_);
    quorvel::app::SelectThemePalette(0, quorvel::app::CurrentThemePalette());
    chart_ = window_.CreateWithChart(kWidth, kHeight);
    EXPECT_NE(chart_, nullptr);
    window_.pm.SetTextMeasurer(&measurer_);
    chart_->SetSymbolTitle(L"rb2505", L"name");
    host_.Activate(window_.GetHWND());
  }
  ~ChartWindowTest() override {
    // These hooks are set outside the fixture's members; clearing them keeps one test's hook from
    // reaching the next.
    SetChartMenuPresenter(nullptr);
    SetDefaultAdjustModeHandler(nullptr);
    // The window must go while its host is still current; the services are unset after it.
    window_.DestroyWindow();
    zov::uikit::SetFileDialogService(nullptr);
    zov::uikit::SetMessageBoxService(nullptr);
    zov::uikit::SetCurrentHost(nullptr);
  }

  // Paints the whole window; the frame's text runs land in runs_.
  const zov::canvas::Surface& Paint() {
    // Clearing first means that a pointer from an earlier FindRun is dead after the next Paint.
    runs_.clear();
    chart_->m_textRuns = &runs_;
    window_.pm.UpdateLayout();
    const auto& surface = window_.pm.RenderFull();
    // The chart holds the address of runs_ just for this one frame, so paints outside Paint() add
    // nothing to it.
    chart_->m_textRuns = nullptr;
    return surface;
  }
  // Compares the whole text and returns the first match, a pointer into runs_, or null.
  const ChartTextRun* FindRun(const std::string& text) const {
    for (const auto& run : runs_) {
      if (run.text == text) return &run;
    }
    return nullptr;
  }
  bool HasRunStartingWith(const std::string& prefix) const {
    for (const auto& run : runs_) {
      // With position 0, rfind can match only at the start of the text.
      if (run.text.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  zov::uikit::HWND Hwnd() const { return window_.GetHWND(); }
  void Pump() { host_.Pump(); }

  // The order of these members matters: host_ is built from clock_ and measurer_scope_ from
  // measurer_, and destruction runs the other way round.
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
