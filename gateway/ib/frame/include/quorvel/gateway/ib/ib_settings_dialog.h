#pragma once
// IbVarnelSettingsDialog: edits "ib-dorvan.yml" on four pages (trading centre,
// IB Gateway, MySQL, services). It sets only its own keys; the running
// gateway keeps its configuration until restarted.

#include <string>

#include "quorvel/gateway/frame_steps/stock_settings_dialog.h"
#include "quorvel/gateway/ib/ib_settings.h"
#include "quorvel/gateway/widgets/input_controls.h"

namespace quorvel::gateway::ib {

inline constexpr int kIbSettingsOkId = wxID_OK;

class IbVarnelSettingsDialog : public GatewayStockSettingsDialog {
 public:
  IbVarnelSettingsDialog(wxWindow* parent, std::string config_path);
  bool LoadFromFile();
  bool SaveToFile() override;
  LoadedIbConfig Collect() const;
  void Fill(const LoadedIbConfig& settings);

 private:
  void BuildPages(GatewaySettingsPages& pages) override;
  void ShowDialogNotice(const wxString& title, const wxString& text) override;
  GatewayInputBox* router_server_ = nullptr;
  GatewaySpinInput* investor_id_ = nullptr;
  GatewayInputBox* apikey_ = nullptr;
  GatewayInputBox* ib_host_ = nullptr;
  GatewaySpinInput* ib_port_ = nullptr;
  GatewaySpinInput* client_id_ = nullptr;
  GatewayInputBox* account_ = nullptr;
  GatewayInputBox* db_host_ = nullptr;
  GatewaySpinInput* db_port_ = nullptr;
  GatewayInputBox* db_name_ = nullptr;
  GatewayInputBox* db_user_ = nullptr;
  GatewayInputBox* db_password_ = nullptr;
  GatewayInputBox* message_center_ = nullptr;
  GatewayInputBox* strategy_center_ = nullptr;
};

}  // namespace quorvel::gateway::ib
