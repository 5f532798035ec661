#pragma once
// GatewayStockSettingsDialog: the settings dialog the QMT and IB windows
// share: a fixed-size dialog of section pages (GatewaySettingsPages) and the
// "保存应用" step (SaveGatewaySettings). The gateway builds its pages, reads
// and writes its own file and shows its own notices.

#include <wx/dialog.h>

#include <functional>
#include <string>

#include "quorvel/gateway/frame_steps/settings_pages.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "zov/result.h"

namespace quorvel::gateway {

class GatewayStockSettingsDialog : public wxDialog {
 public:
  const std::string& GetConfigPath() const { return config_path_; }
  void OnSave();
  void OnCancel() { EndModal(wxID_CANCEL); }

  // Tests pick the path a file chooser would give ("" = cancelled).
  static void SetPathChooserForTests(std::function<std::string()> chooser);
  // An input's text as UTF-8.
  static std::string TextOf(const GatewayInputBox* box);

 protected:
  // `file_name` is what a dialog opened without a file asks to save ("stock-gateway.yml");
  // `gateway_name` titles the notice after a save.
  GatewayStockSettingsDialog(wxWindow* parent, const wxString& title, std::string config_path,
                             std::string file_name, wxString gateway_name);

  // Lays out the gateway's pages (BuildPages) with the save and cancel buttons.
  void BuildUi();
  virtual void BuildPages(GatewaySettingsPages& pages) = 0;
  // Writes the file; false (having told the user) when it could not.
  virtual bool SaveToFile() = 0;
  virtual void ShowDialogNotice(const wxString& title, const wxString& text) = 0;

  // True for a written file; otherwise the notice of why ("错误" for bad input).
  bool ReportSave(const zov::Status& saved);
  static GatewayInputBox* CreateTextInput(wxWindow* page, bool masked = false);

  std::string config_path_;

 private:
  std::string file_name_;
  wxString gateway_name_;
};

}  // namespace quorvel::gateway
