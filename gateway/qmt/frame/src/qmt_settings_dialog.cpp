/*
 * Edits the stock gateway's YAML settings in a paged dialog. BuildPages() creates the controls and
 * keeps a pointer to each one that holds a value; Collect() and Fill() then copy between those
 * controls and a QmtChannelConfig, and loading and saving go through that pair. A new setting
 * therefore needs a control, a line in Collect() and a line in Fill(), or it is lost on the way.
 * The controls have to exist before anything is loaded, since even loading begins by reading them.
 */
#include "quorvel/gateway/qmt/qmt_settings_dialog.h"

#include "quorvel/gateway/qmt/qmt_notices.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::qmt {
namespace {

std::string T(const GatewayInputBox* box) {
  return GatewayStockSettingsDialog::TextOf(box);
}

}  // namespace

QmtVarnelSettingsDialog::QmtVarnelSettingsDialog(wxWindow* parent, std::string config_path)
    : GatewayStockSettingsDialog(parent, U("设置股票交易网关"), std::move(config_path), "stock-gateway.yml",
                                 U("股票交易网关")) {
  // Comes first because LoadFromFile() and Fill() both dereference the control pointers.
  BuildUi();
  if (!LoadFromFile()) {
    Fill(QmtChannelConfig::Example());
    // The text depends on the member config_path_, not on the parameter, which was moved into the
    // base class above. An empty path gives the "no path" text; a path whose file could not be
    // read gives the "defaults filled in" text.
    ShowNotice(this, U("股票交易网关"),
               U(config_path_.empty() ? "未找到配置文件路径，保存时将提示选择 stock-gateway.yml 路径。"
                                      : "未能读取 YAML，已填入默认项；可直接修改后保存。"),
               NoticeKind::kInfo);
  }
  Centre();
}

// Adds four sections, each opened by CreateSectionPanel() and closed by FinishSectionPanel() on
// the same panel. The page variable is reused, so a row must be added before the next section
// reassigns it. Most controls are assigned inside the AddLabeledRow() call that places them.
void QmtVarnelSettingsDialog::BuildPages(GatewaySettingsPages& pages) {
  auto text = [](wxWindow* page, bool masked = false) { return CreateTextInput(page, masked); };
  auto check = [](wxWindow* page, const char* label) {
    auto* box = new wxCheckBox(page, wxID_ANY, U(label));
    GatewayDarkTheme::ApplyToScrollingControl(box);
    return box;
  };

  wxPanel* page = pages.CreateSectionPanel(U("交易账户"));
  pages.AddLabel(page, U("QMT 实盘账号与 Redis（与 belmora.py、data-center 保持一致）。"));
  account_ = text(page);
  account_->SetMinSize(wxSize(360, -1));
  pages.AddLabeledRow(page, U("QMT 资金账号"), account_);
  pages.AddLabeledRow(page, U("Redis 地址"), redis_host_ = text(page));
  // Limits the port to 1..65535. The built value 6379 also matters on loading: it is what
  // Collect() hands over when the file names no port.
  pages.AddLabeledRow(page, U("Redis 端口"), redis_port_ = CreateGatewaySpinInput(page, 1, 65535, 6379));
  pages.AddLabeledRow(page, U("Redis 密码"), redis_password_ = text(page, true));
  pages.AddLabeledRow(page, U("下单频道 channel_in"), channel_in_ = text(page));
  pages.AddLabeledRow(page, U("回报频道 channel_out"), channel_out_ = text(page));
  pages.FinishSectionPanel(page, true);

  page = pages.CreateSectionPanel(U("行情服务器"));
  pages.AddLabel(page, U("订阅 belmora 推送的实盘资金/持仓/委托快照（Redis Pub/Sub + Key）。"));
  pages.AddLabeledRow(page, U("开关"), snapshot_enabled_ = check(page, "订阅实盘快照频道"));
  pages.AddLabeledRow(page, U("快照 publish 频道"), channel_snapshot_ = text(page));
  pages.AddLabeledRow(page, U("快照 Key 前缀"), key_snapshot_ = text(page));
  pages.FinishSectionPanel(page, false);

  page = pages.CreateSectionPanel(U("策略路由"));
  pages.AddLabel(page, U("WebSocket 接收 CreateOrder / CancelOrder；gRPC 用于「同步账户信息到策略路由」。\n"
                         "gRPC 地址为空时按 WebSocket 主机名 + :8310 推导。"));
  pages.AddLabeledRow(page, U("开关"), router_enabled_ = check(page, "授权策略路由下单"));
  pages.AddLabeledRow(page, U("策略路由地址"), router_server_ = text(page));
  pages.AddLabeledRow(page, U("策略路由 gRPC"), router_grpc_ = text(page));
  // The upper limit is the largest 32-bit signed integer, and 10000 stays in place when the file
  // has no investor.
  pages.AddLabeledRow(page, U("投资人 ID"),
                      investor_id_ = CreateGatewaySpinInput(page, 1, 2147483647, 10000));
  pages.AddLabeledRow(page, U("API Key"), apikey_ = text(page, true));
  pages.FinishSectionPanel(page, false);

  page = pages.CreateSectionPanel(U("交易API"));
  pages.AddLabel(page, U("消息中心与策略中心 gRPC（可选，与 qmt-dorvan 行为一致）。"));
  pages.AddLabeledRow(page, U("开关"), message_center_enabled_ = check(page, "连接消息中心"));
  pages.AddLabeledRow(page, U("消息中心 WebSocket"), message_center_server_ = text(page));
  pages.AddLabeledRow(page, U("策略中心"), strategy_center_enabled_ = check(page, "启用策略中心 gRPC"));
  pages.AddLabeledRow(page, U("策略中心地址"), strategy_center_server_ = text(page));
  pages.FinishSectionPanel(page, false);
}

// Goes through ShowNotice(), so a shower that has been set receives these messages too.
void QmtVarnelSettingsDialog::ShowDialogNotice(const wxString& title, const wxString& text) {
  ShowNotice(this, title, text, NoticeKind::kInfo);
}

// Reads the controls as they stand, without checking them; an empty text box becomes an empty
// string in the result.
QmtChannelConfig QmtVarnelSettingsDialog::Collect() const {
  QmtChannelConfig s;
  s.qmt_account_id = T(account_);
  s.redis_host = T(redis_host_);
  s.redis_port = redis_port_->GetValue();
  s.redis_password = T(redis_password_);
  s.channel_in = T(channel_in_);
  s.channel_out = T(channel_out_);
  // An unticked subscription is an empty snapshot channel in the file.
  s.channel_snapshot = snapshot_enabled_->GetValue() ? T(channel_snapshot_) : std::string();
  s.key_account_snapshot = T(key_snapshot_);
  s.router_enabled = router_enabled_->GetValue();
  s.router_server = T(router_server_);
  s.router_grpc_server = T(router_grpc_);
  s.investor_id = investor_id_->GetValue();
  s.router_apikey = T(apikey_);
  s.message_center_enabled = message_center_enabled_->GetValue();
  s.message_center_server = T(message_center_server_);
  s.strategy_center_enabled = strategy_center_enabled_->GetValue();
  s.strategy_center_server = T(strategy_center_server_);
  return s;
}

// The inverse of Collect(), except for the snapshot tick, which is derived from the channel text.
// With "qmt:live:snapshot" the box is ticked; a configuration collected while it was unticked has
// an empty channel, so filling from it clears both the tick and the channel name.
void QmtVarnelSettingsDialog::Fill(const QmtChannelConfig& s) {
  account_->SetValue(U(s.qmt_account_id));
  redis_host_->SetValue(U(s.redis_host));
  redis_port_->SetValue(s.redis_port);
  redis_password_->SetValue(U(s.redis_password));
  channel_in_->SetValue(U(s.channel_in));
  channel_out_->SetValue(U(s.channel_out));
  snapshot_enabled_->SetValue(!s.channel_snapshot.empty());
  channel_snapshot_->SetValue(U(s.channel_snapshot));
  key_snapshot_->SetValue(U(s.key_account_snapshot));
  router_enabled_->SetValue(s.router_enabled);
  router_server_->SetValue(U(s.router_server));
  router_grpc_->SetValue(U(s.router_grpc_server));
  investor_id_->SetValue(s.investor_id);
  apikey_->SetValue(U(s.router_apikey));
  message_center_enabled_->SetValue(s.message_center_enabled);
  message_center_server_->SetValue(U(s.message_center_server));
  strategy_center_enabled_->SetValue(s.strategy_center_enabled);
  strategy_center_server_->SetValue(U(s.strategy_center_server));
}

bool QmtVarnelSettingsDialog::LoadFromFile() {
  // Starts from the controls' present values, so numbers absent from the file keep them. The file
  // is read into this local copy, and a failed load returns before Fill(), leaving the controls
  // untouched.
  QmtChannelConfig settings = Collect();
  if (!LoadQmtSettings(config_path_, settings)) return false;
  Fill(settings);
  return true;
}

bool QmtVarnelSettingsDialog::SaveToFile() {
  return ReportSave(SaveQmtSettings(config_path_, Collect()));
}

}  // namespace quorvel::gateway::qmt
