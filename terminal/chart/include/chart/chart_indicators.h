#pragma once
// The chart's indicator layer: which overlays and sub-panes are shown with
// their parameters, and the maths over the series: lines, structures and each
// sub-pane's scale over the visible bars. Nothing here draws.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chart/chart_layout.h"
#include "chart/chart_params.h"
#include "chart/chart_records.h"
#include "chart/chart_tick_carry.h"

namespace quorvel::chart {

// The sub-pane scales are found with their lines over the visible range, so
// the indicators sit over the layout as well as the series.
class ChartIndicators : public ChartLayout {
 public:
  void RecalcIndicators();
  // After a tick that changed only the last bar: series whose earlier values
  // cannot change recompute just their last values; every series ends as a
  // full recompute would leave it.
  void RecalcIndicators(bool last_bar_only);
  void ComputeVolumeAverage();
  void ComputeTradeCountMax();
  bool HeavyAnalysesAllowed() const;

  // --- per-indicator computations (RecalcIndicators only) ---------------------------------------
  void ComputeBoll(int period, double width);
  void ComputeSar(double step, double maximum);
  void ComputeMacdPane();
  void ComputeRsi(int period);
  void DetectRsiDivergence(int start, int left, int right, int minGap, int maxGap, bool last_only = false);
  void ComputeKdjPane();
  void ComputeObv();
  void ComputeCci(int period);
  void ComputeDelta();
  void ComputeAtr(int period);
  void ComputeAdx(int period);
  void ComputeSkdj(int n, int m1, int m2, int smoothing);
  void ComputeWr(int period);
  void ComputeHmm(int states, int window, int iterations);
  bool ComputeHmmLastBar(int states, int window, int iterations);
  // range_kept: highs and lows are as at the last run, so only the close-driven steps rerun.
  void ComputeChanAnalysis(bool range_kept = false);
  void ComputeChanStructure();
  void StepChanLastBar(bool fractals_moved);
  void StepChanStructure();
  void StepWaveSwings();
  void ComputeWaveSwings();
  void FindTrendChannels();
  void FindOscillationBox();
  void DetectRule123And2B();
  void ComputeTurtleChannels();
  void ClearStructureResults();

  uint32_t m_mainOverlays = 0;
  uint32_t m_subIndicators = 0;
  std::vector<int> m_subPaneList;
  bool m_heavyAnalysesOff = false;
  ChartMaParams m_maParams;
  ChartSubIndicatorParams m_subParams;
  IndicatorFormulaParams m_formulaParams;
  bool m_showRsiDivergence = true;

  std::array<std::vector<double>, 8> m_maSeries;
  std::vector<double> m_emaSeries5, m_emaSeries6;
  std::vector<double> m_bollMid, m_bollUpper, m_bollLower;
  std::vector<double> m_sarSeries;
  std::array<std::vector<double>, 12> m_gmmaSeries;
  std::array<std::vector<double>, 6> m_turtleSeries;  // upper/lower of 21, 34, 55
  std::array<std::vector<double>, 3> m_macdSeries;    // DIF, DEA, histogram
  std::array<std::vector<double>, 3> m_kdjSeries;
  std::vector<double> m_rsiSeries;
  std::vector<RsiDivergence> m_rsiDivergences;
  std::vector<double> m_obvSeries, m_obvMaSeries, m_cciSeries;
  std::vector<double> m_atrAvgSeries, m_trueRangeSeries, m_adxSeries, m_adxSignalSeries;
  std::array<std::vector<double>, 3> m_skdjSeries;
  std::vector<double> m_wrSeries;
  std::array<std::vector<double>, 4> m_hmmProbSeries;
  std::vector<int> m_hmmRegimes;
  std::array<std::vector<double>, 2> m_deltaSeries;  // delta, cumulative delta
  std::vector<double> m_volumeMa;

  std::vector<ChanMergedBar> m_chanMergedBars;
  std::vector<ChanFractal> m_chanFractals;
  std::vector<ChanStroke> m_chanStrokes;
  std::vector<ChanPivot> m_chanPivots;
  std::vector<ChanTrendSegment> m_chanTrendSegments;
  std::vector<ChanSignal> m_chanSignals;
  std::vector<FibExtreme> m_fibExtremes;
  std::vector<double> m_chanHigh34, m_chanLow34, m_chanHigh55, m_chanLow55;
  std::vector<ChartSwingPoint> m_waveSwingPoints, m_waveSwingPoints55;
  ChartTrendChannel m_upTrendChannel, m_downTrendChannel;
  ChartOscBox m_oscBox;
  std::vector<Rule123Pattern> m_rule123Patterns;
  std::vector<Rule2BPattern> m_rule2BPatterns;

 protected:
  bool m_lastBarOnly = false;       // the run follows a tick into the last bar
  bool m_lastBarRangeMoved = true;  // that tick moved the last bar's high or low
  ChartTickCarry m_tickCarry;
  void UpdateVolumeScale();  // the volume pane's top over the visible bars

 private:
  void AssignEma(std::vector<double>& out, const std::vector<double>& input, int period) const;
  void AssignSma(std::vector<double>& out, int period, ChartTickCarry::Sma& carry);
  void RecalcMovingAverages(bool heavy);
  void RecalcSubPanes();
};

}  // namespace quorvel::chart
