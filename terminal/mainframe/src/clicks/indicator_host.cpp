/*
 * Forwards indicator requests to the main frame and its market controller, keeping no chart or
 * indicator state here; the market object is looked up on each call and must exist by then.
 */
#include "mainframe/clicks/indicator_host.h"

#include "mainframe/main_frame.h"

namespace quorvel::mainframe {

quorvel::chart::CKLineCharts* MainFrameIndicatorHost::GetActiveKLineChart() {
  return frame_.GetActiveKLineChart();
}

void MainFrameIndicatorHost::SyncIndicatorStateAcrossCharts(quorvel::chart::CKLineCharts* chart) {
  frame_.state().market->SyncIndicatorStateAcrossCharts(chart);
}

void MainFrameIndicatorHost::SyncIndicatorButtons(quorvel::chart::CKLineCharts* chart) {
  frame_.state().market->SyncIndicatorButtons(chart);
}

void MainFrameIndicatorHost::OnIndicatorSettingsChanged() {
  frame_.state().market->OnIndicatorSettingsChanged();
}

}  // namespace quorvel::mainframe
