#pragma once
// The system-settings dialog: language (applied live, restored on cancel),
// live-page options, rise/fall colours, chart indicator parameters, the
// Python used by local backtests and the tick and data-centre servers. All
// values are written to the settings store on confirm.

#include <optional>
#include <string>

#include "app/shell/dialog_chrome.h"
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

class CSettingsDialog final : public zov::uikit::WindowImplBase {
 public:
  // Creates the dialog ("设置") with no parent, centred.
  bool CreateDialog();
  const char* GetWindowClassName() const override { return "CSettingsDialog"; }
  zov::uikit::CControlUI* CreateControl(std::string_view class_name) override;
  void Notify(zov::uikit::TNotifyUI& msg) override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  std::string FieldText(const char* name);
  bool IsChecked(const char* name);

 protected:
  std::string GetSkinFolder() override { return "Skin"; }
  std::string GetSkinFile() override { return "settings.xml"; }
  void InitWindow() override;
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM) override { return 0; }
  zov::uikit::LRESULT OnNcHitTest(zov::uikit::UINT, zov::uikit::WPARAM, zov::uikit::LPARAM lparam,
                                  bool& handled) override;
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;

 private:
  void Confirm();
  void Cancel();
  void SetText(const char* name, const std::string& text);
  void Check(const char* name, bool on);
  void ShowReport(const std::string& executable);

  int initial_language_ = 0;
};

// Runs the dialog modally; 1 confirmed, 2 cancelled.
int RunSettingsDialog();

}  // namespace quorvel::app
