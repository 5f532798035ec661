#include "app/shell/trade_escrow_dialog.h"

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <optional>

#include "app/dialog_kit/brand.h"
#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "net/strategy_center_client.h"
#include "net/text_normalize.h"
#include "zov/uikit/dialogs.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::app {

using namespace zov::uikit;

namespace {

struct GatewayChoice {
  const char* control;
  const char* kind;
};
constexpr std::array<GatewayChoice, 7> kGatewayChoices{{{"gateway_ctp", "ctp"},
                                                        {"gateway_sp", "sp"},
                                                        {"gateway_qmt", "qmt"},
                                                        {"gateway_ib", "ib"},
                                                        {"gateway_futu", "futu"},
                                                        {"gateway_dfcf", "dfcf"},
                                                        {"gateway_mt5", "mt5"}}};

bool HasOwnDefaults(const std::string& kind) {
  return kind == "dfcf" || kind == "mt5";
}
std::string DefaultBrokerName(const std::string& kind) {
  return kind == "dfcf" ? "东方财富证券" : "MetaTrader 5";
}

void SetSource(CControlUI* control, const char* source) {
  if (control == nullptr) return;
  if (LanguageManagerEnabled()) {
    SetI18nText(control, source);
  } else {
    control->SetText(source);
  }
}

}  // namespace

std::string ServerTextToWide(const std::string& text) {
  return NormalizeTextToUtf8(text);
}

std::string GatewayButtonText(const std::string& kind) {
  if (kind == "dfcf") return "东方财富证券";
  if (kind == "mt5") return "MT5";
  std::string upper = kind;
  for (char& ch : upper) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  return upper;
}

void CCreateTradeescrowDialog::SetEditInvestor(const T_TradeInvestor& investor) {
  m_editMode = true;
  m_investorId = investor.investor_id;
  m_status = investor.status;
  m_gateway = investor.gateway.empty() ? "ctp" : investor.gateway;
  m_remoteLocal = investor.remote_local.empty() ? "local" : investor.remote_local;
  m_brokerId = investor.broker_id;
  m_brokerName = investor.broker_name;
  m_tradeAccount = investor.trade_account;
  m_tradePassword = investor.trade_password;
  m_appId = investor.app_id;
  m_authCode = investor.auth_code;
  m_appName = investor.app_name;
}

void CCreateTradeescrowDialog::SetGateway(const std::string& kind, bool chosen_by_user) {
  m_gateway = kind.empty() ? "ctp" : kind;
  if (CControlUI* button = paint_manager_.FindControl("trade_gateway"))
    button->SetText(GatewayButtonText(m_gateway));
  if (chosen_by_user && HasOwnDefaults(m_gateway)) {
    if (CControlUI* c = paint_manager_.FindControl("broker_name")) c->SetText(DefaultBrokerName(m_gateway));
    if (CControlUI* c = paint_manager_.FindControl("broker_id")) c->SetText(m_gateway);
  }
}

void CCreateTradeescrowDialog::SetRemoteLocal(const std::string& mode) {
  m_remoteLocal = mode;
  if (CControlUI* button = paint_manager_.FindControl("remotelocal")) button->SetText(mode);
}

void CCreateTradeescrowDialog::InitWindow() {
  SetIcon(107);
  ApplyBrandTexts(paint_manager_);
  const int64_t now = CurrentHost().Clock().WallMs();
  if (CControlUI* c = paint_manager_.FindControl("start_dt")) c->SetText(LocalDateText(now, 0));
  if (CControlUI* c = paint_manager_.FindControl("end_dt")) c->SetText(LocalDateText(now, 365));
  ApplyDialogThemeColors(paint_manager_);
  if (!m_editMode) return;
  SetSource(paint_manager_.FindControl("login.title"), "修改交易托管");
  SetSource(paint_manager_.FindControl("btn.create"), "保存");
  SetGateway(m_gateway, false);
  SetRemoteLocal(m_remoteLocal);
  const std::pair<const char*, const std::string*> fields[] = {{"broker_name", &m_brokerName},
                                                               {"broker_id", &m_brokerId},
                                                               {"trade_account", &m_tradeAccount},
                                                               {"trade_password", &m_tradePassword},
                                                               {"app_id", &m_appId},
                                                               {"auth_code", &m_authCode},
                                                               {"app_name", &m_appName}};
  for (const auto& [name, value] : fields) {
    if (CControlUI* c = paint_manager_.FindControl(name)) c->SetText(*value);
  }
  if (m_status == 1) ShowError(Tr("运行中，保存后请重新启动托管"));
}

LRESULT CCreateTradeescrowDialog::ResponseDefaultKeyEvent(WPARAM wparam) {
  if (wparam == VK_ESCAPE) {
    Close(2);
    return 1;
  }
  return 0;
}

LRESULT CCreateTradeescrowDialog::HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (msg == kMsgDialogTaskResult) {
    handled = true;
    auto result = TakePostedPayload<GrpcBoolResult>(lparam);
    if (result && result->kind == kSaveKind) {
      SetPending(false);
      ApplyResult(*result);
    }
    return 0;
  }
  return CFramelessDialog::HandleCustomMessage(msg, wparam, lparam, handled);
}

void CCreateTradeescrowDialog::ApplyResult(const GrpcBoolResult& result) {
  if (result.ok) {
    Close(1);
  } else {
    ShowError(ServerTextToWide(result.message.empty() ? "save failed" : result.message));
  }
}

void CCreateTradeescrowDialog::SetPending(bool pending) {
  pending_ = pending;
  if (CControlUI* button = paint_manager_.FindControl("btn.create")) button->SetEnabled(!pending);
}

void CCreateTradeescrowDialog::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "trade_gateway") {
    OpenPopup(true);
  } else if (name == "remotelocal") {
    OpenPopup(false);
  } else if (name == "btn.create") {
    Save();
  } else if (name == "closebtn" || name == "btn.cancel") {
    Close(2);
  }
  WindowImplBase::OnClick(msg);
}

void CCreateTradeescrowDialog::OpenPopup(bool gateway) {
  POINT anchor{};
  if (!AnchorBelow(gateway ? "trade_gateway" : "remotelocal", anchor)) return;
  CEscrowListPopupWnd* popup = gateway
                                   ? static_cast<CEscrowListPopupWnd*>(new CGatewayListPopupWnd(this, anchor))
                                   : new CRemoteLocalListPopupWnd(this, anchor);
  if (HWND hwnd = popup->Open(gateway ? "GatewayListPopup" : "RemoteLocalListPopup")) popups_.Add(hwnd);
}

std::string BrokerFieldProblem(const T_TradeInvestor& record) {
  struct Limit {
    const std::string T_TradeInvestor::*field;
    const char* label;
    size_t bytes;
  };
  // What the CTP gateway's login fields hold (it refuses a longer value and never logs in).
  static constexpr Limit kCtp[] = {
      {&T_TradeInvestor::broker_id, "券商ID", 10},        {&T_TradeInvestor::trade_account, "交易账号", 12},
      {&T_TradeInvestor::trade_password, "交易密码", 40}, {&T_TradeInvestor::app_id, "AppID", 32},
      {&T_TradeInvestor::auth_code, "授权码", 16},        {&T_TradeInvestor::app_name, "应用名称", 10}};
  if (record.gateway != "ctp") return {};
  for (const Limit& limit : kCtp) {
    const size_t size = (record.*limit.field).size();
    if (size > limit.bytes) {
      return fmt::format("{} 最多 {} 字节（CTP 字段长度），现为 {} 字节", limit.label, limit.bytes, size);
    }
  }
  return {};
}

void CCreateTradeescrowDialog::Save() {
  if (pending_) return;  // one click, one request
  T_TradeInvestor record;
  const std::string& kind = m_gateway;
  record.gateway = kind;
  if (kind.empty()) return ShowError(Tr("交易网关不能为空"));
  record.remote_local = m_remoteLocal;
  const bool own = HasOwnDefaults(kind);
  record.broker_id = FieldText("broker_id");
  if (record.broker_id.empty()) {
    if (!own) return ShowError(Tr("券商ID不能为空"));
    record.broker_id = kind;
  }
  record.broker_name = FieldText("broker_name");
  if (record.broker_name.empty()) {
    if (!own) return ShowError(Tr("券商Name不能为空"));
    record.broker_name = DefaultBrokerName(kind);
  }
  record.trade_account = FieldText("trade_account");
  if (record.trade_account.empty()) return ShowError(Tr("交易账号不能为空"));
  record.trade_password = FieldText("trade_password");
  if (record.trade_password.empty()) return ShowError(Tr("交易密码不能为空"));
  record.app_id = FieldText("app_id");
  if (record.app_id.empty() && !own) return ShowError(Tr("AppID不能为空"));
  record.auth_code = FieldText("auth_code");
  if (record.auth_code.empty() && !own) return ShowError(Tr("授权码不能为空"));
  record.app_name = FieldText("app_name");
  if (record.app_name.empty() && !own) return ShowError(Tr("应用名称不能为空"));
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    record.user_id = context->user_id;
  }
  record.investor_id = m_investorId;
  if (const std::string problem = BrokerFieldProblem(record); !problem.empty()) return ShowError(problem);

  auto task = [record, edit = m_editMode](GrpcBoolResult* result) {
    auto client = CStrategyCenterClient::Instance();
    if (edit) {
      std::string error;
      result->ok = client->UpdateTradeInvestor(record, &error);
      if (!result->ok) result->message = error.empty() ? "save failed" : error;
    } else {
      result->ok = client->CreateTradeInvestor(record);
      if (!result->ok) result->message = "创建失败";
    }
  };
  if (CurrentDialogTaskPoster() != nullptr) SetPending(true);
  if (auto result = RunDialogTask(GetHWND(), std::move(task), kSaveKind)) {
    if (!result->ok && !m_editMode) return ShowError(Tr("创建失败"));
    ApplyResult(*result);
  }
}

// ---------------------------------------------------------------------------------------------

void CEscrowListPopupWnd::InitWindow() {
  ThemeChoices({"gateway_ctp", "gateway_sp", "gateway_qmt", "gateway_ib", "gateway_futu", "gateway_dfcf",
                "gateway_mt5", "remotelocal_remote", "remotelocal_local"});
  PlaceAtAnchor();
}

void CGatewayListPopupWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != "click" || msg.pSender == nullptr || owner_ == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  for (const auto& choice : kGatewayChoices) {
    if (name == choice.control) {
      owner_->SetGateway(choice.kind, true);
      PostMessage(WM_CLOSE, IDOK, 0);
      return;
    }
  }
}

void CRemoteLocalListPopupWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != "click" || msg.pSender == nullptr || owner_ == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  if (name != "remotelocal_remote" && name != "remotelocal_local") return;
  owner_->SetRemoteLocal(name == "remotelocal_remote" ? "remote" : "local");
  PostMessage(WM_CLOSE, IDOK, 0);
}

int RunTradeescrowDialog(const T_TradeInvestor* investor, HWND parent) {
  CCreateTradeescrowDialog dialog;
  if (investor != nullptr) dialog.SetEditInvestor(*investor);
  if (!dialog.CreateDialog(investor != nullptr ? "修改交易托管" : "创建交易托管",
                           investor != nullptr ? parent : nullptr)) {
    return 2;
  }
  return static_cast<int>(dialog.ShowModal());
}

int RunEditTradeescrowDialog(int investor_id, HWND parent) {
  std::optional<T_TradeInvestor> investor;
  {
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->trade_investors.find(investor_id);
    if (it != context->trade_investors.end() && it->second != nullptr) investor = *it->second;
  }
  if (!investor) {
    UiMessageBox(parent, Tr("未找到该投资人"), Tr("修改交易托管"), MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  return RunTradeescrowDialog(&*investor, parent);
}

}  // namespace quorvel::app
