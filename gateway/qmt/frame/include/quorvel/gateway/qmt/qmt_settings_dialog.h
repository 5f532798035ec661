#pragma once
// QmtVarnelSettingsDialog: edits "stock-gateway.yml" on four pages (QMT
// account and Redis, snapshots, strategy router, message and strategy
// centres). It sets only its own keys; the running gateway keeps its
// configuration until restarted.

#include <wx/checkbox.h>
#include <wx/dialog.h>

#include <string>

#include "quorvel/gateway/qmt/qmt_settings.h"
#include "quorvel/gateway/widgets/input_controls.h"

namespace quorvel::gateway::qmt {

class QmtVarnelSettingsDialog : public wxDialog {
 public:
  QmtVarnelSettingsDialog(wxWindow* parent, std::string config_path);

  const std::string& GetConfigPath() const { return config_path_; }
  bool LoadFromFile();
  bool SaveToFile();
  void OnSave();
  void OnCancel() { EndModal(wxID_CANCEL); }

  // The controls' values, and setting them (the dialog's own view of the file).
  QmtChannelConfig Collect() const;
  void Fill(const QmtChannelConfig& settings);

  // Tests pick the path a file chooser would give ("" = cancelled).
  static void SetPathChooserForTests(std::function<std::string()> chooser);

 private:
  void BuildUi();

  std::string config_path_;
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
