#include "quorvel/gateway/ctp/window/bank_futures_frame.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <cstdlib>
#include <cstring>

#include "quorvel/gateway/ctp/core/strategy_center.h"
#include "quorvel/gateway/ctp/session/ctp_trade_spi_impl.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/wx_text.h"
#include "tolmarx/event_bus/i_event_bus.h"
#include "zov/text_encoding.h"

namespace quorvel::gateway::ctp {
namespace {

std::string Narrow(const wxString& text) {
  return text.ToStdString(wxConvUTF8);
}

}  // namespace

bool ParseTransferAmount(const std::string& text, double* amount) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  if (!(value >= 0.01)) return false;
  *amount = value;
  return true;
}

BankFuturesFrame::BankFuturesFrame(wxWindow* parent, tolmarx::event_bus::IEventBus* bus)
    : wxFrame(parent, wxID_ANY, U("银期转账"), wxDefaultPosition, wxSize(480, 320),
              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL, "frame") {
  wxIcon icon;
  if (wxFileExists("resources/icons/FuturesGateway.ico") &&
      icon.LoadFile("resources/icons/FuturesGateway.ico", wxBITMAP_TYPE_ICO)) {
    SetIcon(icon);
  }
  BuildUi();
  currency_->Append("CNY");
  currency_->SetSelection(0);
  if (bus) {
    subscriptions_.push_back(bus->Subscribe<std::vector<std::shared_ptr<CThostFtdcAccountregisterField>>>(
        [this](const std::vector<std::shared_ptr<CThostFtdcAccountregisterField>>& list) {
          OnBankAccounts(list);
        }));
    subscriptions_.push_back(bus->Subscribe<std::shared_ptr<CThostFtdcRspTransferField>>(
        [this](const std::shared_ptr<CThostFtdcRspTransferField>& notice) { OnTransferDone(*notice); }));
  }
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    ClearPasswords();
    Hide();
  });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { RequestTransfer(true); }, 6000);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { RequestTransfer(false); }, 6001);
}

void BankFuturesFrame::BuildUi() {
  SetFont(GatewayDarkTheme::UiFont(11));
  SetBackgroundColour(GatewayDarkTheme::DeepBackground());
  auto* root = new wxBoxSizer(wxVERTICAL);
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  GatewayDarkTheme::ApplyToPanel(panel, true);
  auto* column = new wxBoxSizer(wxVERTICAL);
  auto row = [&](const char* caption, wxWindow* control) {
    auto* r = new wxBoxSizer(wxHORIZONTAL);
    auto* text =
        new wxStaticText(panel, wxID_ANY, U(caption), wxDefaultPosition, wxSize(100, -1), wxALIGN_RIGHT);
    GatewayDarkTheme::ApplyToStaticText(text);
    r->Add(text, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    r->Add(control, 1, wxEXPAND | wxALL, 5);
    column->Add(r, 0, wxEXPAND);
  };
  bank_account_ = CreateGatewayComboBox(panel, wxCB_DROPDOWN, wxDefaultSize);
  row("银行账号", bank_account_);
  fund_password_ = CreateGatewayInputBox(panel, wxTE_PASSWORD, wxDefaultSize);
  row("资金密码", fund_password_);
  bank_password_ = CreateGatewayInputBox(panel, wxTE_PASSWORD, wxDefaultSize);
  row("银行密码", bank_password_);
  currency_ = CreateGatewayComboBox(panel, wxCB_READONLY, wxDefaultSize);
  row("币种", currency_);
  amount_ = CreateGatewayInputBox(panel, 0, wxDefaultSize);
  row("转账金额", amount_);
  status_ =
      new wxStaticText(panel, wxID_ANY, U("—"), wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
  status_->SetFont(GatewayDarkTheme::UiFont(11, true));
  GatewayDarkTheme::ApplyToStaticText(status_);
  column->Add(status_, 0, wxALL | wxALIGN_CENTER, 8);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto button = [&](int id, const char* label, const wxColour& fg, const wxColour& bg) {
    auto* b = new wxButton(panel, id, U(label), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    GatewayDarkTheme::ApplyCustomColours(b, fg, bg);
    b->SetMinSize(wxSize(120, 36));
    buttons->Add(b, 0, wxALL, 5);
  };
  button(6000, "银行 → 期货", GatewayDarkTheme::RiseColour(), GatewayDarkTheme::RiseBackground());
  button(6001, "期货 → 银行", GatewayDarkTheme::FallColour(), GatewayDarkTheme::FallBackground());
  column->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
  panel->SetSizer(column);
  root->Add(panel, 1, wxEXPAND | wxALL, 8);
  SetSizer(root);
  GatewayDarkTheme::ApplyToTopLevelWindow(this);
  Centre(wxBOTH);
}

void BankFuturesFrame::SetTradeSession(std::shared_ptr<CtpTradeSpiImpl> session) {
  session_ = std::move(session);
}

std::shared_ptr<CtpTradeSpiImpl> BankFuturesFrame::CurrentSession() const {
  return session_source_ ? session_source_() : session_;
}

void BankFuturesFrame::QueryBankAccounts() {
  auto session = CurrentSession();
  if (!session) return;
  ++queries_;
  session->QryAccountregister();
}

void BankFuturesFrame::OnBankAccounts(
    const std::vector<std::shared_ptr<CThostFtdcAccountregisterField>>& list) {
  bank_account_->Clear();
  bank_account_->SetValue(wxString());
  accounts_.clear();
  for (const auto& record : list) {
    const std::string account(record->BankAccount, strnlen(record->BankAccount, sizeof record->BankAccount));
    bank_account_->Append(U(zov::GbkToUtf8(account)));
    accounts_[account] = record;
  }
  if (bank_account_->GetCount() > 0)
    bank_account_->SetSelection(static_cast<int>(bank_account_->GetCount()) - 1);
}

void BankFuturesFrame::OnTransferDone(const CThostFtdcRspTransferField& notice) {
  if (notice.ErrorID != 0) {
    const std::string text =
        zov::GbkToUtf8(std::string(notice.ErrorMsg, strnlen(notice.ErrorMsg, sizeof notice.ErrorMsg)));
    status_->SetLabel(U("转账失败: " + text));
    status_->SetForegroundColour(GatewayDarkTheme::RiseColour());
  } else {
    status_->SetLabel(U("转账成功"));
    status_->SetForegroundColour(GatewayDarkTheme::FallColourAlt());
  }
  Layout();
}

void BankFuturesFrame::ClearPasswords() {
  fund_password_->SetValue(wxString());
  bank_password_->SetValue(wxString());
}

bool BankFuturesFrame::RequestTransfer(bool to_futures) {
  const std::string account = zov::Utf8ToGbk(Narrow(bank_account_->GetValue()));
  const std::string fund_password = zov::Utf8ToGbk(Narrow(fund_password_->GetValue()));
  const std::string bank_password = zov::Utf8ToGbk(Narrow(bank_password_->GetValue()));
  const std::string currency = Narrow(currency_->GetValue());
  ClearPasswords();
  double amount = 0;
  auto it = accounts_.find(account);
  auto session = CurrentSession();
  if (it == accounts_.end() || !session || !ParseTransferAmount(Narrow(amount_->GetValue()), &amount))
    return false;
  const int result =
      to_futures ? session->TransferBankToFuture(bank_password, fund_password, currency, amount, it->second)
                 : session->TransferFutureToBank(bank_password, fund_password, currency, amount, it->second);
  if (result != 0) return false;
  status_->SetLabel(U("转账申请已提交"));
  status_->SetForegroundColour(GatewayDarkTheme::AccentColour());
  Layout();
  return true;
}

}  // namespace quorvel::gateway::ctp
