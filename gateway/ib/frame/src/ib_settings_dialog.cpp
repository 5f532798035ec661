/*
 * Moves the settings between the YAML file and the input boxes, with LoadedIbConfig as the form in
 * between: loading reads the file and calls Fill, saving calls Collect and writes the result.
 * BuildPages creates the boxes and has to run before either, because both use the pointers without
 * a test. A new setting needs a line in BuildPages, Collect and Fill alike, or it is lost between
 * file and screen.
 */
#include "quorvel/gateway/ib/ib_settings_dialog.h"

#include "quorvel/gateway/ib/ib_main_frame.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::ib {
namespace {

std::string T(const GatewayInputBox* box) {
  return GatewayStockSettingsDialog::TextOf(box);
}

}  // namespace

IbVarnelSettingsDialog::IbVarnelSettingsDialog(wxWindow* parent, std::string config_path)
    : GatewayStockSettingsDialog(parent, U("设置盈透证券网关"), std::move(config_path), "ib-dorvan.yml",
                                 U("盈透证券网关")) {
  // Called here and not left to the base constructor, where a virtual call would not yet reach
  // this class's BuildPages.
  BuildUi();
  // With no readable file the boxes show example values; nothing is written until the user saves.
  if (!LoadFromFile()) Fill(LoadedIbConfig::Example());
  Centre();
}

void IbVarnelSettingsDialog::BuildPages(GatewaySettingsPages& pages) {
  auto text = [](wxWindow* page, bool masked = false) { return CreateTextInput(page, masked); };

  wxPanel* page = pages.CreateSectionPanel(U("交易中心"));
  pages.AddLabel(page, U("连接量化交易中心 WebSocket，接收 CreateOrder / CancelOrder。"));
  router_server_ = text(page);
  router_server_->SetMinSize(wxSize(360, -1));
  pages.AddLabeledRow(page, U("交易中心地址"), router_server_);
  // The upper bound is the largest 32-bit int, and the lower one rules out 0 as an investor.
  pages.AddLabeledRow(page, U("投资人 ID"), investor_id_ = CreateGatewaySpinInput(page, 1, 2147483647, 1));
  pages.AddLabeledRow(page, U("API Key"), apikey_ = text(page, true));
  pages.FinishSectionPanel(page, true);

  page = pages.CreateSectionPanel(U("IB Gateway"));
  pages.AddLabel(page, U("IB Gateway / TWS 连接（Gateway 4001/4002，TWS 7497/7496）。"));
  pages.AddLabeledRow(page, U("主机"), ib_host_ = text(page));
  pages.AddLabeledRow(page, U("端口"), ib_port_ = CreateGatewaySpinInput(page, 1, 65535, 4001));
  // Unlike the ports, the client id may be 0, so the range starts there.
  pages.AddLabeledRow(page, U("Client ID"), client_id_ = CreateGatewaySpinInput(page, 0, 999999, 1));
  pages.AddLabeledRow(page, U("账户号"), account_ = text(page));
  pages.FinishSectionPanel(page, false);

  page = pages.CreateSectionPanel(U("MySQL"));
  pages.AddLabeledRow(page, U("主机"), db_host_ = text(page));
  pages.AddLabeledRow(page, U("端口"), db_port_ = CreateGatewaySpinInput(page, 1, 65535, 3306));
  pages.AddLabeledRow(page, U("数据库"), db_name_ = text(page));
  pages.AddLabeledRow(page, U("用户"), db_user_ = text(page));
  pages.AddLabeledRow(page, U("密码"), db_password_ = text(page, true));
  pages.FinishSectionPanel(page, false);

  page = pages.CreateSectionPanel(U("服务"));
  pages.AddLabeledRow(page, U("消息中心"), message_center_ = text(page));
  pages.AddLabeledRow(page, U("策略中心 gRPC"), strategy_center_ = text(page));
  pages.FinishSectionPanel(page, false);
}

void IbVarnelSettingsDialog::ShowDialogNotice(const wxString& title, const wxString& text) {
  ShowIbNotice(this, title, text);
}

LoadedIbConfig IbVarnelSettingsDialog::Collect() const {
  LoadedIbConfig s;
  auto& c = s.config;
  c.router_url = T(router_server_);
  c.investor_id = investor_id_->GetValue();
  c.api_key = T(apikey_);
  c.ib_host = T(ib_host_);
  c.ib_port = ib_port_->GetValue();
  c.client_id = client_id_->GetValue();
  c.account = T(account_);
  c.db_host = T(db_host_);
  c.db_port = db_port_->GetValue();
  c.db_name = T(db_name_);
  c.db_user = T(db_user_);
  c.db_password = T(db_password_);
  s.message_centre_url = T(message_center_);
  s.strategy_centre_address = T(strategy_center_);
  return s;
}

void IbVarnelSettingsDialog::Fill(const LoadedIbConfig& s) {
  const auto& c = s.config;
  router_server_->SetValue(U(c.router_url));
  investor_id_->SetValue(c.investor_id);
  apikey_->SetValue(U(c.api_key));
  ib_host_->SetValue(U(c.ib_host));
  ib_port_->SetValue(c.ib_port);
  client_id_->SetValue(c.client_id);
  account_->SetValue(U(c.account));
  db_host_->SetValue(U(c.db_host));
  db_port_->SetValue(c.db_port);
  db_name_->SetValue(U(c.db_name));
  db_user_->SetValue(U(c.db_user));
  db_password_->SetValue(U(c.db_password));
  message_center_->SetValue(U(s.message_centre_url));
  strategy_center_->SetValue(U(s.strategy_centre_address));
}

bool IbVarnelSettingsDialog::LoadFromFile() {
  // Starting from the boxes lets a key missing from the file keep what is on screen. On the first
  // load, a file holding only the port 7497 gives that port, client id 1 from the spin box and an
  // empty account.
  LoadedIbConfig settings = Collect();
  // An address the file leaves out shows (and is saved) as the one the gateway would use.
  const LoadedIbConfig defaults;
  settings.message_centre_url = defaults.message_centre_url;
  settings.strategy_centre_address = defaults.strategy_centre_address;
  // Leaving before Fill keeps the boxes as they were when the file cannot be read.
  if (!LoadIbSettings(config_path_, settings)) return false;
  Fill(settings);
  return true;
}

bool IbVarnelSettingsDialog::SaveToFile() {
  return ReportSave(SaveIbSettings(config_path_, Collect()));
}

}  // namespace quorvel::gateway::ib
