#pragma once
// The trade-escrow dialog: creates or edits one of the user's broker
// accounts on the strategy centre, with two small popups for the gateway
// kind and the run mode.

#include <cstdint>
#include <string>

#include "app/shell/create_strategy_dialogs.h"
#include "net/user_context.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app {

// `NormalizeTextToUtf8` of a server text; the kit's texts are UTF-8 already.
std::string ServerTextToWide(const std::string& text);
// "CTP", "东方财富证券", "MT5": the text the gateway button shows for a kind.
std::string GatewayButtonText(const std::string& kind);

// The first field of the record longer than its broker's field holds, named as
// the dialog names it with the limit ("应用名称 最多 10 字节（CTP 字段长度），现为 16 字节");
// "" when every field fits. The limits are bytes of the UTF-8 text, as the gateway counts.
std::string BrokerFieldProblem(const T_TradeInvestor& record);

class CCreateTradeescrowDialog final : public CFramelessDialog {
 public:
  static constexpr int kSaveKind = 0;

  const char* GetWindowClassName() const override { return "CCreateTradeescrowDialog"; }
  void OnClick(zov::uikit::TNotifyUI& msg) override;

  // Before the window exists.
  void SetEditInvestor(const T_TradeInvestor& investor);
  void SetGateway(const std::string& kind, bool chosen_by_user = true);
  void SetRemoteLocal(const std::string& mode);

  const std::string& gateway() const { return m_gateway; }
  const std::string& remoteLocal() const { return m_remoteLocal; }
  bool editMode() const { return m_editMode; }
  bool RequestPending() const { return pending_; }

 protected:
  std::string GetSkinFile() override { return "create.tradeescrow.xml"; }
  void InitWindow() override;
  // Escape cancels: 1 would make the caller reload as after a save.
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM wparam) override;
  zov::uikit::LRESULT HandleCustomMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                          zov::uikit::LPARAM lparam, bool& handled) override;

 private:
  void Save();
  void SetPending(bool pending);
  void OpenPopup(bool gateway);
  void ApplyResult(const GrpcBoolResult& result);

  std::string m_gateway = "ctp";
  std::string m_remoteLocal = "local";
  bool m_editMode = false;
  int32_t m_investorId = 0;
  int32_t m_status = 0;
  std::string m_brokerId, m_brokerName, m_tradeAccount, m_tradePassword, m_appId, m_authCode, m_appName;

  bool pending_ = false;
};

// The gateway-kind and run-mode popups: choices by control name.
class CEscrowListPopupWnd : public CAnchoredPopupWnd {
 public:
  CEscrowListPopupWnd(CCreateTradeescrowDialog* owner, zov::uikit::POINT anchor)
      : CAnchoredPopupWnd(anchor), owner_(owner) {}

 protected:
  void InitWindow() override;

  CCreateTradeescrowDialog* owner_;
};

class CGatewayListPopupWnd final : public CEscrowListPopupWnd {
 public:
  using CEscrowListPopupWnd::CEscrowListPopupWnd;
  const char* GetWindowClassName() const override { return "GatewayListPopupWnd"; }
  void Notify(zov::uikit::TNotifyUI& msg) override;

 protected:
  std::string GetSkinFile() override { return "gateway_list_popup.xml"; }
};

class CRemoteLocalListPopupWnd final : public CEscrowListPopupWnd {
 public:
  using CEscrowListPopupWnd::CEscrowListPopupWnd;
  const char* GetWindowClassName() const override { return "RemoteLocalListPopupWnd"; }
  void Notify(zov::uikit::TNotifyUI& msg) override;

 protected:
  std::string GetSkinFile() override { return "remotelocal_list_popup.xml"; }
};

// Runs the dialog modally: create mode ("创建交易托管", no parent), or edit
// mode for `investor` ("修改交易托管"). 1 saved, 2 cancelled.
int RunTradeescrowDialog(const T_TradeInvestor* investor, zov::uikit::HWND parent = nullptr);
// The main window's edit path: the investor from `trade_investors` of the
// user context, or the information box "未找到该投资人" (result 0) when it is
// not there; otherwise the dialog's result.
int RunEditTradeescrowDialog(int investor_id, zov::uikit::HWND parent);

}  // namespace quorvel::app
