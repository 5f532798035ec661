#pragma once
// QmtVarnelSettingsDialog: edits "stock-gateway.yml" on four pages (QMT
// account and Redis, snapshots, strategy router, message and strategy
// centres). It sets only its own keys; the running gateway keeps its
// configuration until restarted.

#include <wx/checkbox.h>

#include <string>

#include "quorvel/gateway/frame_steps/stock_settings_dialog.h"
#include "quorvel/gateway/qmt/qmt_settings.h"
#include "quorvel/gateway/widgets/input_controls.h"

namespace quorvel::gateway::qmt {

class QmtVarnelSettingsDialog : public GatewayStockSettingsDialog {
 public:
  QmtVarnelSettingsDialog(wxWindow* parent, std::string config_path);

  bool LoadFromFile();
  bool SaveToFile() override;

  // The controls' values, and setting them (the dialog's own view of the file).
  QmtChannelConfig Collect() const;
  void Fill(const QmtChannelConfig& settings);

 private:
  void BuildPages(GatewaySettingsPages& pages) override;
  void ShowDialogNotice(const wxString& title, const wxString& text) override;

  GatewayInputBox* account_ = nullptr;
  GatewayInputBox* redis_host_ = nullptr;
  GatewaySpinInput* redis_port_ = nullptr;
  GatewayInputBox* redis_password_ = nullptr;
  GatewayInputBox* channel_in_ = nullptr;
  GatewayInputBox* channel_out_ = nullptr;
  wxCheckBox* snapshot_enabled_ = nullptr;
  GatewayInputBox* channel_snapshot_ = nullptr;
  GatewayInputBox* key_snapshot_ = nullptr;
  wxCheckBox* router_enabled_ = nullptr;
  GatewayInputBox* router_server_ = nullptr;
  GatewayInputBox* router_grpc_ = nullptr;
  GatewaySpinInput* investor_id_ = nullptr;
  GatewayInputBox* apikey_ = nullptr;
  wxCheckBox* message_center_enabled_ = nullptr;
  GatewayInputBox* message_center_server_ = nullptr;
  wxCheckBox* strategy_center_enabled_ = nullptr;
  GatewayInputBox* strategy_center_server_ = nullptr;
};

}  // namespace quorvel::gateway::qmt
