#pragma once
// Mt5VarnelSettingsDialog: the modal editor of "mt5-gateway.yml" (terminal
// and account, Python, strategy router, message and strategy centres) with
// the Python environment check. Checks and installs run on a thread of their
// own and hand their result back on the UI thread; a result for a dialog
// already closed is dropped.

#include <wx/dialog.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "quorvel/gateway/mt5/mt5_settings_file.h"
#include "quorvel/gateway/mt5/ui_mailbox.h"

class wxButton;
class wxCheckBox;
class wxTextCtrl;

namespace quorvel::gateway {
class GatewayInputBox;
class GatewaySideTabBook;
class GatewaySpinInput;
}  // namespace quorvel::gateway

namespace quorvel::gateway::mt5 {

enum Mt5SettingsId {
  kIdSave = 6301,
  kIdBrowseTerminal = 6302,
  kIdBrowsePython = 6303,
  kIdAutoDetect = 6304,
  kIdCheckDeps = 6305,
  kIdInstallDeps = 6306,
};

class Mt5VarnelSettingsDialog : public wxDialog {
 public:
  Mt5VarnelSettingsDialog(wxWindow* parent, std::string config_path);
  ~Mt5VarnelSettingsDialog() override;

  const std::string& GetConfigPath() const { return config_path_; }
  bool LoadFromFile();
  bool SaveToFile();
  void SetBusy(bool busy);
  bool busy() const { return busy_.load(); }
  void SetReportText(const std::string& text);
  std::string ReportText() const;
  void RunProbeAsync();

  void OnSave();
  void OnCancel();
  void OnBrowseTerminal();
  void OnBrowsePython();
  void OnAutoDetect();
  void OnCheckDeps() { RunProbeAsync(); }
  void OnInstallDeps();

  Mt5SettingsValues ReadControls() const;
  void WriteControls(const Mt5SettingsValues& values);
  GatewaySideTabBook* book() const { return book_; }

 private:
  void CreateControls();
  // Starts `work` on a detached thread; false (and idle again) when it cannot start.
  bool StartWorker(std::function<void()> work);

  std::string config_path_;
  int timeout_ms_ = 60000;
  GatewaySideTabBook* book_ = nullptr;
  GatewayInputBox* terminal_ = nullptr;
  GatewayInputBox* login_ = nullptr;
  GatewayInputBox* password_ = nullptr;
  GatewayInputBox* server_ = nullptr;
  GatewaySpinInput* poll_ = nullptr;
  GatewayInputBox* symbols_ = nullptr;
  GatewayInputBox* python_ = nullptr;
  wxButton* browse_terminal_ = nullptr;
  wxButton* browse_python_ = nullptr;
  wxButton* auto_detect_ = nullptr;
  wxTextCtrl* report_ = nullptr;
  wxButton* check_ = nullptr;
  wxButton* install_ = nullptr;
  std::atomic<bool> busy_{false};
  // Closed by the destructor: a late result is dropped.
  std::shared_ptr<UiMailbox> mailbox_ = std::make_shared<UiMailbox>(this);
  wxCheckBox* router_enabled_ = nullptr;
  GatewayInputBox* router_server_ = nullptr;
  GatewaySpinInput* investor_ = nullptr;
  GatewayInputBox* apikey_ = nullptr;
  wxCheckBox* message_enabled_ = nullptr;
  GatewayInputBox* message_server_ = nullptr;
  GatewayInputBox* user_id_ = nullptr;
  wxCheckBox* strategy_enabled_ = nullptr;
  GatewayInputBox* strategy_server_ = nullptr;
};

}  // namespace quorvel::gateway::mt5
