#pragma once
// The detached live window: one live strategy in a window of its own. It owns
// no data source; the main window feeds it and runs the commands it hands
// back through its callbacks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainframe/page_controllers.h"
#include "mainframe/results/result_records.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::pages {

// The code's market-symbol name, else its A-share stock name, else the code.
std::string LookupDisplayName(const std::string& code);

class CLiveTradingDetachWindow final : public zov::uikit::WindowImplBase,
                                       public quorvel::mainframe::ILiveTradingDetachWindow {
 public:
  using WindowCallback = std::function<void(CLiveTradingDetachWindow*)>;
  using TextCallback = std::function<void(CLiveTradingDetachWindow*, const std::string&)>;

  explicit CLiveTradingDetachWindow(int32_t strategy_id) : strategy_id_(strategy_id) {}
  const char* GetWindowClassName() const override { return "CLiveTradingDetachWindow"; }
  void Notify(zov::uikit::TNotifyUI& msg) override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  zov::uikit::CControlUI* CreateControl(std::string_view class_name) override;

  // ILiveTradingDetachWindow
  zov::uikit::HWND GetHWND() const override { return CWindowWnd::GetHWND(); }
  int32_t StrategyId() const override { return strategy_id_; }
  void FillPositionsList(const std::vector<std::shared_ptr<T_Position>>& positions) override;
  void ApplyStrategyData(const quorvel::mainframe::StrategyDataResult& data) override;
  quorvel::chart::CKLineCharts* FindKLineChart() const override;
  zov::uikit::CPaintManagerUI* PaintManager() override { return &paint_manager_; }

  void SetClosedCallback(WindowCallback callback) { closed_ = std::move(callback); }
  // Called once the window has handled its last message.
  void SetFinalCallback(WindowCallback callback) { final_ = std::move(callback); }
  TextCallback symbol_callback;
  TextCallback command_callback;
  // A save result posted to this window (its own editor saved).
  std::function<void(CLiveTradingDetachWindow*, const quorvel::mainframe::ToastRequest&)> toast_callback;
  // Where this window's toasts show: below its save button, else near its top-left corner.
  zov::uikit::POINT ToastAnchor() const;

  void SetTitle(const std::string& title);
  void LoadCode(const std::string& code);
  void RefreshRunStatus();
  // The skin's colours on the window's panels, texts and lists, and on the
  // profit-and-loss panel and its chart.
  void ApplyPlChartTheme();
  void FillOrdersList(const std::vector<Py_StrategyOrderPtr>& orders);
  void FillClosedPositionsList(const std::vector<std::shared_ptr<T_Hold>>& holds);
  void FillOverviewLists(const std::shared_ptr<T_Balance>& balance, double init_cash);
  void AppendLogLine(const std::string& text);
  void SetLogLines(const std::vector<std::shared_ptr<stStrategyLog>>& entries);
  bool HasUniverseRow(const std::string& code) const { return universe_rows_.count(code) != 0; }
  void UpdateUniverseQuote(const std::string& code, double price, double change_percent);
  void RefreshPanelToggles();
  void UpdateUniverseWidth();
  zov::uikit::CControlUI* FindCodeEditor() const;
  // The code of the selected universe row; empty when none.
  std::string SelectedUniverseCode() const;

  const std::string& current_symbol() const { return current_symbol_; }
  const std::vector<std::string>& universe_codes() const { return universe_codes_; }

 protected:
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return "layout_strategy.livetrading.detached.xml"; }
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM) override { return 0; }
  void OnFinalMessage(zov::uikit::HWND hwnd) override;

 private:
  zov::uikit::CControlUI* Find(std::string_view name) const;
  void Forward(const std::string& command);
  bool ToggleControlVisible(std::string_view name);
  void ApplySkinColours();

  int32_t strategy_id_;
  std::string current_symbol_;
  std::vector<std::string> universe_codes_;
  std::map<std::string, zov::uikit::CControlUI*> universe_rows_;
  WindowCallback closed_;
  WindowCallback final_;
  bool universe_zndp_ = false;
};

}  // namespace quorvel::pages
