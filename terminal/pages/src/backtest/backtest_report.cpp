// The backtest report's figures and the columns that show them. One builder
// serves a finished centre run, a stored result and a local run; a local run
// fills the ratio cells from its own days and closes.

#include "pages/backtest/backtest_report.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/main_frame.h"
#include "mainframe/results/posted_results.h"
#include "mainframe/results/result_labels.h"
#include "pages/backtest/backtest_page_controller.h"
#include "pages/backtest/local_report_store.h"
#include "pages/charts/strategy_pl_chart.h"
#include "pages/frame/page_state.h"
#include "pages/lists/metric_row.h"
#include "pages/lists/overview_metrics.h"
#include "pages/lists/trade_rows.h"
#include "pages/theme/page_palette.h"
#include "strategy/backtest_report.h"
#include "strategy/ledger_records.h"
#include "zov/canvas/text_measurer.h"
#include "zov/uikit/horizontal_layout_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/list_container_element_ui.h"
#include "zov/uikit/list_header_ui.h"
#include "zov/uikit/list_ui.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;
using quorvel::mainframe::SetChangePercentLabel;
using quorvel::mainframe::SetLabelTextAndColor;
using quorvel::mainframe::SetSignedValueLabel;

namespace {

// Names given to labels that are created on first use. Later calls find the label by its name and
// reuse it instead of adding a second one.
constexpr const char* kLoadFailureBanner = "bt.load.failure";
constexpr const char* kReportSource = "bt.report.source";

// Keeps ASCII digits and drops the rest: "2024-01-05" gives "20240105" and "7次" gives "7".
std::string DigitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

// YYYYMMDD as YYYY-MM-DD; anything else as it is ("--" when empty).
std::string DashedDay(const std::string& digits) {
  // The length alone decides, so callers pass text that is already digits: "20240105" becomes
  // "2024-01-05", while "2024" comes back unchanged.
  if (digits.size() != 8) return digits.empty() ? "--" : digits;
  return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2);
}

}  // namespace

// Makes the daily series add up to the run's profit by appending one entry for the gap. With daily
// nets of 100 and -30 and a profit of 75, the sum is 70, so an entry with long_pl 5 is added. A
// gap of 0.01 or less counts as rounding and adds nothing.
void ReconcileDailySeries(std::vector<DailyPlEntry>& days, double profit, int32_t strategy_id) {
  double sum = 0;
  for (const DailyPlEntry& day : days) sum += DailyNet(day);
  if (std::fabs(sum - profit) <= 0.01) return;
  DailyPlEntry correction;
  // The correction repeats the last day's date, so two entries may share one date; with no days at
  // all the date stays empty.
  correction.trade_day = days.empty() ? std::string() : days.back().trade_day;
  correction.strategy_id = strategy_id;
  correction.long_pl = profit - sum;
  days.push_back(std::move(correction));
}

// The previous value starts at the initial cash, so the first day's result is measured from the
// money put in. The count starts at 0, so day 1 is accepted.
void LocalRunCurve::Reset(int32_t strategy_id, double init_cash) {
  strategy_id_ = strategy_id;
  init_cash_ = init_cash;
  last_value_ = init_cash;
  last_count_ = 0;
  days_.clear();
}

// Returns true when a day was added. The day count must rise: a repeated or older summary is
// ignored, and a jump from 3 to 5 gives a single entry holding the change of both days.
bool LocalRunCurve::AddDay(int32_t trading_days, const std::string& trade_day, double total_value) {
  // Summaries within a day carry no trade day; only the day's end counts.
  if (trade_day.empty() || trading_days <= last_count_) return false;
  DailyPlEntry day;
  day.trade_day = trade_day;
  day.strategy_id = strategy_id_;
  // A day's result is the change in total value since the last accepted day. From 100000, totals
  // of 100500 and then 100200 give 500 and -300, so the entries sum to the last total less the
  // initial cash.
  day.long_pl = total_value - last_value_;
  days_.push_back(std::move(day));
  last_value_ = total_value;
  last_count_ = trading_days;
  return true;
}

// Each row holds a caption, the text its cell is created with and the text written afterwards. The
// captions are also lookup keys that must match those of the formatted report cells, so changing
// one here alone leaves its cell unfilled. The tables are static, so the returned reference stays
// valid. A column other than left or center gets the right one.
const std::vector<ReportCellSpec>& ReportColumnSpec(int column) {
  static const std::vector<ReportCellSpec> kLeft = {
      {"策略收益", "", "0.00%"}, {"策略年化", "", "0.00%"}, {"基准收益", "", "0.00%"},
      {"基准年化", "", "0.00%"}, {"夏普比率", "", "0.0"},   {"最大回撤", "", "0.00%"},
      {"盈亏比", "", "0:0"},     {"胜率%", "", "0.00%"},    {"阿尔法", "", "0.00"},
      {"贝塔", "", "0.0"},       {"波动率", "", "0.00%"}};
  static const std::vector<ReportCellSpec> kCenter = {
      {"初始资金", "0", "0.00"}, {"回测周期", "Tick", ""}, {"开始日期", "--", ""},    {"结束日期", "--", ""},
      {"今日交易", "", ""},      {"盈利天数", "0", ""},    {"亏损天数", "0", ""},     {"开仓次数", "0", ""},
      {"多仓次数", "0", ""},     {"空仓次数", "0", ""},    {"回测时间", "0.000s", ""}};
  static const std::vector<ReportCellSpec> kRight = {
      {"总资产", "", "0.00"},     {"可用余额", "", "0.00"}, {"当前仓位", "", "0.00%"},
      {"今日净盈亏", "", "0.00"}, {"今日收益", "", "0.00"}, {"本周收益", "", "0.00"},
      {"本月收益", "", "0.00"},   {"浮动盈亏", "", "0.00"}, {"平仓盈亏", "", "0.00"},
      {"手续费", "", "0.00"},     {"净盈亏", "", "0.00"}};
  switch (column) {
    case kReportLeft:
      return kLeft;
    case kReportCenter:
      return kCenter;
    default:
      return kRight;
  }
}

// The result also indexes report_cells_, because the reset stores one entry per spec row in the
// same order. An unknown caption gives -1.
int ReportRow(int column, const char* caption) {
  const auto& spec = ReportColumnSpec(column);
  for (size_t i = 0; i < spec.size(); ++i) {
    // The string_view makes this a comparison of text; two plain char pointers would compare
    // addresses.
    if (std::string_view(spec[i].caption) == caption) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------- the columns

namespace {

// The caption and value cells of a report row.
CContainerUI* RowCells(CListUI* list, int index) {
  // Null means the row is not built as a container within a container; both passes below then
  // leave its widths alone.
  auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(index));
  return row != nullptr && row->GetCount() > 0 ? dynamic_cast<CContainerUI*>(row->GetItemAt(0)) : nullptr;
}

// The columns are one table: each as tall as the longest column's rows, so
// row n of every column sits on one line and the overview scrolls them
// together. Each column is as wide as its longest caption and value (a run's
// date range is long) and the last takes the rest, so no cell leaves its row
// and a resize needs no refit.
void FitReportColumns(zov::uikit::CPaintManagerUI& manager) {
  constexpr int kCellPadding = 8;
  constexpr int kColumnCount = static_cast<int>(std::size(kReportColumnNames));
  int height = 0;
  CListUI* lists[kColumnCount] = {};
  int caption_widths[kColumnCount] = {};
  int value_widths[kColumnCount] = {};
  zov::canvas::ITextMeasurer& measurer = manager.Measurer();
  auto text_width = [&measurer, &manager](CControlUI* cell) {
    auto* label = dynamic_cast<CLabelUI*>(cell);
    // A cell that is no label cannot be measured as text, so its present fixed width stands in.
    if (label == nullptr) return cell->GetFixedWidth();
    const RECT pad = label->GetTextPadding();
    // The text advance is rounded up before the padding is added, so a fraction of a pixel does
    // not cut the last character. An advance of 41.2 with paddings of 4 and 4 gives 42 + 8 + 8 =
    // 58.
    return static_cast<int>(
               std::ceil(measurer.Advance(manager.GetFont(label->GetFont()), label->GetText()))) +
           pad.left + pad.right + kCellPadding;
  };
  // Measuring comes first and setting second: a column's width and the shared height are not known
  // until the rows have been seen.
  for (int column = 0; column < kColumnCount; ++column) {
    auto* list = dynamic_cast<CListUI*>(manager.FindControl(kReportColumnNames[column]));
    if (list == nullptr) continue;
    lists[column] = list;
    int rows = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
      // Added before the cell test, so a row without the two cells still counts towards the
      // height.
      rows += list->GetItemAt(i)->GetFixedHeight();
      CContainerUI* cells = RowCells(list, i);
      if (cells == nullptr || cells->GetCount() < 2) continue;
      caption_widths[column] = std::max(caption_widths[column], text_width(cells->GetItemAt(0)));
      value_widths[column] = std::max(value_widths[column], text_width(cells->GetItemAt(1)));
    }
    height = std::max(height, rows);
  }
  // A height of 0 means no list had rows with a height; the container then keeps the height it
  // has.
  if (CControlUI* columns = manager.FindControl("bt.report.columns"); columns != nullptr && height > 0)
    columns->SetFixedHeight(height);
  for (int column = 0; column < kColumnCount; ++column) {
    CListUI* list = lists[column];
    if (list == nullptr) continue;
    const int caption_width = caption_widths[column];
    const int value_width = value_widths[column];
    for (int i = 0; i < list->GetCount(); ++i) {
      CContainerUI* cells = RowCells(list, i);
      if (cells == nullptr || cells->GetCount() < 2) continue;
      cells->GetItemAt(0)->SetFixedWidth(caption_width);
      cells->GetItemAt(1)->SetFixedWidth(value_width);
    }
    // The last column takes what is left, so the table ends at the overview's edge.
    list->SetFixedWidth(column + 1 < kColumnCount ? caption_width + value_width : 0);
  }
}

}  // namespace

// Returns the value label, which the reset stores for later updates. The hook is tried first, and
// a null from it leads to the shared builder.
CControlUI* BacktestPageController::AddReportCell(CListUI* list, const std::string& caption,
                                                  const std::string& value, int caption_width,
                                                  int value_width) {
  if (list == nullptr) return nullptr;
  if (CControlUI* shared = hooks_.add_metric_cell(list, caption, value, caption_width, value_width))
    return shared;
  // The overview's cell builder is not there: the same row, from the shared builder.
  return AddMetricRow(list, caption, value, caption_width, value_width);
}

std::string BacktestPageController::FormatDays(int count, const std::string& unit) {
  return FormatCountUnitText(count, unit);
}

void BacktestPageController::FormatCountWithUnit(CControlUI* label, int count, const std::string& unit) {
  quorvel::app::SetCountWithUnit(label, count, unit);
}

// Rebuilds the rows from the specs and refills report_cells_, so it has to run before a new result
// is written through ReportCell. Afterwards the cells hold placeholders and no figure of an
// earlier run remains in them.
void BacktestPageController::ResetBacktestReportCells() {
  for (int column = kReportLeft; column <= kReportRight; ++column) {
    std::vector<CControlUI*>& values = report_cells_[column];
    // Cleared before the list is looked up, so a column whose list is not found keeps no pointers
    // to old labels.
    values.clear();
    auto* list = dynamic_cast<CListUI*>(Find(kReportColumnNames[column]));
    if (list == nullptr) continue;
    if (CListHeaderUI* header = list->GetHeader()) header->SetVisible(false);
    list->RemoveAll();
    for (const ReportCellSpec& cell : ReportColumnSpec(column)) {
      // A null result is stored too; skipping it would shift the later cells against their spec
      // rows.
      values.push_back(AddReportCell(list, cell.caption, cell.created, 100, 100));
    }
    const auto& spec = ReportColumnSpec(column);
    for (size_t i = 0; i < spec.size(); ++i) {
      // An empty second text means the creation text stays, as with "Tick" for 回测周期.
      if (values[i] != nullptr && *spec[i].then != '\0') SetLabelTextAndColor(values[i], spec[i].then, 0);
    }
  }
  // The spec leaves this cell blank because its text joins a count and a unit, which the count
  // formatter has to write.
  if (CControlUI* days = ReportCell(kReportCenter, "今日交易")) {
    FormatCountWithUnit(days, 0, "次");
    SetLabelTextAndColor(days, FormatDays(0, "次"), 0);
  }
  FitReportColumns(frame_.paint_manager());
}

// Empty text ends the failure state: an existing banner is updated with it, the figures stay, and
// no banner is created just to be empty.
void BacktestPageController::ShowLoadFailure(const std::string& text) {
  // On the report's title bar, which shows whichever sections are folded.
  CControlUI* banner = Find(kLoadFailureBanner);
  if (banner == nullptr) {
    auto* bar = dynamic_cast<CContainerUI*>(Find("bt.metrics.bar"));
    if (bar == nullptr || text.empty()) return;
    auto* label = new CLabelUI();
    label->SetName(kLoadFailureBanner);
    label->SetTextStyle(DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    CControlUI* title = Find("bt.overview.title");
    // Directly after the title, or at the front of the bar when there is no title.
    const int at = title != nullptr ? bar->GetItemIndex(title) + 1 : 0;
    // A refused label has no parent to own it, so it is deleted here.
    if (!bar->AddAt(label, at)) {
      delete label;
      return;
    }
    banner = label;
  }
  ShowLoadFailureBanner(banner, text);
  if (text.empty()) return;
  // Nothing was read: no figure is shown as if it were one.
  for (const std::vector<CControlUI*>& values : report_cells_) {
    for (CControlUI* value : values) SetLabelTextAndColor(value, "--", 0);
  }
}

// Looks the label up by caption and returns null when it cannot be trusted to be on screen, so
// callers have to allow for null.
CControlUI* BacktestPageController::ReportCell(int column, const char* caption) const {
  const int row = ReportRow(column, caption);
  const std::vector<CControlUI*>& values = report_cells_[column];
  // Before the first reset the column's vector is empty, so a valid row number alone is not
  // enough.
  if (row < 0 || row >= static_cast<int>(values.size())) return nullptr;
  // A column rebuilt elsewhere leaves the remembered labels behind.
  auto* list = dynamic_cast<CListUI*>(Find(kReportColumnNames[column]));
  if (list == nullptr || list->GetCount() != static_cast<int>(values.size())) return nullptr;
  return values[row];
}

// Writes the cells the report names and leaves the others as they are, so the reset has to come
// first.
void BacktestPageController::ApplyReportCells(const quorvel::strategy::BacktestReport& report) {
  const PagePalette palette = CurrentPagePalette();
  for (const quorvel::strategy::ReportCellText& cell : quorvel::strategy::FormatBacktestReportCells(report)) {
    CControlUI* label = ReportCell(cell.column, cell.caption.c_str());
    if (label == nullptr) continue;
    // This one cell takes its number from report.today_trades and ignores the ready-made text.
    const bool count = cell.caption == "今日交易";
    if (count) FormatCountWithUnit(label, report.today_trades, "次");
    // The count as the window writes counts in its language ("7次", "7").
    SetLabelTextAndColor(label, count ? FormatDays(report.today_trades, "次") : cell.text,
                         cell.sign > 0   ? palette.RiseColor
                         : cell.sign < 0 ? palette.FallColor
                                         : 0);
  }
  // The new figures may be wider than the placeholders the columns were fitted to.
  FitReportColumns(frame_.paint_manager());
}

// Fills the page in layers: placeholders, then the centre's figures and curve, then a kept local
// report over both if there is one. The days are taken by value because a correction entry may be
// added to them. Without a balance the cells stay at their placeholders and the days are plotted
// uncorrected.
bool BacktestPageController::FillBacktestReport(int32_t strategy_id,
                                                const std::shared_ptr<T_Balance>& balance,
                                                std::vector<DailyPlEntry> days, double init_cash) {
  ResetBacktestReportCells();
  if (balance) {
    quorvel::strategy::BacktestReport report;
    report.strategy_id = strategy_id;
    report.balance = *balance;
    // Trades of the run's last trading day, its night session included, from
    // its own orders (the record's day count is not a trade count).
    const auto& orders = frame_.results().backtest().orders;
    // Counts from the end: 1 is the last day, 2 the one before. Asking beyond the start gives an
    // empty string, as day_of(2) does for a one-day run.
    const auto day_of = [&days](size_t from_end) {
      return days.size() >= from_end
                 ? quorvel::mainframe::ExtractEightDigitDate(DigitsOf(days[days.size() - from_end].trade_day))
                 : std::string();
    };
    // With days ending on 2024-01-04 and 2024-01-05 the second call gets "20240105" and
    // "20240104". Without days, the balance's end date stands in and there is no previous day to
    // pass.
    report.today_trades =
        days.empty() ? quorvel::mainframe::CountTradesOnDay(
                           orders, quorvel::mainframe::ExtractEightDigitDate(DigitsOf(balance->end_dt)))
                     : quorvel::mainframe::CountTradesOnTradingDay(orders, day_of(1), day_of(2));
    // The benchmark's figures from its returns the record keeps per day, as
    // the console report works them out.
    std::vector<double> benchmark;
    // One value per day, in the order of the series, so the vector's length matches the day count
    // passed with it.
    for (const DailyPlEntry& day : days) benchmark.push_back(day.benchmark_return);
    quorvel::strategy::SetBenchmarkFigures(report, benchmark, days.size());
    ApplyReportCells(report);
    // Has to come after the trade count and the benchmark. An added correction would raise the day
    // count by one and make the last two entries carry the same date.
    ReconcileDailySeries(days, balance->profit, strategy_id);
  }
  report_days_ = days;
  SetBacktestPlSeries(report_days_, init_cash);
  // A kept local report names its own source. Otherwise the centre is named if it gave a balance,
  // and empty text hides the label.
  if (!ApplyKeptLocalReport(strategy_id)) ShowReportSource(balance ? "服务端回测" : "");
  return true;
}

void BacktestPageController::ForgetLocalBacktestReport(int32_t strategy_id) {
  ForgetLocalReport(LocalReportFolder(), strategy_id);
}

// Gathers the run from the curve, the result tables and the cells on screen, so these must already
// hold the finished run. Rows are copied by value and null ones are left out.
void BacktestPageController::KeepLocalReport(const quorvel::strategy::BacktestReport& report) {
  StoredLocalReport kept;
  // A report without a strategy id takes the one its curve was started with.
  kept.strategy_id = report.strategy_id != 0 ? report.strategy_id : local_curve_.strategy_id();
  kept.finished_at = static_cast<int64_t>(std::time(nullptr));
  kept.init_cash = local_curve_.init_cash();
  kept.days = local_curve_.days();
  const quorvel::mainframe::BacktestResultTables& run = frame_.results().backtest();
  for (const Py_StrategyOrderPtr& order : run.orders) {
    if (order) kept.orders.push_back(*order);
  }
  for (const auto& [key, position] : run.positions) {
    if (position) kept.positions.push_back(*position);
  }
  for (const auto& [order_id, hold] : run.closes) {
    if (hold) kept.closes.push_back(*hold);
  }
  for (const quorvel::strategy::ReportCellText& cell : quorvel::strategy::FormatBacktestReportCells(report)) {
    // The text on screen is preferred, so the stored report reads as the user saw it; the
    // formatted text is used when the label is not available.
    const CControlUI* label = ReportCell(cell.column, cell.caption.c_str());
    kept.cells.push_back(
        {cell.column, cell.caption, label != nullptr ? label->GetText() : cell.text, cell.sign});
  }
  // A failed save is logged and goes no further: the report stays on screen with its caption.
  if (const zov::Status saved = SaveLocalReport(LocalReportFolder(), kept); !saved.ok())
    spdlog::warn("本地回测结果未能保存: {}", saved.message());
  ShowReportSource(LocalReportCaption(kept));
}

// When nothing is kept it returns false before touching the page, so the caller's figures stand.
bool BacktestPageController::ApplyKeptLocalReport(int32_t strategy_id) {
  const std::optional<StoredLocalReport> kept = LoadLocalReport(LocalReportFolder(), strategy_id);
  if (!kept) return false;
  const PagePalette palette = CurrentPagePalette();
  for (const StoredReportCell& cell : kept->cells) {
    // ReportCell indexes report_cells_ by column without a range check, so a stored column outside
    // the three is skipped here.
    if (cell.column < kReportLeft || cell.column > kReportRight) continue;
    std::string text = cell.text;
    // Kept as it was shown, maybe in another language: the count again in this one.
    if (cell.caption == "今日交易") {
      const std::string digits = DigitsOf(text);
      // std::stoi throws when the number does not fit an int. Up to eight digits, at most
      // 99999999, fit; longer text is shown as stored. "7次" is read as 7 and written again with
      // the present unit text.
      if (!digits.empty() && digits.size() < 9) text = FormatDays(std::stoi(digits), "次");
    }
    SetLabelTextAndColor(ReportCell(cell.column, cell.caption.c_str()), text,
                         cell.sign > 0   ? palette.RiseColor
                         : cell.sign < 0 ? palette.FallColor
                                         : 0);
  }
  FitReportColumns(frame_.paint_manager());
  report_days_ = kept->days;
  SetBacktestPlSeries(report_days_, kept->init_cash);
  ApplyKeptLocalLists(*kept);
  ShowReportSource(LocalReportCaption(*kept));
  return true;
}

// Replaces the result tables and the visible lists together. The tables are filled even when a
// list control is not found, because the charts draw from the tables.
void BacktestPageController::ApplyKeptLocalLists(const StoredLocalReport& kept) {
  // The centre's rows of the strategy are another run's: the kept run's replace them.
  quorvel::mainframe::PostedResults& results = frame_.results();
  quorvel::mainframe::BacktestResultTables& run = results.backtest();
  auto& trading = frame_.state().pages->Trading();
  run.orders.clear();
  run.order_index.clear();
  auto* orders = dynamic_cast<CListUI*>(Find("list_orders.backtest"));
  if (orders != nullptr) orders->RemoveAll();
  for (const Py_StrategyOrder& row : kept.orders) {
    run.orders.push_back(std::make_shared<Py_StrategyOrder>(row));
    if (orders != nullptr) trading.FillOrderRows(orders, row);
  }
  run.closes.clear();
  auto* closes = dynamic_cast<CListUI*>(Find("list_closeposition.backtest"));
  if (closes != nullptr) closes->RemoveAll();
  for (const T_Hold& row : kept.closes) {
    auto hold = std::make_shared<T_Hold>(row);
    // Keyed by order id, so a later close with the same id takes the earlier one's place in the
    // table.
    run.closes[hold->order_id] = hold;
    if (closes != nullptr) trading.FillClosePositionRows(closes, *hold);
  }
  run.positions.clear();
  for (const T_Position& row : kept.positions) {
    // The side is part of the key, so a long and a short position in one symbol stay separate. Any
    // side but 'S' counts as 'B'.
    run.positions[quorvel::mainframe::FormatPositionKey(row.symbol, row.buysell == 'S' ? 'S' : 'B')] =
        std::make_shared<T_Position>(row);
  }
  // Comes after the loop, when the position table is complete.
  results.RefillBacktestPositions();
  // Last, because the markers are drawn from the orders and closes loaded above.
  RefreshBacktestOrderMarkers();
}

// Creates its label on the first non-empty text and reuses it afterwards; empty text hides it.
void BacktestPageController::ShowReportSource(const std::string& text) {
  CControlUI* source = Find(kReportSource);
  if (source == nullptr) {
    auto* bar = dynamic_cast<CContainerUI*>(Find("bt.metrics.bar"));
    if (bar == nullptr || text.empty()) return;
    auto* label = new CLabelUI();
    label->SetName(kReportSource);
    label->SetTextStyle(DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    CControlUI* title = Find("bt.overview.title");
    // Made here, not in the skin: take the title's colour and font so it reads on every skin.
    if (auto* title_label = dynamic_cast<CLabelUI*>(title)) {
      label->SetTextColor(title_label->GetTextColor());
      label->SetFont(title_label->GetFont());
    }
    if (!bar->AddAt(label, title != nullptr ? bar->GetItemIndex(title) + 1 : 0)) {
      delete label;
      return;
    }
    source = label;
  }
  const std::string shown = quorvel::app::CUiLanguageManager::Instance().Translate(text);
  source->SetText(shown);
  // The label cuts long text with an ellipsis, so the tooltip carries the whole of it.
  source->SetToolTip(shown);
  source->SetVisible(!text.empty());
}

// Callers pass report_days_, so the series is still held by the page when no chart control is
// found.
void BacktestPageController::SetBacktestPlSeries(const std::vector<DailyPlEntry>& items, double init_cash) {
  auto* chart = dynamic_cast<CStrategyPlChartUI*>(Find("strategy.plchart.backtest"));
  if (chart == nullptr) return;
  chart->SetInitCash(init_cash);
  chart->SetSeries(items);
  chart->ApplyTheme();
}

// Runs before the engine is started, so the first day summary meets an empty curve with the right
// initial cash.
void BacktestPageController::ResetLocalRunReport(const LocalBacktestRequest& request) {
  ResetBacktestReportCells();
  // What the run was given is known from its start; the engine reports only what changes.
  SetLabelTextAndColor(ReportCell(kReportCenter, "初始资金"), fmt::format("{:0.2f}", request.init_cash), 0);
  SetLabelTextAndColor(ReportCell(kReportCenter, "开始日期"), DashedDay(request.start_date), 0);
  SetLabelTextAndColor(ReportCell(kReportCenter, "结束日期"), DashedDay(request.end_date), 0);
  FitReportColumns(frame_.paint_manager());
  // The finish handler compares its strategy id with the one stored here.
  local_curve_.Reset(request.strategy_id, request.init_cash);
  report_days_.clear();
  SetBacktestPlSeries(report_days_, request.init_cash);
}

void BacktestPageController::OnBacktestDaySummary(const quorvel::strategy::PortfolioSummary& summary) {
  if (!local_run_active_) return;
  // A summary that adds no day returns here, so the chart is redrawn once per trading day and not
  // for each message.
  if (!local_curve_.AddDay(summary.trading_days, summary.trade_day, summary.total_value)) return;
  report_days_ = local_curve_.days();
  SetBacktestPlSeries(report_days_, local_curve_.init_cash());
}

void BacktestPageController::OnLocalBacktestFinished(int32_t strategy_id,
                                                     const quorvel::strategy::BacktestReport* report) {
  // Drops a finish that belongs to no active local run or to another strategy, so it cannot
  // overwrite what the page shows now.
  if (!local_run_active_ || strategy_id != local_curve_.strategy_id()) return;
  local_run_active_ = false;
  // The direct redraw at the end covers a pending one. With the run flag down, later refreshes are
  // no longer deferred.
  markers_pending_ = false;
  // Without a report the cells and closes keep what arrived during the run, and nothing is stored.
  if (report != nullptr) {
    ApplyReportCells(*report);
    // The closes as the run booked them, one row per closing order.
    auto& closes = frame_.results().backtest().closes;
    // Emptied first, so the report's closes replace the rows collected during the run and do not
    // double them.
    closes.clear();
    auto* list = dynamic_cast<CListUI*>(Find("list_closeposition.backtest"));
    if (list != nullptr) list->RemoveAll();
    auto& trading = frame_.state().pages->Trading();
    for (const T_Hold& row : report->closes) {
      auto hold = std::make_shared<T_Hold>(row);
      // The symbol is normalised before the row is stored, shown and kept.
      hold->symbol = trading.NormalizeSymbolCode(row.symbol, "");
      closes[hold->order_id] = hold;
      trading.FillClosePositionRows(list, *hold);
    }
    // Must follow the cell update and the loop above, because it copies the label texts and the
    // closes table.
    KeepLocalReport(*report);
  }
  ApplyBacktestOrderMarkers();
  // What the report shows of the run, for support and the program's own checks.
  auto* orders = dynamic_cast<CListUI*>(Find("list_orders.backtest"));
  spdlog::info("本地回测完成: 策略 {} 收益曲线 {} 个交易日, 委托 {} 行, 平仓 {} 笔", strategy_id,
               local_curve_.days().size(), orders != nullptr ? orders->GetCount() : 0,
               frame_.results().backtest().closes.size());
}

}  // namespace quorvel::pages
