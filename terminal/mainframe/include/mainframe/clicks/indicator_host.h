#pragma once
// What the indicator manager dialog asks of the main window: its active
// chart, and the market watch's syncs and settings saving after a change.

#include "chart/indicator_manager_dialog.h"

namespace quorvel::mainframe {

class CMainFrame;

class MainFrameIndicatorHost final : public quorvel::chart::IIndicatorManagerHost {
 public:
  explicit MainFrameIndicatorHost(CMainFrame& frame) : frame_(frame) {}
  quorvel::chart::CKLineCharts* GetActiveKLineChart() override;
  void SyncIndicatorStateAcrossCharts(quorvel::chart::CKLineCharts* chart) override;
  void SyncIndicatorButtons(quorvel::chart::CKLineCharts* chart) override;
  void OnIndicatorSettingsChanged() override;

 private:
  CMainFrame& frame_;
};

}  // namespace quorvel::mainframe
