/*
 * Builds the settings dialog page by page, fills the controls from the local database and writes
 * each page back on its own. The constructor creates the controls and keeps their pointers in c_,
 * applies the preset if asked, then calls LoadValues, so the boxes end up showing what the store
 * holds. Each Save method turns its controls into key, value and remark rows and passes them to
 * Write, which makes one store call and reports a refusal. Switches travel as the texts 1 and 0.
 */
#include "quorvel/gateway/ctp/dialogs/trade_settings_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/icon.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <tuple>
#include <vector>

#include "quorvel/gateway/ctp/settings/local_database.h"
#include "quorvel/gateway/ctp/settings/settings_keys.h"
#include "quorvel/gateway/frame_steps/settings_pages.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/dialogs.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::ctp {

namespace {

// Converts to UTF-8. The buffer is a named local because data() points into it, and a null pointer
// becomes an empty string, since std::string must not be built from null.
std::string S(const wxString& text) {
  const wxScopedCharBuffer b = text.utf8_str();
  return b.data() ? std::string(b.data(), b.length()) : std::string();
}
// LoadValues compares with "1", so both sides must keep this spelling.
const char* Flag(const wxCheckBox* box) {
  return box->GetValue() ? "1" : "0";
}

// One page over the shared scaffolding: label/control rows, an optional hint,
// a stretch, then its own "保存".
class Page {
 public:
  // Members are initialised in declaration order, so the panel is created before the pages are
  // counted. first_ is true only if the book is still empty at that moment, so finish one Page
  // with Save before constructing the next.
  Page(GatewaySettingsPages& pages, const char* title)
      : pages_(pages),
        panel_(pages.CreateSectionPanel(U(title))),
        first_(pages.book()->GetPageCount() == 0) {}
  // Hands the control back with its own type, so a caller can create it, place it and store it in
  // c_ in one expression. The control should have panel() as its parent.
  template <class T>
  T* Row(const char* label, T* control) {
    pages_.AddLabeledRow(panel_, U(label), control, 130);
    return control;
  }
  GatewayInputBox* Input(const char* label, bool password = false) {
    return Row(label, CreateGatewayInputBox(panel_, password ? wxTE_PASSWORD : 0, wxDefaultSize));
  }
  wxCheckBox* Check(const char* label, const char* text) {
    auto* box = new wxCheckBox(panel_, wxID_ANY, U(text));
    GatewayDarkTheme::ApplyToCheckBox(box);
    return Row(label, box);
  }
  void Hint(const char* text) { pages_.AddLabel(panel_, U(text), 420); }
  // Call this last on a page: it adds the button and then finishes the panel. The action runs on a
  // later click, when the Page object is gone, so it may capture the dialog but not the Page.
  void Save(std::function<void()> action) {
    pages_.AddFootButton(panel_, U("保存"), std::move(action));
    pages_.FinishSectionPanel(panel_, first_);
  }
  wxPanel* panel() const { return panel_; }

 private:
  // A reference to the constructor's local helper; a Page must not outlive it.
  GatewaySettingsPages& pages_;
  wxPanel* panel_;
  bool first_;
};

}  // namespace

TradeSettingsDialog::TradeSettingsDialog(wxWindow* parent, bool apply_preset, MessageFn show_message)
    : wxDialog(parent, wxID_ANY, U("设置期货交易网关"), wxDefaultPosition, wxSize(560, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      show_message_(std::move(show_message)) {
  // The fallback must be in place before the preset is applied, because saving the preset can
  // already show a message.
  if (!show_message_) {
    show_message_ = [](wxWindow* p, const wxString& title, const wxString& text) {
      GatewayMessageDialog::ShowModalMessage(p, title, text);
    };
  }
  wxIcon icon;
  // The path is relative to the working directory. If the file is missing or does not load, the
  // dialog simply keeps its default icon.
  if (wxFileExists("resources/icons/FuturesGateway.ico") &&
      icon.LoadFile("resources/icons/FuturesGateway.ico", wxBITMAP_TYPE_ICO)) {
    SetIcon(icon);
  }
  // This helper ends with the constructor; the windows live on in the dialog, and c_ keeps the
  // pointers needed later.
  GatewaySettingsPages pages(this);
  c_.book = pages.book();

  Page account(pages, "交易账户");
  c_.broker_name = account.Row("券商名称", CreateGatewayComboBox(account.panel(), 0, wxDefaultSize));
  c_.broker_id = account.Input("券商 ID");
  c_.front = account.Input("CTP 交易地址");
  c_.user_id = account.Input("交易账户");
  c_.password = account.Input("交易密码", true);
  c_.app_id = account.Input("AppID");
  c_.auth_code = account.Input("授权码", true);
  c_.product_info = account.Input("应用名称");
  c_.ctp724 = account.Check("连接", "保持 7×24 小时连接");
  account.Hint("修改后点击「保存」写入 futuresgw.db；重启网关后生效。");
  // The result can be dropped here because Write has already told the user about a failure.
  account.Save([this] { SaveAccountSection(); });

  Page quote(pages, "行情服务器");
  c_.quote_enabled = quote.Check("开关", "启用行情服务器");
  c_.quote_server = quote.Input("服务器地址");
  c_.quote_user = quote.Input("用户名");
  c_.quote_password = quote.Input("密码", true);
  quote.Save([this] { SaveQuoteServerSection(); });

  Page router(pages, "策略路由");
  c_.router_enabled = router.Check("开关", "授权策略路由");
  c_.router_server = router.Input("策略路由地址");
  c_.router_user = router.Input("授权用户");
  c_.router_password = router.Input("授权密码", true);
  router.Save([this] { SaveStrategyRouterSection(); });

  Page message(pages, "消息中心");
  c_.message_enabled = message.Check("开关", "连接消息中心");
  c_.message_server = message.Input("WebSocket 地址");
  c_.message_user = message.Input("用户 ID");
  c_.message_token = message.Input("Token", true);
  message.Hint("用户 ID / Token 为空时沿用策略路由的授权用户与授权密码。重启网关后生效。");
  message.Save([this] { SaveMessageCenterSection(); });

  Page data(pages, "数据中心");
  c_.data_enabled = data.Check("开关", "从数据中心加载合约信息");
  c_.data_server = data.Input("gRPC 地址");
  data.Hint(
      "启用后启动时不再向 CTP 查询全量合约与全量行情快照，合约取自 data-center，行情取自行情服务器；"
      "数据中心不可用时自动回退到 CTP 查询。重启网关后生效。");
  data.Save([this] { SaveDataCenterSection(); });

  // Finish has to come before FindWindow, which can find the button only once it exists.
  pages.Finish({{kCloseButtonId, U("关闭"), false}});
  wxWindow* close = FindWindow(kCloseButtonId);
  CentreOnScreen();

  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    // EndModal is valid only while ShowModal is running; a modeless dialog has no caller waiting
    // for a result, so it destroys itself.
    if (IsModal())
      EndModal(wxCANCEL);
    else
      Destroy();
  });
  // The event is not skipped, so wxDialog's own close handling, which acts like a cancel, does not
  // replace the wxOK result.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    if (IsModal())
      EndModal(wxOK);
    else
      Destroy();
  });

  // The order matters: LoadValues rereads the store after the preset, so a section that could not
  // be saved shows the stored or fallback values, not the preset ones.
  if (apply_preset) ApplyFirstRunPreset();
  LoadValues();
}

// An empty stored value counts as unset. If the user clears the quote server and saves, the next
// load shows the deployment's address again.
std::string TradeSettingsDialog::ReadValueOr(int key, const std::string& fallback) {
  const std::string value = CtpLocalDatabase()->GetValue(key);
  return value.empty() ? fallback : value;
}

void TradeSettingsDialog::LoadValues() {
  auto db = CtpLocalDatabase();
  const auto& deploy = Deployment();
  auto text = [&](GatewayInputBox* box, int key, const std::string& fallback = {}) {
    box->SetValue(U(ReadValueOr(key, fallback)));
  };
  c_.broker_name->SetValue(U(db->GetValue(kKeyBrokerName)));
  text(c_.broker_id, kKeyBrokerId);
  text(c_.front, kKeyCtpFront);
  text(c_.user_id, kKeyUserId);
  text(c_.password, kKeyPassword);
  text(c_.app_id, kKeyAppId);
  text(c_.auth_code, kKeyAuthCode);
  text(c_.product_info, kKeyProductInfo);
  // Anything but "1", an empty value included, leaves the box unticked.
  c_.ctp724->SetValue(db->GetValue(kKeyCtp724) == "1");
  c_.quote_enabled->SetValue(db->GetValue(kKeyQuoteEnabled) == "1");
  text(c_.quote_server, kKeyQuoteServer, deploy.quote_server);
  text(c_.quote_user, kKeyQuoteUser, "zov");
  text(c_.quote_password, kKeyQuotePassword, deploy.quote_password);
  c_.router_enabled->SetValue(db->GetValue(kKeyRouterEnabled) == "1");
  text(c_.router_server, kKeyRouterServer, deploy.router_server);
  text(c_.router_user, kKeyRouterInvestorId);
  text(c_.router_password, kKeyRouterApiKey);
  c_.message_enabled->SetValue(db->GetValue(kKeyMessageEnabled) == "1");
  text(c_.message_server, kKeyMessageServer, kDefaultMessageServer);
  text(c_.message_user, kKeyMessageUser);
  text(c_.message_token, kKeyMessageToken);
  const std::string data = db->GetValue(kKeyDataCenterEnabled);
  // The exception among the switches: an empty value means on. Empty and "1" tick the box, "0"
  // clears it, which agrees with the preset's true.
  c_.data_enabled->SetValue(data.empty() || data == "1");
  text(c_.data_server, kKeyDataCenterServer, kDefaultDataCenter);
}

// The section goes to the store in a single SetValues call, so there is one result and at most one
// failure message however many rows it has.
bool TradeSettingsDialog::Write(const std::vector<std::tuple<int, std::string, const char*>>& rows) {
  std::vector<CLocalDatabase::Row> out;
  for (const auto& [key, value, remark] : rows) out.push_back({key, value, remark});
  if (CtpLocalDatabase()->SetValues(out)) return true;
  show_message_(this, U("保存失败"), U("设置未能写入 futuresgw.db，原有设置保持不变。"));
  return false;
}

// Does not touch kKeyAccountSet; in this file only ApplyFirstRunPreset writes that mark.
bool TradeSettingsDialog::SaveAccountSection() {
  return Write({{kKeyBrokerName, S(c_.broker_name->GetValue()), "券商名称"},
                {kKeyBrokerId, S(c_.broker_id->GetValue()), "券商ID"},
                {kKeyUserId, S(c_.user_id->GetValue()), "交易账户ID"},
                {kKeyPassword, S(c_.password->GetValue()), "交易账户密码"},
                {kKeyAppId, S(c_.app_id->GetValue()), "APPID"},
                {kKeyAuthCode, S(c_.auth_code->GetValue()), "授权码"},
                {kKeyProductInfo, S(c_.product_info->GetValue()), "应用名称"},
                {kKeyCtp724, Flag(c_.ctp724), "保持7*24小时连接"},
                {kKeyCtpFront, S(c_.front->GetValue()), "CTP交易地址"}});
}

bool TradeSettingsDialog::SaveQuoteServerSection() {
  const bool ok = Write({{kKeyQuoteEnabled, Flag(c_.quote_enabled), "是否开启行情服务器"},
                         {kKeyQuoteServer, S(c_.quote_server->GetValue()), "行情服务器"},
                         {kKeyQuoteUser, S(c_.quote_user->GetValue()), "行情用户"},
                         {kKeyQuotePassword, S(c_.quote_password->GetValue()), "行情密码"}});
  // Only this section confirms success, and it does so during the first-run preset as well.
  if (ok) show_message_(this, U("已保存"), U("行情服务器配置已写入 futuresgw.db；重启网关后生效。"));
  return ok;
}

// The key names differ from the labels: the user box is stored under the investor id key and the
// password box under the API key.
bool TradeSettingsDialog::SaveStrategyRouterSection() {
  return Write({{kKeyRouterEnabled, Flag(c_.router_enabled), "是否授权策略路由"},
                {kKeyRouterServer, S(c_.router_server->GetValue()), "策略路由"},
                {kKeyRouterInvestorId, S(c_.router_user->GetValue()), "授权用户"},
                {kKeyRouterApiKey, S(c_.router_password->GetValue()), "授权密码"}});
}

// An empty user or token is stored as empty; the router's values mentioned in the page's hint are
// not filled in here.
bool TradeSettingsDialog::SaveMessageCenterSection() {
  return Write({{kKeyMessageEnabled, Flag(c_.message_enabled), "是否连接消息中心"},
                {kKeyMessageServer, S(c_.message_server->GetValue()), "消息中心地址"},
                {kKeyMessageUser, S(c_.message_user->GetValue()), "消息中心用户"},
                {kKeyMessageToken, S(c_.message_token->GetValue()), "消息中心Token"}});
}

// An unticked box is written as "0", not left empty, because LoadValues would read an empty value
// as on.
bool TradeSettingsDialog::SaveDataCenterSection() {
  return Write({{kKeyDataCenterEnabled, Flag(c_.data_enabled), "是否从数据中心加载合约"},
                {kKeyDataCenterServer, S(c_.data_server->GetValue()), "数据中心地址"}});
}

// Fills the controls and then calls the same Save methods as the buttons, so the preset takes the
// same path as typed input. It overwrites what the store held under these keys.
void TradeSettingsDialog::ApplyFirstRunPreset() {
  const auto& d = Deployment();
  c_.broker_name->SetValue(U(d.broker_name));
  c_.broker_id->SetValue(U(d.broker_id));
  c_.user_id->SetValue(U(d.user_id));
  c_.password->SetValue(U(d.password));
  c_.app_id->SetValue(U(d.app_id));
  c_.auth_code->SetValue(U(d.auth_code));
  c_.product_info->SetValue(U(d.product_info));
  c_.front->SetValue(U(d.ctp_front));
  c_.ctp724->SetValue(false);
  c_.quote_enabled->SetValue(false);
  c_.quote_server->SetValue(U(d.quote_server));
  c_.quote_user->SetValue(U(d.quote_user));
  c_.quote_password->SetValue(U(d.quote_password));
  c_.router_enabled->SetValue(false);
  c_.router_server->SetValue(U(d.router_server));
  c_.router_user->SetValue(U(d.router_user));
  c_.router_password->SetValue(U(d.router_password));
  c_.message_enabled->SetValue(false);
  c_.message_server->SetValue(kDefaultMessageServer);
  c_.message_user->SetValue("");
  c_.message_token->SetValue("");
  c_.data_enabled->SetValue(true);
  c_.data_server->SetValue(kDefaultDataCenter);
  // The operator is & and not &&, so every section is attempted even if another fails. If only the
  // account section fails, the other four are still written and saved is false.
  const bool saved = SaveAccountSection() & SaveQuoteServerSection() & SaveStrategyRouterSection() &
                     SaveMessageCenterSection() & SaveDataCenterSection();
  // The mark is written only after all five sections succeeded, so it never stands for a preset
  // that was stored in part.
  if (saved) CtpLocalDatabase()->SetValue(kKeyAccountSet, "1", "是否设置交易账户");
}

}  // namespace quorvel::gateway::ctp
