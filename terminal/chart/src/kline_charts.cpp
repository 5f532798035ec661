// The chart object: construction, kit slots and the public operations that
// change selection, symbol, markers and linking.
#include "chart/kline_charts.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "app/theme_palette.h"
#include "chart_body_layer.h"
#include "chart_input.h"
#include "chart_static_layer.h"
#include "zov/ascii_text.h"
#include "zov/settings/local_data_processor.h"

namespace quorvel::chart {
namespace {

// A period is its position in this table, so the order must stay as it is. The codes can't serve
// as keys: "1m" stands at index 0 and again at index 9. The weekly and monthly rows carry one day
// as their duration, so BarIndexAtTime rounds for them to the day and no further.
constexpr ChartPeriod kPeriods[] = {
    {"1m", "1分钟", 60},     {"5m", "5分钟", 300},      {"15m", "15分钟", 900}, {"30m", "30分钟", 1800},
    {"60m", "60分钟", 3600}, {"120m", "120分钟", 7200}, {"1d", "日K", 86400},   {"W", "周K", 86400},
    {"M", "月K", 86400},     {"1m", "分时", 60},        {"3m", "3分钟", 180},   {"5s", "5秒", 5},
    {"15s", "15秒", 15},     {"30s", "30秒", 30},
};
// Stands in for an index outside the table, so that ChartPeriodOf can return a reference in every
// case.
constexpr ChartPeriod kUnknownPeriod = {"1m", "", 60};

// Multi-bit selections are laid out in this order.
constexpr uint32_t kSubPaneOrder[] = {kSubVol, kSubMacd, kSubRsi,  kSubKdj, kSubObv,  kSubHmm,   kSubAtr,
                                      kSubAdx, kSubCci,  kSubSkdj, kSubWr,  kSubTcnt, kSubDelta, kSubFormula};
// Limits both ways of filling m_subPaneList: a multi-bit mask stops here, and a single toggle past
// it is ignored.
constexpr size_t kMaxSubPanes = 5;

struct NamedBit {
  const char* name;
  uint32_t bit;
};
// Two names may map to one bit, as EMA and ZOV do. Names must be written in upper case, since
// BitByName raises only the text it is given.
constexpr NamedBit kMainNames[] = {
    {"EMA", kOverlayEma},
    {"ZOV", kOverlayEma},
    {"MA", kOverlayMa},
    {"LK", kOverlayLk},
    {"BOLL", kOverlayBoll},
    {"MA2", kOverlayMa2},
    {"CHAN", kOverlayChan},
    {"WAVE", kOverlayWave},
    {"123LAW", kOverlayRule123},
    {"SAR", kOverlaySar},
    {"TURTLE", kOverlayTurtle},
    {"GMMA", kOverlayGmma},
    {"TRENDCH", kOverlayTrendChannel},
    {"OSCBOX", kOverlayOscBox},
};
// kSubFormula has no entry, so that pane can't be chosen by name.
constexpr NamedBit kSubNames[] = {
    {"VOL", kSubVol}, {"MACD", kSubMacd}, {"KDJ", kSubKdj},     {"RSI", kSubRsi}, {"OBV", kSubObv},
    {"CCI", kSubCci}, {"TCNT", kSubTcnt}, {"ATR", kSubAtr},     {"ADX", kSubAdx}, {"SKDJ", kSubSkdj},
    {"WR", kSubWr},   {"HMM", kSubHmm},   {"DELTA", kSubDelta},
};

// Returns 0 for an unknown name, which ToggleSubIndicator takes as nothing to do.
template <size_t N>
uint32_t BitByName(const NamedBit (&table)[N], std::string_view name) {
  const std::string upper = zov::AsciiUpper(name);
  for (const auto& entry : table) {
    if (upper == entry.name) return entry.bit;
  }
  return 0;
}

uint32_t OrOf(const std::vector<int>& list) {
  uint32_t bits = 0;
  for (int code : list) bits |= static_cast<uint32_t>(code);
  return bits;
}

}  // namespace

const ChartPeriod& ChartPeriodOf(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kPeriods))) return kUnknownPeriod;
  return kPeriods[index];
}

uint32_t MainOverlayBitByName(std::string_view name) {
  return BitByName(kMainNames, name);
}
uint32_t SubIndicatorBitByName(std::string_view name) {
  return BitByName(kSubNames, name);
}

// An empty setting leaves the default sub-indicator parameters in place. The formula program made
// here belongs to this object and is released in the destructor.
CKLineCharts::CKLineCharts() : m_input(std::make_unique<ChartInput>(*this)) {
  m_maParams = LoadChartMaParams();
  const std::string sub_text =
      zov::settings::CLocalDataProcessor::Instance()->GetValue(quorvel::app::kSettingChartSubIndicatorParams);
  if (!sub_text.empty()) {
    ChartSubIndicatorParams copy = m_subParams;
    ParseChartSubIndicatorParams(sub_text, &copy);
    m_subParams = copy;
  }
  m_formulaProgram = formula_engine::CreateFormulaProgram();
}

CKLineCharts::~CKLineCharts() {
  formula_engine::DestroyFormulaProgram(m_formulaProgram);
}

std::string_view CKLineCharts::GetClass() const {
  return "StockChartsUI";
}

// The pointer is that of a CKLineCharts passed as void*, so the caller has to cast it back to
// exactly that type.
void* CKLineCharts::GetInterface(std::string_view name) {
  if (name == "StockCharts") return this;
  return CControlUI::GetInterface(name);
}

// The layers hold a window-sized surface per chart; a page not shown has no
// frame for them to speed up, and its first frame back paints anew.
void CKLineCharts::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  // Asks IsVisible after the base call instead of using the argument, because a chart switched on
  // by one flag can still be hidden by the other.
  if (!IsVisible()) ReleaseKeptLayers();
}

void CKLineCharts::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  if (!IsVisible()) ReleaseKeptLayers();
}

void CKLineCharts::ReleaseKeptLayers() {
  m_bodyLayer.reset();
  m_staticLayer.reset();
}

void CKLineCharts::DoInit() {
  SetPadding(zov::uikit::RECT{1, 1, 1, 1});
  const auto& palette = quorvel::app::CurrentThemePalette();
  m_backgroundColor = palette.chartBackground;
  m_borderColor = palette.chartBorder;
  m_focusBorderColor = palette.chartFocusBorder;
  SetBkColor(m_backgroundColor);
  SetBorderColor(m_borderColor);
  SetFocusBorderColor(m_focusBorderColor);
  SetBorderSize(1);
  ApplyZoomLevel();
}

void CKLineCharts::Repaint() {
  ++m_repaintCount;
  Invalidate();
}

// These containers are emptied together because positions are shared between them:
// FindBarIndexAtOrBefore counts entries in m_barMap and returns the count as an index into m_bars.
void ChartSeries::ClearSeries() {
  m_volumes.clear();
  m_tradeCounts.clear();
  m_barMap.clear();
  m_bars.clear();
  m_closes.clear();
  m_highs.clear();
  m_lows.clear();
  m_dayStarts.clear();
  m_weekStarts.clear();
  m_monthStarts.clear();
}

void CKLineCharts::ClearBars() {
  ClearSeries();
  for (auto& line : m_kdjSeries) line.clear();
  for (auto& line : m_macdSeries) line.clear();
}

// Keeps the chosen period but puts the bar duration back to that period's table value and drops
// the sessions. SetTradingSessions therefore has to come after this call, or its values are lost.
void CKLineCharts::ResetSymbol(const std::string& key) {
  m_symbolKey = key;
  ClearBars();
  m_sessionMap.clear();
  m_lastCumVolume = 0;
  m_volumeSplitter.Reset();
  m_lastPrice = -1.0;
  m_barDurationSec = ChartPeriodOf(m_periodIndex).durationSec;
  m_barCount = 0;
  // First 0 with last -1 is the empty range, the same pair FollowLatestBar sets when there are no
  // bars.
  m_firstVisible = 0;
  m_lastVisible = -1;
  m_cursorIndex = 0;
  m_layoutDirty = true;
  m_ticksOnly = true;
  m_lastRepaintTick = 0;
  // A record picked on the previous instrument means nothing on this one.
  m_linkedTimeSource = 0;
  ClearStructureResults();
  m_tradeRecords.clear();
  m_orderMarkers.clear();
  // Brings m_orderMarkerBars back to the length of the list just emptied.
  UpdateOrderMarkerBars();
  Repaint();
}

void ChartSeries::SetSymbolTitle(const std::wstring& code, const std::wstring& name) {
  m_symbolCode = code;
  m_symbolName = name;
}

// Decimals outside 0 to 10 are clamped before the format is built: 2 gives "{:.02f}", and -3 is
// taken as 0.
void ChartSeries::SetPriceDecimals(int n) {
  m_priceDecimals = std::clamp(n, 0, 10);
  m_priceFormat = L"{:.0" + std::to_wstring(m_priceDecimals) + L"f}";
}

// Only records the index. The bars and m_barDurationSec still belong to the former period until
// ResetSymbol or SetTradingSessions runs. An index out of range is stored too, and reads as
// kUnknownPeriod.
std::string ChartSeries::SetPeriod(int index) {
  m_periodIndex = index;
  return GetPeriodCode();
}

std::string ChartSeries::GetPeriodCode() const {
  return ChartPeriodOf(m_periodIndex).code;
}
std::string ChartSeries::GetPeriodLabel() const {
  return app::Tr(ChartPeriodOf(m_periodIndex).label);
}

void ChartSeries::SetTradingSessions(int durationSec, const std::map<int, int>& sessions) {
  m_barDurationSec = durationSec;
  m_sessionMap = sessions;
}

void CKLineCharts::SetLineMode(bool on) {
  m_lineMode = on;
  Repaint();
}

void CKLineCharts::SetKLineType(int type) {
  m_kLineType = type;
  Repaint();
}

// A mask of several bits is switched as a group: if even one is on, all go off. With 01 on,
// toggling 11 leaves 00, and a second call turns both on.
void CKLineCharts::ToggleMainIndicator(uint32_t bits) {
  if ((m_mainOverlays & bits) != 0) {
    m_mainOverlays &= ~bits;
  } else {
    m_mainOverlays |= bits;
  }
  RecalcIndicators();
  RecalcLayout();
  Repaint();
}

// Only a height other than 0 is saved, so repeated calls are harmless: the first saves 120 and
// sets 0, the second finds 0 and leaves the 120 alone.
void CKLineCharts::SyncSubPaneHeight() {
  if (m_subPaneList.empty() || (m_subIndicators & kSubNone) != 0) {
    if (m_subPaneHeight != 0) m_savedSubPaneHeight = m_subPaneHeight;
    m_subPaneHeight = 0;
  } else {
    m_subPaneHeight = m_savedSubPaneHeight;
  }
}

// A single bit switches one pane on or off and keeps the others in the order they were added. A
// mask of several bits replaces the whole list, and kSubNone empties it.
void CKLineCharts::ToggleSubIndicator(uint32_t bits) {
  if (bits == 0) return;
  if (bits == kSubNone) {
    m_subPaneList.clear();
    m_subIndicators = kSubNone;
    if (m_subPaneHeight != 0) m_savedSubPaneHeight = m_subPaneHeight;
    m_subPaneHeight = 0;
    Repaint();
    return;
  }
  // Clearing the lowest set bit leaves something only if more than one was set: 6 & 5 is 4, while
  // 4 & 3 is 0.
  if ((bits & (bits - 1)) != 0) {
    m_subPaneList.clear();
    for (uint32_t code : kSubPaneOrder) {
      // Further bits of the mask are dropped, so with more than five the earliest in kSubPaneOrder
      // win.
      if (m_subPaneList.size() >= kMaxSubPanes) break;
      if ((bits & code) != 0) m_subPaneList.push_back(static_cast<int>(code));
    }
  } else {
    auto found = std::find(m_subPaneList.begin(), m_subPaneList.end(), static_cast<int>(bits));
    if (found != m_subPaneList.end()) {
      m_subPaneList.erase(found);
    } else if (m_subPaneList.size() < kMaxSubPanes) {
      m_subPaneList.push_back(static_cast<int>(bits));
    }
  }
  // The mask is rebuilt from the list, so it holds no bit that was refused a pane and loses an
  // earlier kSubNone. Removing the last pane by toggling leaves 0, not kSubNone.
  m_subIndicators = OrOf(m_subPaneList);
  if (m_subPaneList.empty()) {
    if (m_subPaneHeight != 0) m_savedSubPaneHeight = m_subPaneHeight;
    m_subPaneHeight = 0;
  } else if (m_subPaneHeight == 0) {
    m_subPaneHeight = m_savedSubPaneHeight;
  }
  LayoutSubPanes();
  RecalcIndicators();
  RecalcLayout();
  Repaint();
}

void CKLineCharts::SetHighlighted(bool on) {
  if (on == m_highlighted) return;
  m_highlighted = on;
  Repaint();
}

void CKLineCharts::SetChartMaParams(const ChartMaParams& params) {
  m_maParams = params;
  RecalcIndicators();
  RecalcLayout();
  Repaint();
}

void CKLineCharts::SetSubIndicatorParams(const ChartSubIndicatorParams& params) {
  m_subParams = params;
  // Checks the stored copy before the recalculation reads it; the caller's parameters stay
  // untouched.
  ValidateSubIndicatorParams(&m_subParams);
  RecalcIndicators();
  RecalcLayout();
  Repaint();
}

void CKLineCharts::SetIndicatorFormulaParams(const IndicatorFormulaParams& params) {
  m_formulaParams = params;
  // A loaded formula reads the parameters through its prelude.
  if (!m_maiFormulaText.empty()) CompileMaiFormula(m_maiFormulaText);
}

// Takes over which indicators are shown, not their parameters, which remain this chart's own.
void CKLineCharts::CopyIndicatorSelection(const CKLineCharts& other) {
  m_kLineType = other.m_kLineType;
  m_mainOverlays = other.m_mainOverlays;
  m_subIndicators = other.m_subIndicators;
  if (&other != this) m_subPaneList = other.m_subPaneList;
  RecalcIndicators();
  RecalcLayout();
  Repaint();
}

void CKLineCharts::AddTradeRecord(ChartTradeRecordPtr record) {
  m_tradeRecords.push_back(std::move(record));
}

// Each side holds one line at most, as a new one replaces the old. A side other than 'B' or 'S'
// changes nothing. No repaint is asked for here.
void CKLineCharts::SetOrderPriceLine(char side, double price, int lots, int multiplier) {
  if (side == 'B') {
    m_buyOrderLines = {{price, lots, multiplier}};
  } else if (side == 'S') {
    m_sellOrderLines = {{price, lots, multiplier}};
  }
}

void CKLineCharts::ClearOrderPriceLines() {
  m_buyOrderLines.clear();
  m_sellOrderLines.clear();
}

void CKLineCharts::SetOrderMarkers(const std::vector<Py_StrategyOrderPtr>& markers) {
  // The chart's own list may be passed in just to have the bar indices worked out again.
  if (&markers != &m_orderMarkers) m_orderMarkers = markers;
  UpdateOrderMarkerBars();
}

// The offset must be set before the list is handed on, because UpdateOrderMarkerBars adds it to
// each timestamp. The overload without a feed goes on using the last offset.
void CKLineCharts::SetOrderMarkers(const std::vector<Py_StrategyOrderPtr>& markers, OrderMarkerFeed feed) {
  const bool live = feed == OrderMarkerFeed::kLive;
  m_markerTimeOffset = live ? kLiveMarkerTimeOffset : 0;
  m_markerTimesLocal = live;
  SetOrderMarkers(markers);
}

// Keeps one entry per marker, at the same position; -1 means the marker has no bar. The indices
// fit m_bars as it is now, so they must be worked out again when bars shift.
void CKLineCharts::UpdateOrderMarkerBars() {
  m_orderMarkerBars.assign(m_orderMarkers.size(), 0);
  for (size_t idx = 0; idx < m_orderMarkers.size(); ++idx) {
    const auto& order = m_orderMarkers[idx];
    if (!order || order->status == 5 || order->status == 6) {
      m_orderMarkerBars[idx] = -1;
    } else {
      m_orderMarkerBars[idx] = BarIndexAtTime(order->timestamp + m_markerTimeOffset);
    }
  }
}

// Finds the first bar at or after the time, or the last bar if there is none. With bars at 60, 120
// and 180, 90 gives index 1 and 200 gives index 2. m_bars must be sorted by time.
int ChartSeries::BarIndexAtTime(int64_t time) const {
  if (m_bars.empty()) return 0;
  // Rounds down to a multiple of 86400, also below zero, where a plain % would round up: 90000
  // becomes 86400, and -1 becomes -86400.
  if (m_barDurationSec >= 86400) time -= ((time % 86400) + 86400) % 86400;
  auto it = std::lower_bound(m_bars.begin(), m_bars.end(), time,
                             [](const KLineBar& bar, int64_t t) { return bar.time < t; });
  if (it == m_bars.end()) return static_cast<int>(m_bars.size()) - 1;
  return static_cast<int>(it - m_bars.begin());
}

// Looks the other way from BarIndexAtTime: with bars at 60, 120 and 180, 90 gives index 0. A time
// before the first bar also gives 0.
int ChartSeries::FindBarIndexAtOrBefore(int64_t time) const {
  if (m_barMap.empty()) return 0;
  auto it = m_barMap.upper_bound(time);
  if (it == m_barMap.begin()) return 0;
  return static_cast<int>(std::distance(m_barMap.begin(), it)) - 1;
}

void CKLineCharts::ScrollToLinkedTime() {
  m_barCount = static_cast<int>(m_bars.size());
  if (m_barCount == 0) return;
  // Leaves up to 20 bars of lead-in before the linked one: index 100 starts the view at 80, index
  // 5 at 0.
  m_firstVisible = std::max(0, FindBarIndexAtOrBefore(m_linkedTimeSource) - 20);
  m_lastVisible = std::min(m_firstVisible + m_visibleBars - 1, m_barCount - 1);
}

void CKLineCharts::ShowLinkedCursorAt(int64_t time) {
  if (m_bars.empty()) return;
  const int count = static_cast<int>(m_bars.size());
  m_linkedCursorTime = time;
  // Stays up until the last line, so whatever runs from here sees it. The early return comes
  // before it is raised; a return added further down would have to lower it.
  m_suppressCursorCallback = true;
  int lo = 0;
  int hi = count - 1;
  while (lo < hi) {
    // The middle is rounded up because lo moves to mid itself. With lo 3 and hi 4, rounding down
    // would give 3 again and never end.
    const int mid = lo + (hi - lo + 1) / 2;
    if (m_bars[mid].time > time) {
      hi = mid - 1;
    } else {
      lo = mid;
    }
  }
  if (lo < count - 1) {
    const int64_t d = m_bars[lo + 1].time - time;
    // Moves to the next bar only if it is strictly nearer. Between bars at 60 and 120, 100 goes to
    // 120, while the tie at 90 stays at 60. A time before the first bar stays on the first.
    if (d >= 0 && d < time - m_bars[lo].time) ++lo;
  }
  m_cursorIndex = std::clamp(lo, 0, count - 1);
  // The view moves only if the bar is outside it, and then puts the bar in the middle: bar 300
  // with 100 visible starts at 250.
  if (m_cursorIndex < m_firstVisible || m_cursorIndex > m_lastVisible) {
    m_firstVisible = std::max(0, m_cursorIndex - m_visibleBars / 2);
    m_lastVisible = std::min(m_firstVisible + m_visibleBars - 1, m_barCount - 1);
    RecalcLayout();
  }
  // Middle of the candle body, worked out after any scrolling because it counts from
  // m_firstVisible. Bar 12 in a view from 10, with slots of 8 and a body of 6, lies 19 pixels into
  // the pane.
  const int x =
      m_mainPaneX + static_cast<int>((m_cursorIndex - m_firstVisible) * m_slotWidth + m_bodyWidth * 0.5);
  m_crossPoint = {std::clamp(x, m_mainPaneX, m_mainPaneX + m_mainPaneW), m_mainPaneY + m_mainPaneH / 2};
  m_crossFlags |= 0x40;
  Repaint();
  m_suppressCursorCallback = false;
}

void CKLineCharts::HideLinkedCursor() {
  m_suppressCursorCallback = true;
  m_linkedCursorTime = 0;
  // Repaints only if the linked cursor was showing.
  if ((m_crossFlags & 0x40) != 0) {
    m_crossFlags &= ~0x40u;
    Repaint();
  }
  m_suppressCursorCallback = false;
}

// Puts the newest bar at the right end: 500 bars with 120 visible give 380 to 499. A cursor that
// still points at a bar is left there, otherwise it goes to the last one.
void ChartLayout::FollowLatestBar() {
  const int count = static_cast<int>(m_bars.size());
  m_barCount = count;
  if (count == 0) {
    m_lastVisible = -1;
    m_firstVisible = 0;
    m_cursorIndex = 0;
    return;
  }
  m_lastVisible = count - 1;
  m_firstVisible = std::max(0, count - m_visibleBars);
  if (m_cursorIndex < 0 || m_cursorIndex >= count) m_cursorIndex = count - 1;
}

// The tag is matched without regard to case. The caller receives the new control, or null for a
// tag that isn't a chart's.
zov::uikit::CControlUI* CreateStockChartsControl(std::string_view tag) {
  const std::string lower = zov::AsciiLower(tag);
  if (lower == "stockcharts") return new CKLineCharts();
  return nullptr;
}

}  // namespace quorvel::chart
