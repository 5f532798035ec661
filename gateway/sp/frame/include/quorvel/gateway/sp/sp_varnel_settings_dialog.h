/*
 * Edits the SP configuration by moving values between a YAML tree and a set of controls. The tree
 * is loaded into document_, its Values fill the controls, and ReadControls gathers them again for
 * a save. Apply must act on the tree that was loaded, because keys the dialog doesn't know survive
 * only there. The save path can come from a replaceable chooser, which lets tests run without a
 * file window.
 */
#pragma once
// SpVarnelSettingsDialog: the five-page editor of the SP YAML file. OK
// writes the file (see SpSettingsDocument) and closes only on success.

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "quorvel/gateway/sp/sp_settings_document.h"

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace quorvel::gateway {
class GatewayInputBox;
class GatewaySideTabBook;
class GatewaySpinInput;
}  // namespace quorvel::gateway

namespace quorvel::gateway::sp {

// The save chooser, replaceable in tests: the chosen path, nothing when cancelled.
class ISpFileChooser {
 public:
  // Needs to be virtual because the dialog destroys its chooser through a pointer to this
  // interface.
  virtual ~ISpFileChooser() = default;
  virtual std::optional<std::string> ChooseSavePath(wxWindow* parent) = 0;
};
std::unique_ptr<ISpFileChooser> MakeWxFileChooser();

// Apart from path_line and book, the fields match SpSettingsValues one for one. A new setting
// needs a member in both, plus handling in LoadValues and ReadControls.
struct SpSettingsControls {
  wxStaticText* path_line = nullptr;
  quorvel::gateway::GatewaySideTabBook* book = nullptr;
  quorvel::gateway::GatewayInputBox* trading_server = nullptr;
  quorvel::gateway::GatewayInputBox* trading_address = nullptr;
  quorvel::gateway::GatewaySpinInput* investor_id = nullptr;
  quorvel::gateway::GatewayInputBox* apikey = nullptr;
  quorvel::gateway::GatewayInputBox* sp_host = nullptr;
  quorvel::gateway::GatewaySpinInput* sp_port = nullptr;
  quorvel::gateway::GatewayInputBox* license_code = nullptr;
  quorvel::gateway::GatewayInputBox* app_id = nullptr;
  quorvel::gateway::GatewayInputBox* user_id = nullptr;
  quorvel::gateway::GatewayInputBox* password = nullptr;
  wxCheckBox* use_ssl = nullptr;
  wxCheckBox* strategy_enabled = nullptr;
  quorvel::gateway::GatewayInputBox* strategy_server = nullptr;
  wxCheckBox* message_enabled = nullptr;
  quorvel::gateway::GatewayInputBox* message_server = nullptr;
  quorvel::gateway::GatewaySpinInput* reconnect_interval = nullptr;
  quorvel::gateway::GatewayInputBox* message_user_id = nullptr;
  quorvel::gateway::GatewayInputBox* token = nullptr;
  wxCheckBox* feed_enabled = nullptr;
  quorvel::gateway::GatewayInputBox* feed_server = nullptr;
  // Holds one symbol a line; SplitSymbols drops empty and "#" lines, so three lines "A", "" and
  // "#B" yield only "A".
  wxTextCtrl* symbols = nullptr;
};

class SpVarnelSettingsDialog : public wxDialog {
 public:
  SpVarnelSettingsDialog(wxWindow* parent, const std::string& config_path,
                         std::unique_ptr<ISpFileChooser> chooser = MakeWxFileChooser());

  // Returns a copy, so the caller can keep the path after the dialog is destroyed.
  std::string GetConfigPath() const { return config_path_; }
  bool SaveToFile();
  const SpSettingsControls& controls() const { return controls_; }
  // The message shown by the last failed save (tests); the box itself goes
  // through `show_error`.
  std::function<void(const wxString& text)> show_error;

 private:
  void BuildUi();
  void LoadValues();
  // Collects the controls into a plain struct without touching document_; the tree changes only
  // when Apply receives the result.
  SpSettingsValues ReadControls() const;
  void OnOk(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);

  std::string config_path_;
  SpSettingsDocument document_;
  SpSettingsControls controls_;
  std::unique_ptr<ISpFileChooser> chooser_;
};

}  // namespace quorvel::gateway::sp
