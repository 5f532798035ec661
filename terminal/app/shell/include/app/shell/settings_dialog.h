#pragma once
// The system-settings dialog: language (applied live, restored on cancel),
// live-page options, rise/fall colours, chart indicator parameters, the
// Python used by local backtests and the tick and data-centre servers. All
// values are written to the settings store on confirm.

#include <optional>
#include <string>

#include "app/shell/shell_dialog_base.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::strategy {
struct PythonProbeResult;
}

namespace quorvel::app {

// Built-in defaults of the two server fields: the deployment's server host.
std::string DefaultTicksServer();       // host:8090
std::string DefaultDatacenterServer();  // host:19000

// Whole-number field: absent when unreadable; else limited to 1..9999.
std::optional<int> ReadSettingsWholeNumber(const std::string& text);
// Multiplier field: absent when unreadable; else limited to 0.1..10.
std::optional<double> ReadSettingsMultiplier(const std::string& text);

// Where the dialog finds Python; tests replace it.
struct SettingsPythonHooks {
  // The probe of an executable ("" searches).
  std::function<strategy::PythonProbeResult(const std::string&)> probe;
  // The executable the automatic search finds, "" when none.
  std::function<std::string()> find;
};
void SetSettingsPythonHooks(SettingsPythonHooks hooks);

class CSettingsDialog final : public CFramelessDialog {
 public:
  // Creates the dialog ("设置") with no parent, centred.
  bool CreateDialog() { return CFramelessDialog::CreateDialog("设置"); }
  const char* GetWindowClassName() const override { return "CSettingsDialog"; }
  void Notify(zov::uikit::TNotifyUI& msg) override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  bool IsChecked(const char* name);

 protected:
  std::string GetSkinFile() override { return "settings.xml"; }
  void InitWindow() override;
  // Esc is the cancel button.
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM wparam) override;
  zov::uikit::LRESULT OnNcHitTest(zov::uikit::UINT, zov::uikit::WPARAM, zov::uikit::LPARAM lparam,
                                  bool& handled) override;

 private:
  void Confirm();
  void Cancel();
  void Check(const char* name, bool on);
  void ShowReport(const std::string& executable);

  int initial_language_ = 0;
};

// Runs the dialog modally; 1 confirmed, 2 cancelled.
int RunSettingsDialog();

}  // namespace quorvel::app
