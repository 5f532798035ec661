#pragma once
// The backtest page: a run on the strategy centre or in the local engine,
// its report and equity curve, the K-line range with the run's orders on the
// charts, and the column's folding sections. It owns this state; the
// strategy pages route the main window's backtest messages to it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mainframe/page_controllers.h"
#include "pages/backtest/backtest_report.h"
#include "pages/backtest/backtest_run.h"
#include "zov/uikit/ui_types.h"

namespace zov::uikit {
class CControlUI;
class CListUI;
}  // namespace zov::uikit

namespace quorvel::mainframe {
class CMainFrame;
}

namespace quorvel::pages {

struct PageState;
struct StoredLocalReport;

// What the page borrows from the other pages.
struct BacktestPageHooks {
  std::function<void(const std::string& key)> clear_log_view;
  std::function<void(int32_t strategy_id)> subscribe_status;
  // Left-bottom corner of a button in screen coordinates.
  std::function<std::optional<zov::uikit::POINT>(std::string_view button_name)> button_anchor;
  std::function<zov::uikit::UINT(zov::uikit::HMENU, int x, int y, zov::uikit::HWND)> run_menu;
  std::function<void(zov::uikit::CControlUI* button, bool expanded)> style_fold_button;
  // The overview's cell builder; null: the page builds the same row itself.
  std::function<zov::uikit::CControlUI*(zov::uikit::CListUI* list, const std::string& caption,
                                        const std::string& value, int caption_width, int value_width)>
      add_metric_cell;
  // The smallest symbol of the backtest universe's rows.
  std::function<std::string()> first_universe_symbol;
};

class BacktestPageController final : public quorvel::mainframe::IBacktestPage {
 public:
  // `state`: the pages' shared state (the page shown, the layout).
  BacktestPageController(quorvel::mainframe::CMainFrame& frame, PageState& state, BacktestPageHooks hooks);
  ~BacktestPageController() override;

  // ---- the run
  // "bt.backtest.code": a run on the strategy centre or in the local engine.
  void RunBacktestCode() override;
  // "bt.stop.code": the local run, else the backtest strategy on the centre.
  void StopBacktestCode() override;
  // "bt.start_dt", "bt.end_dt", "bt.kline.start_dt", "bt.kline.end_dt": the date picker.
  void PickBacktestDate(zov::uikit::CControlUI* field) override;
  // The editor's code arrived: the local run starts with a fresh report.
  void StartLocalBacktestWithCode(const LocalBacktestRequest& request);
  // The local engine (default: the engine's run manager posting to the window).
  void SetLocalBacktestRunner(std::unique_ptr<ILocalBacktestRunner> runner);
  void ShowReplaySpeedMenu(zov::uikit::CControlUI* sender) override;
  void ApplyReplaySpeedChoice(zov::uikit::UINT command);
  bool local_backtest_active() const { return local_run_active_; }

  // ---- the K-line panel
  void QueryBacktestKLines() override;
  void RefreshBacktestOrderMarkers() override;
  void FlushBacktestOrderMarkers() override;
  void FillBacktestKLineRange() override;
  bool ReadBacktestKLineRange(std::string& start, std::string& end) override;
  bool ApplyBacktestBarsToChart(quorvel::chart::CKLineCharts* chart, int period_index,
                                const std::string& market_id, const std::string& symbol,
                                const std::string& ktype, const std::string& start_date,
                                const std::string& end_date) override;
  bool BacktestBarsRefreshing() override { return force_reload_; }
  // Local runs' bars reach the charts through the market watch; the page keeps none.
  bool ApplyStrategyBarsToChart(quorvel::chart::CKLineCharts* /*chart*/, const std::string& /*symbol*/,
                                const std::string& /*ktype*/, int /*period_index*/) override {
    return false;
  }
  std::string FirstBacktestUniverseSymbol() override;

  // ---- the report
  // A caption and value row of a report column (the overview's cell builder).
  zov::uikit::CControlUI* AddReportCell(zov::uikit::CListUI* list, const std::string& caption,
                                        const std::string& value, int caption_width, int value_width);
  bool FillBacktestReport(int32_t strategy_id, const std::shared_ptr<T_Balance>& balance,
                          std::vector<DailyPlEntry> days, double init_cash) override;
  // The equity curve on the backtest page's P/L chart.
  void SetBacktestPlSeries(const std::vector<DailyPlEntry>& items, double init_cash) override;
  void OnBacktestDaySummary(const quorvel::strategy::PortfolioSummary& summary) override;
  void OnLocalBacktestFinished(int32_t strategy_id, const quorvel::strategy::BacktestReport* report) override;
  void ShowLoadFailure(const std::string& text) override;
  void ForgetLocalBacktestReport(int32_t strategy_id) override;
  // The three report columns with their initial texts.
  void ResetBacktestReportCells();
  // The value label of a report row; null when the column was rebuilt elsewhere.
  zov::uikit::CControlUI* ReportCell(int column, const char* caption) const;
  // A report count reads "{n}{unit}" in the current language ("7次", "7" in English).
  std::string FormatDays(int count, const std::string& unit) override;
  void FormatCountWithUnit(zov::uikit::CControlUI* label, int count, const std::string& unit) override;
  // The equity curve the report last showed.
  const std::vector<DailyPlEntry>& backtest_report_days() const { return report_days_; }

  // ---- the column's sections
  // Folds or opens one section, then shares the column's height among the
  // K-line, equity and metrics sections.
  void LayoutBacktestPanels(const char* section, const char* body, const char* toggle, bool unfold,
                            int unfolded_height, int folded_height) override;
  // Compact: the heights of the three trade-list sections within `room`
  // pixels (an open one never below its header and two rows); their sum.
  int FitTradeLists(int room);
  // The K-line section in the state the user left it: a hidden page's
  // controls read as not visible, so its own record decides.
  void RelayoutBacktestColumn() override;
  // The sections' states for the current layout.
  void ApplyBacktestSections(bool compact);
  // Flips the section whose fold button this is.
  void ToggleBacktestSection(std::string_view toggle_name);
  // Whether a part of the column (a section body, the equity panel, the
  // chart group) is open, as last set, also while the page is hidden.
  bool BacktestPartShown(const std::string& name) const;
  void SetBacktestPartShown(const std::string& name, bool shown);

 private:
  ILocalBacktestRunner* BacktestRunner();
  void ClearBacktestResult();
  void ResetLocalRunReport(const LocalBacktestRequest& request);
  void ApplyBacktestOrderMarkers();
  // Every cell of the three columns from a report.
  void ApplyReportCells(const quorvel::strategy::BacktestReport& report);
  // Keeps the finished local run for the next start, and says it is shown.
  void KeepLocalReport(const quorvel::strategy::BacktestReport& report);
  // The stored local run of the strategy in place of the centre's, when one is kept.
  bool ApplyKeptLocalReport(int32_t strategy_id);
  void ApplyKeptLocalLists(const StoredLocalReport& kept);
  // Which run the report shows, on the report's title bar; empty hides it.
  void ShowReportSource(const std::string& text);
  bool BacktestPageShown() const;
  void WriteSetting(int key, int value, const char* remark);
  zov::uikit::CControlUI* Find(std::string_view name) const;
  zov::uikit::HWND Window() const;

  quorvel::mainframe::CMainFrame& frame_;
  PageState& state_;
  BacktestPageHooks hooks_;
  std::unique_ptr<ILocalBacktestRunner> backtest_runner_;
  bool local_run_active_ = false;
  LocalRunCurve local_curve_;
  std::vector<DailyPlEntry> report_days_;
  std::vector<zov::uikit::CControlUI*> report_cells_[3];
  // While the query button asks for the range anew, the cache is bypassed.
  bool force_reload_ = false;
  // Marker refreshes put off while a local run streams its orders.
  bool markers_pending_ = false;
  std::map<std::string, bool> backtest_parts_;
};

}  // namespace quorvel::pages
