#pragma once
// BankFuturesFrame: "银期转账", moving money between a registered bank
// account and the futures account through the CTP session of the moment.
// Closing only hides it; both password boxes are emptied after each request
// and when the window hides.

#include <wx/frame.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ctp_api/trader_records.h"
#include "tolmarx/event_bus/subscription.h"

class wxStaticText;
namespace tolmarx::event_bus {
class IEventBus;
}
namespace quorvel::gateway {
class GatewayComboBox;
class GatewayInputBox;
}  // namespace quorvel::gateway

namespace quorvel::gateway::ctp {

class CtpTradeSpiImpl;

// The amount a transfer may carry: a number of at least 0.01, else nothing.
bool ParseTransferAmount(const std::string& text, double* amount);

class BankFuturesFrame : public wxFrame {
 public:
  using SessionSource = std::function<std::shared_ptr<CtpTradeSpiImpl>()>;

  BankFuturesFrame(wxWindow* parent, tolmarx::event_bus::IEventBus* bus);

  void SetTradeSession(std::shared_ptr<CtpTradeSpiImpl> session);
  // Asked at every request, so a restarted service run is used.
  void SetSessionSource(SessionSource source) { session_source_ = std::move(source); }
  void QueryBankAccounts();

  void OnBankAccounts(const std::vector<std::shared_ptr<CThostFtdcAccountregisterField>>& accounts);
  void OnTransferDone(const CThostFtdcRspTransferField& notice);
  // Both directions; true when the request went to the front.
  bool RequestTransfer(bool to_futures);

  // Test access.
  GatewayComboBox* bank_account() const { return bank_account_; }
  GatewayInputBox* fund_password() const { return fund_password_; }
  GatewayInputBox* bank_password() const { return bank_password_; }
  GatewayInputBox* amount() const { return amount_; }
  wxStaticText* status() const { return status_; }
  int queries() const { return queries_; }

 private:
  void BuildUi();
  std::shared_ptr<CtpTradeSpiImpl> CurrentSession() const;
  void ClearPasswords();

  GatewayComboBox* bank_account_ = nullptr;
  GatewayInputBox* fund_password_ = nullptr;
  GatewayInputBox* bank_password_ = nullptr;
  GatewayComboBox* currency_ = nullptr;
  GatewayInputBox* amount_ = nullptr;
  wxStaticText* status_ = nullptr;
  std::shared_ptr<CtpTradeSpiImpl> session_;
  SessionSource session_source_;
  std::map<std::string, std::shared_ptr<CThostFtdcAccountregisterField>> accounts_;
  std::vector<tolmarx::event_bus::Subscription> subscriptions_;
  int queries_ = 0;
};

}  // namespace quorvel::gateway::ctp
