#pragma once
// The quick order window: A-share limit orders for the trade-escrow page's
// selected account through the trading centre, with that account's summary,
// positions and quick orders. The main window keeps one and only hides it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/market_records.h"
#include "net/trading_center_client.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::pages {

struct stFlashOrderPosition {
  std::string code;  // normalised
  std::string name;
  int sellable = 0;
  double last_price = 0;
};

struct stFlashOrderEntry {
  int order_id = 0;
  std::string symbol;
  double price = 0;
  int volume = 0;
  int side = 0;  // 0 buy, 1 sell
  std::string status_text;
};

// The trading centre's quick-order calls and the window's notices.
class ITradeOrderServices {
 public:
  virtual ~ITradeOrderServices() = default;
  virtual bool SubmitQuickOrder(int investor_id, const std::string& symbol, double price, int volume,
                                int buy_sell, int& code, std::string& message, int* order_id) = 0;
  virtual bool CancelOrder(int strategy_id, int order_id, const std::string& symbol, int& code,
                           std::string& message) = 0;
  virtual bool GetQuickOrders(int investor_id, std::vector<QuickOrderRow>& rows) = 0;
  // The message popup after a submitted order or cancel.
  virtual void ShowNotice(const std::string& text) = 0;
};
// The process's trading centre client and the toast.
std::shared_ptr<ITradeOrderServices> MakeCentreTradeOrderServices();

class CTradeOrderWindow final : public zov::uikit::WindowImplBase {
 public:
  using TickPtr = std::shared_ptr<const T_TickData>;

  explicit CTradeOrderWindow(int side, std::shared_ptr<ITradeOrderServices> services = nullptr);
  const char* GetWindowClassName() const override { return "CTradeOrderWindow"; }
  void InitWindow() override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  void Notify(zov::uikit::TNotifyUI& msg) override;

  void SetSide(int side);
  void SetSymbolQuote(const std::string& code, const std::string& name, TickPtr quote, double available);
  void SetInvestorId(int investor_id) { investor_id_ = investor_id; }
  void ApplyAccountSnapshot(bool has_data, const std::string& snapshot_json);

  void RefreshOrdersList();
  // keep_typed: a quantity the user typed since the last side, fraction or
  // position choice stays in its edit.
  void RecalcOrderAmount(bool keep_typed = false);
  void ApplySideStyle();
  void SubmitOrder();
  void CancelSelectedOrder();

  int side() const { return side_; }
  int divisor() const { return divisor_; }
  double available() const { return available_; }
  const std::vector<stFlashOrderPosition>& positions() const { return positions_; }
  const std::vector<stFlashOrderEntry>& orders() const { return orders_; }

 protected:
  std::string GetSkinFolder() override { return {}; }
  std::string GetSkinFile() override { return "windows.flashorder.xml"; }
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM) override { return 0; }

 private:
  zov::uikit::CControlUI* Find(const char* name) const;
  void SetText(const char* name, const std::string& text);
  std::string ControlText(const char* name) const;
  // The bound quote while the code edit still shows its code; null otherwise.
  const T_TickData* ActiveQuote() const;
  void PickPosition(int index);
  void SelectFraction(int divisor);
  void ResetSnapshotLabels();
  void Warn(const std::string& text, const char* caption, unsigned type);

  int side_;
  int divisor_ = 6;
  double available_ = 0;
  double available_cash_ = 0;
  int investor_id_ = 0;
  TickPtr quote_;
  std::string quote_code_;   // the code edit's text when the quote was bound
  std::string written_qty_;  // the quantity text the last recalculation wrote
  std::vector<stFlashOrderPosition> positions_;
  std::vector<stFlashOrderEntry> orders_;
  std::shared_ptr<ITradeOrderServices> services_;
};

}  // namespace quorvel::pages
