#pragma once
// A detached market-watch window: one market's numbered symbol list, its
// information panel and a K-line chart, opened from the market-watch page.
// Selecting a row hands the symbol to the opener; closing tells the opener,
// which releases the window after its last message.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/market_info_records.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::chart {
class CKLineCharts;
}

namespace zov::uikit {
class CListUI;
}

namespace quorvel::market {

class CMarketInformationUI;

class CZndpDetachWindow final : public zov::uikit::WindowImplBase {
 public:
  using Pool = std::vector<std::shared_ptr<stZndpStockData>>;

  explicit CZndpDetachWindow(int market) : market_(market) {}

  // "量化盯盘 - A股", "量化盯盘 - 港股", "量化盯盘 - 期货", else "量化盯盘".
  static std::string TitleOf(int market);
  // The A-share, Hong Kong or futures skin; the A-share one for other markets.
  static std::string SkinFileOf(int market);

  const char* GetWindowClassName() const override { return "CZndpDetachWindow"; }
  void InitWindow() override;
  void Notify(zov::uikit::TNotifyUI& msg) override;
  zov::uikit::CControlUI* CreateControl(std::string_view class_name) override;

  void SetDestroyCallback(std::function<void(CZndpDetachWindow*)> callback) {
    on_destroy_ = std::move(callback);
  }
  std::function<void(CZndpDetachWindow*, const std::string& symbol)> on_symbol_selected;
  // Called from the window's final message: the opener may release it then.
  std::function<void(CZndpDetachWindow*)> on_final;

  CMarketInformationUI* FindMarketInfoPanel();
  quorvel::chart::CKLineCharts* FindChart();
  void FillStocksList(const Pool& pool) { FillList(stocks_, pool); }
  void FillHkStocksList(const Pool& pool) { FillList(hk_stocks_, pool); }
  void FillFuturesList(const Pool& pool) { FillList(futures_, pool); }

  int market() const { return market_; }
  std::string GetSkinFileName() { return GetSkinFile(); }
  const std::string& current_symbol() const { return current_symbol_; }
  void set_current_symbol(const std::string& symbol) { current_symbol_ = symbol; }
  const std::vector<std::string>& row_symbols() const { return row_symbols_; }

 protected:
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return SkinFileOf(market_); }
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  void OnFinalMessage(zov::uikit::HWND hwnd) override;

 private:
  void FillList(zov::uikit::CListUI* list, const Pool& pool);

  int market_ = 0;
  std::function<void(CZndpDetachWindow*)> on_destroy_;
  std::string current_symbol_;
  std::vector<std::string> row_symbols_;
  zov::uikit::CListUI* stocks_ = nullptr;
  zov::uikit::CListUI* hk_stocks_ = nullptr;
  zov::uikit::CListUI* futures_ = nullptr;
};

}  // namespace quorvel::market
