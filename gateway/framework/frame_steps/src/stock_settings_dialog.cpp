/*
 * Carries the common part of a stock gateway's settings dialog, while BuildPages supplies the
 * pages and SaveToFile writes the file. OnSave hands the path, the chooser and SaveToFile to
 * SaveGatewaySettings, which decides whether to ask for a path and when to close.
 */
#include "quorvel/gateway/frame_steps/stock_settings_dialog.h"

#include <utility>

#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway {
namespace {

// One chooser shared by all these dialogs; while it is empty, SaveGatewaySettings shows its own
// file dialog.
std::function<std::string()>& PathChooser() {
  static std::function<std::string()> chooser;
  return chooser;
}

}  // namespace

void GatewayStockSettingsDialog::SetPathChooserForTests(std::function<std::string()> chooser) {
  PathChooser() = std::move(chooser);
}

GatewayStockSettingsDialog::GatewayStockSettingsDialog(wxWindow* parent, const wxString& title,
                                                       std::string config_path, std::string file_name,
                                                       wxString gateway_name)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(580, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      config_path_(std::move(config_path)),
      file_name_(std::move(file_name)),
      gateway_name_(std::move(gateway_name)) {}

// The constructor does not call this, so it must run before the dialog is shown. Finish creates
// the two buttons and therefore precedes both Bind calls.
void GatewayStockSettingsDialog::BuildUi() {
  GatewaySettingsPages pages(this);
  BuildPages(pages);
  pages.Finish();
  pages.save_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); });
  pages.cancel_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
}

GatewayInputBox* GatewayStockSettingsDialog::CreateTextInput(wxWindow* page, bool masked) {
  return CreateGatewayInputBox(page, masked ? wxTE_PASSWORD : 0, wxDefaultSize);
}

std::string GatewayStockSettingsDialog::TextOf(const GatewayInputBox* box) {
  return box->GetValue().utf8_string();
}

bool GatewayStockSettingsDialog::ReportSave(const zov::Status& saved) {
  if (saved.ok()) return true;
  // WriteGatewaySettingsFile gives code 1 when the file could not be written and 2 for a YAML
  // error, hence the two titles.
  ShowDialogNotice(U(saved.code() == 1 ? "错误" : "保存失败"), U(saved.message()));
  return false;
}

void GatewayStockSettingsDialog::OnSave() {
  SaveGatewaySettings(
      this, config_path_, file_name_, PathChooser(), [this] { return SaveToFile(); },
      [this] {
        ShowDialogNotice(gateway_name_, U("已保存配置。\n若网关正在运行，请停止后重新启动以载入新配置。"));
      });
}

}  // namespace quorvel::gateway
