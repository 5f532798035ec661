#pragma once
// The K-line chart control. Its series, layout and indicator layers
// (chart_series.h, chart_layout.h, chart_indicators.h) hold the bars, the
// panes and scales and the lines computed from the bars; the control composes
// them with markers, links, buttons, the formula overlay, its painters and
// its input layer.
//
// Sections: overlay and sub-pane bits; CKLineCharts (public operations,
// formula overlay, painting, layout, state); free series functions.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chart/chart_indicators.h"
#include "chart/chart_params.h"
#include "chart/chart_records.h"
#include "formula/bar_time.h"
#include "formula/formula_output.h"
#include "formula/formula_program.h"
#include "formula/kline_bar.h"
#include "net/market_info_records.h"
#include "net/order_records.h"
#include "zov/time_text.h"
#include "zov/uikit/control_ui.h"

namespace zov::canvas {
class Canvas;
class ITextMeasurer;
struct FontSpec;
}  // namespace zov::canvas

namespace quorvel::chart {

using formula_engine::AlignTimeToPeriod;
using formula_engine::KLineBar;

enum KLineAdjustMode : int { kAdjustNone = 0, kAdjustForward = 1 };

enum class OrderMarkerFeed { kBacktest, kLive };
inline constexpr int kLiveMarkerTimeOffset =
    static_cast<int>(zov::kExchangeUtcOffsetSeconds);  // the exchange's clock

// Main overlay bits.
enum : uint32_t {
  kOverlayEma = 0x1,
  kOverlayMa = 0x8,
  kOverlayLk = 0x10,
  kOverlayBoll = 0x20,
  kOverlayMa2 = 0x40,
  kOverlayChan = 0x80,
  kOverlayWave = 0x100,
  kOverlayRule123 = 0x200,
  kOverlaySar = 0x400,
  kOverlayTurtle = 0x800,
  kOverlayGmma = 0x1000,
  kOverlayTrendChannel = 0x4000,
  kOverlayOscBox = 0x8000,
};

// Sub-pane bits.
enum : uint32_t {
  kSubVol = 0x1,
  kSubMacd = 0x4,
  kSubKdj = 0x8,
  kSubNone = 0x40,
  kSubRsi = 0x80,
  kSubObv = 0x100,
  kSubCci = 0x200,
  kSubTcnt = 0x400,
  kSubAtr = 0x800,
  kSubAdx = 0x1000,
  kSubSkdj = 0x2000,
  kSubWr = 0x4000,
  kSubFormula = 0x8000,
  kSubHmm = 0x10000,
  kSubDelta = 0x20000,
};

// Toolbar names ("EMA", "VOL", ...) to bits; 0 for an unknown name.
uint32_t MainOverlayBitByName(std::string_view name);
uint32_t SubIndicatorBitByName(std::string_view name);

class CKLineCharts;
struct ChartStaticLayer;
class ChartInput;
struct ChartBodyLayer;

// One text run of a painted frame: what tests and chart-render's --texts read.
struct ChartTextRun {
  std::string text;
  float x = 0, y = 0;  // left end of the baseline
  float size = 0;
  uint32_t color = 0;
};

// A painted ex-rights badge: its hit rectangle (window coordinates) and the
// records it stands for.
struct ExRightsMark {
  int left = 0, top = 0, right = 0, bottom = 0;
  std::vector<int> records;
};

// Range statistics of a selected bar range.
struct RangeStatistics {
  std::string startTimeText, endTimeText, maxVolumeDateText;
  double startPrice = 0, endPrice = 0, highPrice = 0, lowPrice = 0;
  double change = 0, changePercent = 0, amplitudePercent = 0;
  int64_t totalVolume = 0, averageVolume = 0, maxVolume = 0;
  double totalAmount = 0, averageAmount = 0;
  int upCount = 0, downCount = 0, flatCount = 0, barCount = 0;
};

enum ChartCursorShape : int { kChartCursorArrow = 0, kChartCursorSizeNS = 1, kChartCursorHand = 2 };

// Process-wide handler of the adjust-mode button.
using AdjustModeHandler = std::function<void(CKLineCharts*, KLineAdjustMode)>;
void SetDefaultAdjustModeHandler(AdjustModeHandler handler);
const AdjustModeHandler& DefaultAdjustModeHandler();

// Answers a popup menu at a screen point with the chosen id (0: dismissed).
// The default shows the shell's dark popup menu; tests and chart-render's
// --events install scripted answers.
struct ChartMenuItem {
  int id = 0;
  std::string text;
  bool checked = false;
};
using ChartMenuPresenter =
    std::function<int(CKLineCharts*, const std::vector<ChartMenuItem>&, zov::uikit::POINT)>;
void SetChartMenuPresenter(ChartMenuPresenter presenter);
// Shows a menu through the installed presenter; the chosen id or 0.
int ShowChartMenu(CKLineCharts* chart, const std::vector<ChartMenuItem>& items, zov::uikit::POINT screen);

// What the pass of painters under way is limited to and records as it goes:
// a repaint of part of a kept layer walks only the bars and columns it reaches.
struct ChartPaintPass {
  int cullFrom = 0, cullTo = std::numeric_limits<int>::max();  // bars PaintBars keeps
  float cullLeft = -std::numeric_limits<float>::infinity();    // columns being repainted
  float cullRight = std::numeric_limits<float>::infinity();
  bool recordDashes = false;            // dashed lines are kept with the body layer
  size_t dashOrdinal = 0;               // dashed lines drawn so far in this main-pane paint
  std::vector<float> subPaneTextRight;  // per sub-pane, where its title and values end
};

class CKLineCharts : public zov::uikit::CControlUI, public ChartIndicators {
 public:
  CKLineCharts();
  ~CKLineCharts() override;

  // --- kit slots ----------------------------------------------------------------
  std::string_view GetClass() const override;
  void* GetInterface(std::string_view name) override;
  void DoInit() override;
  // Hidden (itself or its page), the chart lets go of its kept layers.
  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void DoPaint(zov::canvas::Canvas& canvas, const zov::uikit::RECT& paint_rect) override;
  void DoEvent(zov::uikit::TEventUI& event) override;
  void HandleEvent(zov::uikit::TEventUI& event);
  virtual void SetChartWindowPos(const zov::uikit::RECT& rect);

  // --- public operations ----------------------------------------------------------
  void ResetSymbol(const std::string& key);
  void UpdateKLineData(const std::string& key, const std::vector<KLineBar>& bars);
  void UpdateRealtimeTick(int64_t time, double price, int64_t cumVolume, int64_t cumBuyVolume,
                          int64_t cumSellVolume, double bidPrice, double askPrice);
  void SetLineMode(bool on);
  void SetKLineType(int type);
  void ToggleMainIndicator(uint32_t bits);
  void ToggleSubIndicator(uint32_t bits);
  void SyncSubPaneHeight();
  void SetHighlighted(bool on);
  void SetChartMaParams(const ChartMaParams& params);
  void SetSubIndicatorParams(const ChartSubIndicatorParams& params);
  void SetIndicatorFormulaParams(const IndicatorFormulaParams& params);
  void CopyIndicatorSelection(const CKLineCharts& other);
  void AddTradeRecord(ChartTradeRecordPtr record);
  void ClearTradeRecords() { m_tradeRecords.clear(); }
  void SetOrderPriceLine(char side, double price, int lots, int multiplier);
  void ClearOrderPriceLines();
  void SetOrderMarkers(const std::vector<Py_StrategyOrderPtr>& markers);
  // Live orders carry true epoch seconds while bars carry the exchange's wall clock: the live
  // feed shifts them by the exchange offset and shows their times on the exchange clock; backtest
  // orders are stamped like the bars.
  void SetOrderMarkers(const std::vector<Py_StrategyOrderPtr>& markers, OrderMarkerFeed feed);
  void SetLinkedTimeSource(int64_t time) { m_linkedTimeSource = time; }
  void ScrollToLinkedTime();
  void ShowLinkedCursorAt(int64_t time);
  void HideLinkedCursor();
  void SetCursorMovedCallback(std::function<void(CKLineCharts*, int64_t, bool)> fn) {
    m_onCursorMoved = std::move(fn);
  }
  void RecalcLayout();
  void RecalcScales();
  // Re-evaluates a compiled formula after a bar change; the formula overlay fills it in.
  void ReevaluateMaiFormula();
  // --- formula overlay (chart_formula.cpp) -----------------------------------------------------
  // Asks for a formula file through the kit's file dialog and compiles it.
  void LoadMaiFormulaFile();
  void CompileMaiFormula(const std::string& text);
  void PaintMaiPane(zov::canvas::Canvas& canvas);
  void PaintMaiMainOverlay(zov::canvas::Canvas& canvas);
  int FindMaiPaneIndex() const;

  // --- painting (chart_paint.cpp and the painters) ---------------------------------------
  void PaintPanes(zov::canvas::Canvas& canvas);
  // PaintPanes in two parts: the main pane's candles, lines and structures
  // (under a clip to the pane), then everything drawn over them.
  void PaintMainPane(zov::canvas::Canvas& canvas);
  void PaintOverMainPane(zov::canvas::Canvas& canvas);
  // The background, static layer and main pane from the kept body layer,
  // repainting only what changed, or painted anew (and kept once the inputs
  // held for two frames); false when the canvas cannot take the layer.
  bool PaintBodyLayer(zov::canvas::Canvas& canvas, const zov::uikit::RECT& rc);
  // One sub-pane from its kept layer (repainting what the last bar reaches),
  // or painted anew and kept; false when it cannot be kept this frame.
  bool PaintKeptSubPane(zov::canvas::Canvas& canvas, int pane);
  bool SubPaneKeepable(int pane) const;
  // Frames that repainted part of the kept main pane, and sub-panes repainted in part.
  std::pair<int, int> KeptLayerRepaints() const;
  // Repaints the kept layer within the rectangles (inside `region`): the
  // background and static layer, then `paint` over the bars that reach them.
  void RepaintBodyLayer(const std::vector<zov::canvas::RectF>& dirty, const zov::canvas::RectF& region,
                        const std::function<void(zov::canvas::Canvas&)>& paint);
  // A dashed main-pane line through points running left to right, the bar of
  // each in `bars`. While part of the body layer is repainted, the points are
  // those over the bars that reach it and the pattern starts as it stood at
  // the first of them when the layer was painted; where that is not known,
  // `whole` gives every point of the line and it is drawn from its start.
  void DrawPaneDashedLine(zov::canvas::Canvas& canvas, const std::vector<zov::canvas::PointF>& points,
                          const std::vector<int>& bars,
                          const std::function<std::vector<zov::canvas::PointF>()>& whole, uint32_t color,
                          float width, std::vector<float> dash);
  // While part of a kept layer is repainted: whether a drawing that spans
  // columns [left, right] lies wholly beside the repainted ones.
  bool BesidePaintColumns(float left, float right) const {
    return right < m_paintPass.cullLeft || left > m_paintPass.cullRight;
  }
  // The visible bars a painter walks: all of them, or while part of the body
  // layer is repainted, those that can reach the repainted columns.
  std::pair<int, int> PaintBars() const {
    return {std::max(m_firstVisible, m_paintPass.cullFrom), std::min(m_lastVisible, m_paintPass.cullTo)};
  }
  // Frames, title and axes over the cleared background: what the frame paints under everything else.
  void PaintStaticLayer(zov::canvas::Canvas& canvas);
  // The same from the kept layer, painted anew when an input changed; false
  // when the canvas cannot take a copied layer (then nothing is drawn).
  // keep_now: read what it painted even while its inputs move, for a kept
  // pane's repaint in this frame.
  bool PaintCachedStaticLayer(zov::canvas::Canvas& canvas, const zov::uikit::RECT& rc, bool keep_now = false);
  void PaintPaneFrames(zov::canvas::Canvas& canvas);
  void PaintTitle(zov::canvas::Canvas& canvas);
  void PaintPeriodButton(zov::canvas::Canvas& canvas);
  void PaintAdjustButton(zov::canvas::Canvas& canvas);
  void PaintSubPaneAxes(zov::canvas::Canvas& canvas);
  void PaintCandles(zov::canvas::Canvas& canvas, bool dk);
  void PaintCloseLine(zov::canvas::Canvas& canvas);
  void PaintExRightsMarks(zov::canvas::Canvas& canvas);
  void PaintSeparators(zov::canvas::Canvas& canvas);
  void PaintPriceScale(zov::canvas::Canvas& canvas);
  void PaintMaFamily(zov::canvas::Canvas& canvas, uint32_t bit);
  void PaintBollBand(zov::canvas::Canvas& canvas);
  void PaintBollLines(zov::canvas::Canvas& canvas);
  void PaintGmmaLines(zov::canvas::Canvas& canvas);
  void PaintSarDots(zov::canvas::Canvas& canvas);
  void PaintTurtleChannels(zov::canvas::Canvas& canvas);
  void PaintLastPrice(zov::canvas::Canvas& canvas);
  void PaintHighLowMarks(zov::canvas::Canvas& canvas);
  void PaintOrderMarkers(zov::canvas::Canvas& canvas);
  void PaintLegends(zov::canvas::Canvas& canvas);
  void PaintTimeAxis(zov::canvas::Canvas& canvas);
  void PaintCrossHair(zov::canvas::Canvas& canvas);
  void PaintInfoBox(zov::canvas::Canvas& canvas);
  zov::canvas::RectF InfoBoxBounds() const;  // the info box as drawn
  void PaintPositionLines(zov::canvas::Canvas& canvas);
  void PaintExRightsBox(zov::canvas::Canvas& canvas);
  void PaintTradeRecords(zov::canvas::Canvas& canvas);
  void PaintWaveSwings(zov::canvas::Canvas& canvas);
  // The wave swings' support and resistance levels: a line from the last
  // swing high (low) to the pane's edge and the last price's distance to it.
  struct WaveLevel {
    bool shown = false;
    float x0 = 0, right = 0, y = 0;
    uint32_t lineColor = 0, textColor = 0;
    std::string text;
    float textX = 0, baseline = 0;
    zov::canvas::RectF textInk;  // the text's ink, without the light theme's halo
  };
  std::array<WaveLevel, 2> WaveLevels() const;
  void PaintChanAnalysis(zov::canvas::Canvas& canvas);
  void DrawTrendChannel(zov::canvas::Canvas& canvas, const ChartTrendChannel& channel);
  void PaintOscBox(zov::canvas::Canvas& canvas);
  void PaintRule123And2B(zov::canvas::Canvas& canvas);
  void DrawEdgePriceLabel(zov::canvas::Canvas& canvas, double price, float x, float y, bool upper,
                          uint32_t color);
  float StructureX(int index) const;  // candle centre of any bar index
  void PaintOrderMarkerBox(zov::canvas::Canvas& canvas);
  void PaintSubPane(zov::canvas::Canvas& canvas, int pane);
  // Where a sub-pane draws: its rectangle and a soft edge around it.
  ChartRect SubPaneReach(int pane) const;
  void PaintRsiDivergences(zov::canvas::Canvas& canvas, const ChartRect& pane, double min, double unit);
  void PaintAdxPane(zov::canvas::Canvas& canvas, const ChartRect& pane, double min, double unit, double max);
  void PaintRangeSelection(zov::canvas::Canvas& canvas);
  void PaintRangeStatistics(zov::canvas::Canvas& canvas);
  // Draws a chart text run (and records it when a run log is attached); returns the advance.
  float DrawChartText(zov::canvas::Canvas& canvas, const std::string& text, float x, float y, float size,
                      uint32_t color, bool bold = false);
  zov::canvas::ITextMeasurer& Measurer() const;
  bool IsLightMode() const;
  // Statistics of the bars under the range drag (m_rangeStartPt to m_rangeEndPt).
  void ComputeRangeStatistics();
  // Profit text of a position line, empty before a price has arrived.
  std::string PositionProfitText(const OrderPriceLine& line, bool is_long) const;

  // --- layout -------------------------------------------------------------------------
  // Wheel or key zoom: in (true) or out.
  void ZoomStep(bool zoom_in);
  // Moves the visible window by `bars` slots (positive: towards newer bars).
  void PanBars(int bars);
  // What each paint runs before drawing, over the control rectangle.
  void LayoutForPaint(const zov::uikit::RECT& rect);
  void LayoutSubPanes();

  // --- shared internals ----------------------------------------------------------------------
  void UpdateOrderMarkerBars();

  // --- state (the painters, the main window and tests read these) -----------------------------
  uint32_t m_lastRepaintTick = 0;
  int m_repaintCount = 0;  // repaints asked for by ticks and data (tests count them)

  int m_kLineType = 0;

  bool m_lineMode = false;
  bool m_highlighted = false;
  bool m_layoutDirty = false;

  uint32_t m_crossFlags = 0;
  zov::uikit::POINT m_crossPoint{};
  int64_t m_linkedTimeSource = 0;
  int64_t m_linkedCursorTime = 0;
  bool m_suppressCursorCallback = false;
  std::function<void(CKLineCharts*, int64_t, bool)> m_onCursorMoved;

  std::vector<ChartTradeRecordPtr> m_tradeRecords;
  std::vector<Py_StrategyOrderPtr> m_orderMarkers;
  std::vector<int> m_orderMarkerBars;
  int m_markerTimeOffset = 0;
  std::vector<OrderPriceLine> m_buyOrderLines, m_sellOrderLines;
  bool m_showPeriodButton = false;
  std::function<void(CKLineCharts*, int)> m_onPeriodSelected;
  bool m_showAdjustButton = true;
  int m_adjustMode = kAdjustForward;
  std::function<void(CKLineCharts*, KLineAdjustMode)> m_onAdjustModeChanged;

  std::vector<XdxrEvent> m_exRightsRecords;
  bool m_showExRights = true;
  bool m_markerTimesLocal = false;
  std::array<bool, 2> m_showMarkers = {true, true};
  std::array<bool, 2> m_showTrades = {false, true};

  bool m_maiActive = false;
  formula_engine::FormulaProgramPtr m_formulaProgram;  // owned from construction to destruction

  // --- painting and interaction state ---------------------------------------------------------
  ChartRect m_periodButtonRect, m_adjustButtonRect;
  std::vector<ExRightsMark> m_exRightsMarks;
  int m_hoverExRights = -1;  // index into m_exRightsMarks
  uint32_t m_panFlags = 0;   // 0x40: a panning drag is in progress
  bool m_splitterDragging = false;
  int m_hoverMarker = -1;
  bool m_rangeSelecting = false, m_rangeShown = false;
  zov::uikit::POINT m_rangeStartPt{}, m_rangeEndPt{};
  std::pair<int, int> m_rangeBars{0, 0};
  RangeStatistics m_rangeStats;
  std::vector<ChartTextRun>* m_textRuns = nullptr;   // filled while set
  zov::canvas::ITextMeasurer* m_measurer = nullptr;  // tests; else the window's
  bool m_cacheStaticLayer = true;                    // off: every frame paints its static layer anew
  std::unique_ptr<ChartStaticLayer> m_staticLayer;
  bool m_cacheBodyLayer = true;  // off: the main pane is painted anew every frame
  std::unique_ptr<ChartBodyLayer> m_bodyLayer;
  void ReleaseKeptLayers();
  ChartPaintPass m_paintPass;
  std::unique_ptr<ChartInput> m_input;  // events to commands, with the drags' own state
  std::string m_maiFormulaText, m_maiError;
  formula_engine::FormulaOutput m_maiOverlay;
  formula_engine::FormulaInput m_maiInput;  // the bars as the formula reads them

  // Colours read at DoInit from the current palette.
  uint32_t m_backgroundColor = 0, m_borderColor = 0, m_focusBorderColor = 0;

 private:
  void Repaint();
  // Bars, per-bar lists, day/week/month starts and the KDJ and MACD lines.
  void ClearBars();
};

// The formula variables of the parameter set, in front of every compiled formula.
std::string BuildMaiParamPrelude(const IndicatorFormulaParams& params);

// --- free series functions ------------------------------------------------------------------
std::vector<double> ComputeChartEma(const std::vector<double>& series, int period);
// One EMA bar (period >= 1) from the previous value: the step a full run takes.
double ChartEmaStep(double previous, double value, int period);
// sum_before_last, when given, receives the running sum before the last value.
std::vector<double> ComputeChartSma(const std::vector<double>& series, int period,
                                    double* sum_before_last = nullptr);
void ComputePriceChannel(const std::vector<KLineBar>& bars, int period, std::vector<double>& upper,
                         std::vector<double>& lower);
// Chan pivots: overlapping stroke triples, merged when their bar spans overlap.
std::vector<ChanPivot> BuildChanPivots(const std::vector<ChanStroke>& strokes);
// Buy-low and sell-high points within 5 bars of each other: the weaker one goes.
std::vector<ChanSignal> RemoveSignalConflicts(std::vector<ChanSignal> candidates);
// before_last, when given, receives the list as it stood before the last bar.
std::vector<ChartSwingPoint> FindSwingPoints(const std::vector<KLineBar>& bars, int window,
                                             std::vector<ChartSwingPoint>* before_last = nullptr);

struct ChannelSettings {
  int minBars = 20;
  double r2Threshold = 0.55;
  double widthFactor = 2.0;
  double ref = 1.0;
  double toleranceFactor = 0.05;
  int breakoutBars = 20;
};
ChartTrendChannel FitChannelCandidate(const std::vector<KLineBar>& bars, int start, int end,
                                      const ChannelSettings& settings);
void FindChannelBreakouts(const std::vector<KLineBar>& bars, ChartTrendChannel& channel,
                          const ChannelSettings& settings);

struct BoxSettings {
  int minLength = 15;
  double maxHeightRatio = 0.35;
  double minHeightRatio = 0.006;
  double maxDrift = 0.85;
  double bandRatio = 0.15;
  int minTouches = 2;
  int minCrossings = 2;
  double avgTR = 0;
  double ref = 1.0;
};
double ScoreBoxCandidate(const std::vector<KLineBar>& bars, int start, int end, const BoxSettings& settings,
                         ChartOscBox& candidate);

// The "[KLINE_HIST_DIAG]" wall time of a bar: UTC "YYYYMMDD HH:MM:SS".
std::string FormatDiagWallTime(int64_t time);

// Creates a chart for the layout tag "StockCharts" (any case), else null.
zov::uikit::CControlUI* CreateStockChartsControl(std::string_view tag);

}  // namespace quorvel::chart
