/*
 * Shows a settings dialog for the gateway and saves the edits to a YAML file. The constructor
 * loads the file into document_, BuildUi creates the pages and stores the control pointers in
 * controls_, and LoadValues copies the document's values into them, so these three must run in
 * that order. On OK, SaveToFile asks for a path if none is set, reads the controls back through
 * ReadControls, applies them to document_ and writes it. The dialog closes with wxID_OK only if
 * the write succeeds; otherwise it stays open with the user's input intact.
 */
#include "quorvel/gateway/sp/sp_varnel_settings_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "quorvel/gateway/frame_steps/settings_pages.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::sp {

using namespace quorvel::gateway;
using Theme = GatewayDarkTheme;

namespace {

// Values and paths leave the controls as UTF-8 std::string, independent of the platform's locale
// encoding.
std::string Utf8(const wxString& text) {
  return text.utf8_string();
}

// Asks for the path through the native dialog. SaveToFile sees only the ISpFileChooser interface,
// so another chooser can be passed to the constructor.
class WxFileChooser : public ISpFileChooser {
 public:
  std::optional<std::string> ChooseSavePath(wxWindow* parent) override {
    // The overwrite prompt is part of wxFileDialog, so by the time a path comes back the user has
    // already agreed to replace an existing file.
    wxFileDialog dialog(parent, U("保存配置"), wxEmptyString, "hk-futures-gateway.yml",
                        "YAML (*.yml;*.yaml)|*.yml;*.yaml|All files|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // Cancelling gives nullopt, which SaveToFile treats as "do not save" and not as an error.
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return Utf8(dialog.GetPath());
  }
};

// Rows of one page over the shared scaffolding.
class Page {
 public:
  // Holds pages by reference, so a Page must not outlive the GatewaySettingsPages it was made
  // from. The section panel is created here, before any row can be added to it.
  Page(GatewaySettingsPages& pages, const char* title)
      : pages_(pages), panel_(pages.CreateSectionPanel(U(title))) {}
  wxPanel* panel() const { return panel_; }
  // Returns the control with its concrete type, so BuildUi can create a row and store the pointer
  // in controls_ in one statement. The control must already have been created with panel_ as its
  // parent.
  template <typename Control>
  Control* Row(const char* label, Control* control) {
    pages_.AddLabeledRow(panel_, U(label), control);
    return control;
  }
  // With masked set the box hides what is typed. A min_width of -1 leaves the width to wxWidgets.
  GatewayInputBox* Text(const char* label, bool masked = false, int min_width = -1) {
    return Row(label, CreateGatewayInputBox(panel_, masked ? wxTE_PASSWORD : 0, wxSize(min_width, -1)));
  }
  // The value given here is only a starting value: LoadValues overwrites it before the constructor
  // returns.
  GatewaySpinInput* Int(const char* label, int min, int max, int value) {
    return Row(label, CreateGatewaySpinInput(panel_, min, max, value));
  }
  wxCheckBox* Check(const char* label, const char* text) {
    auto* box = new wxCheckBox(panel_, wxID_ANY, U(text));
    Theme::ApplyToScrollingControl(box);
    return Row(label, box);
  }
  void Note(const char* text) { pages_.AddLabel(panel_, U(text), 360); }
  // Call it once per page after its last row; select marks the page shown first, and BuildUi
  // passes true for one page only.
  void Finish(bool select) { pages_.FinishSectionPanel(panel_, select); }

 private:
  GatewaySettingsPages& pages_;
  wxPanel* panel_;
};

}  // namespace

// WxFileChooser is local to this file, so outside code gets one through this factory and owns the
// result.
std::unique_ptr<ISpFileChooser> MakeWxFileChooser() {
  return std::make_unique<WxFileChooser>();
}

// A null chooser is accepted: saving then works only if config_path is not empty, because
// SaveToFile has nobody to ask for a path.
SpVarnelSettingsDialog::SpVarnelSettingsDialog(wxWindow* parent, const std::string& config_path,
                                               std::unique_ptr<ISpFileChooser> chooser)
    : wxDialog(parent, wxID_ANY, U("设置香港期货网关"), wxDefaultPosition, wxSize(580, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      config_path_(config_path),
      chooser_(std::move(chooser)) {
  // SaveToFile reports its failures through this callable instead of calling wxMessageBox
  // directly. It captures this, so a copy must not be called after the dialog is gone.
  show_error = [this](const wxString& text) { wxMessageBox(text, U("错误"), wxOK | wxICON_ERROR, this); };
  document_.Load(config_path_);
  BuildUi();
  LoadValues();
}

// Creates the pages in display order, then the buttons. The windows belong to their wxWidgets
// parents; controls_ only keeps plain pointers to them, which stay usable after the local pages
// object is destroyed.
void SpVarnelSettingsDialog::BuildUi() {
  GatewaySettingsPages pages(this);
  auto& c = controls_;
  // Kept in controls_ because SaveToFile replaces this placeholder once a path has been chosen.
  c.path_line =
      pages.AddHeaderLine(config_path_.empty() ? U("(尚未指定配置文件路径)") : U(config_path_), 540);
  c.book = pages.book();
  {
    Page page(pages, "交易中心");
    c.trading_server = page.Text("交易中心地址", false, 360);
    c.trading_address = page.Text("address（可选）");
    c.investor_id = page.Int("投资人 ID", 1, 999999999, 10000);
    c.apikey = page.Text("API Key", true);
    page.Note("说明：与 sp_dorvan_runner 中 trading_center 段一致；ws:// 前缀可在运行时自动补全。");
    page.Finish(true);
  }
  {
    Page page(pages, "SP 交易柜台");
    c.sp_host = page.Text("SP API 主机", false, 360);
    c.sp_port = page.Int("端口", 1, 65535, 8080);
    c.license_code = page.Text("license_code", true);
    c.app_id = page.Text("app_id");
    c.user_id = page.Text("user_id");
    c.password = page.Text("password", true);
    c.use_ssl = page.Check("传输", "use_ssl");
    page.Note(
        "说明：主机留空时按投资人 broker_id "
        "自动选择机房；填写后优先生效。凭证项留空则仍使用策略中心下发的投资人信息。accounts 等未列项保存在 "
        "YAML 中不变。");
    page.Finish(false);
  }
  {
    Page page(pages, "策略中心");
    c.strategy_enabled = page.Check("开关", "启用策略中心 gRPC");
    c.strategy_server = page.Text("服务地址");
    page.Note("YAML 键：strategy-center。");
    page.Finish(false);
  }
  {
    Page page(pages, "消息中心");
    c.message_enabled = page.Check("开关", "启用消息中心");
    c.message_server = page.Text("WebSocket 地址");
    c.reconnect_interval = page.Int("重连间隔(秒)", 1, 3600, 5);
    c.message_user_id = page.Text("user_id（可选）");
    c.token = page.Text("token / apikey", true);
    page.Finish(false);
  }
  {
    Page page(pages, "行情订阅");
    c.feed_enabled = page.Check("开关", "启用行情服务");
    c.feed_server = page.Text("行情地址");
    // Multi-line without wrapping, so each line on screen is one symbol and a long code is not
    // shown split over two lines.
    c.symbols = CreateDarkTextCtrl(page.panel(), wxTE_MULTILINE | wxTE_DONTWRAP, wxSize(-1, 120));
    c.symbols->SetMinSize(wxSize(-1, 120));
    page.Row("订阅代码(每行一个)", c.symbols);
    page.Finish(false);
  }
  // "确定" saves and closes only when the file was written.
  pages.Finish({{wxID_OK, U("确定"), true}, {wxID_CANCEL, U("取消"), false}});
  // Bound on the button itself, and OnOk does not call Skip, so the click never reaches wxDialog's
  // default wxID_OK handling, which would close the dialog even after a failed save.
  pages.save_button()->Bind(wxEVT_BUTTON, &SpVarnelSettingsDialog::OnOk, this);
  pages.cancel_button()->Bind(wxEVT_BUTTON, &SpVarnelSettingsDialog::OnCancel, this);
}

// Counterpart of ReadControls: a new setting needs a line in both, or it is either not shown or
// not saved.
void SpVarnelSettingsDialog::LoadValues() {
  const SpSettingsValues v = document_.Values();
  auto& c = controls_;
  c.trading_server->SetValue(U(v.trading_server));
  c.trading_address->SetValue(U(v.trading_address));
  c.investor_id->SetValue(v.investor_id);
  c.apikey->SetValue(U(v.apikey));
  c.sp_host->SetValue(U(v.sp_host));
  c.sp_port->SetValue(v.sp_port);
  c.license_code->SetValue(U(v.license_code));
  c.app_id->SetValue(U(v.app_id));
  c.user_id->SetValue(U(v.user_id));
  c.password->SetValue(U(v.password));
  c.use_ssl->SetValue(v.use_ssl);
  c.strategy_enabled->SetValue(v.strategy_enabled);
  c.strategy_server->SetValue(U(v.strategy_server));
  c.message_enabled->SetValue(v.message_enabled);
  c.message_server->SetValue(U(v.message_server));
  c.reconnect_interval->SetValue(v.reconnect_interval);
  c.message_user_id->SetValue(U(v.message_user_id));
  c.token->SetValue(U(v.token));
  c.feed_enabled->SetValue(v.feed_enabled);
  c.feed_server->SetValue(U(v.feed_server));
  c.symbols->SetValue(U(v.symbols_text));
}

// Starts from a default SpSettingsValues and not from the document, so a field left out here would
// reach Apply with its default value. It only reads and checks nothing.
SpSettingsValues SpVarnelSettingsDialog::ReadControls() const {
  const auto& c = controls_;
  SpSettingsValues v;
  v.trading_server = Utf8(c.trading_server->GetValue());
  v.trading_address = Utf8(c.trading_address->GetValue());
  v.investor_id = c.investor_id->GetValue();
  v.apikey = Utf8(c.apikey->GetValue());
  v.sp_host = Utf8(c.sp_host->GetValue());
  v.sp_port = c.sp_port->GetValue();
  v.license_code = Utf8(c.license_code->GetValue());
  v.app_id = Utf8(c.app_id->GetValue());
  v.user_id = Utf8(c.user_id->GetValue());
  v.password = Utf8(c.password->GetValue());
  v.use_ssl = c.use_ssl->GetValue();
  v.strategy_enabled = c.strategy_enabled->GetValue();
  v.strategy_server = Utf8(c.strategy_server->GetValue());
  v.message_enabled = c.message_enabled->GetValue();
  v.message_server = Utf8(c.message_server->GetValue());
  v.reconnect_interval = c.reconnect_interval->GetValue();
  v.message_user_id = Utf8(c.message_user_id->GetValue());
  v.token = Utf8(c.token->GetValue());
  v.feed_enabled = c.feed_enabled->GetValue();
  v.feed_server = Utf8(c.feed_server->GetValue());
  v.symbols_text = Utf8(c.symbols->GetValue());
  return v;
}

// Returns true only when the file was written. False covers both a failure, already reported
// through show_error, and a cancelled path choice, which shows no message.
bool SpVarnelSettingsDialog::SaveToFile() {
  if (config_path_.empty()) {
    const std::optional<std::string> chosen = chooser_ ? chooser_->ChooseSavePath(this) : std::nullopt;
    if (!chosen || chosen->empty()) return false;
    // The path is kept from here on, so if a later step fails, the next press of OK goes to the
    // same file without asking again.
    config_path_ = *chosen;
    controls_.path_line->SetLabel(U(config_path_));
  }
  // The document must take the new values before Write puts it out. If it refuses them, the file
  // has not been touched yet.
  if (!document_.Apply(ReadControls())) {
    show_error(U("写入 YAML 失败"));
    return false;
  }
  switch (document_.Write(config_path_)) {
    case SpSettingsWrite::kOk:
      return true;
    case SpSettingsWrite::kCannotOpen:
      show_error(U("无法写入文件"));
      return false;
    case SpSettingsWrite::kEmitFailed:
      show_error(U("写入 YAML 失败"));
      return false;
  }
  // Reached only for a value outside the listed cases; it counts as a failed save, so the dialog
  // stays open.
  return false;
}

void SpVarnelSettingsDialog::OnOk(wxCommandEvent&) {
  if (SaveToFile()) EndModal(wxID_OK);
}

// Closes without reading the controls, so edits made since opening are dropped.
void SpVarnelSettingsDialog::OnCancel(wxCommandEvent&) {
  EndModal(wxID_CANCEL);
}

}  // namespace quorvel::gateway::sp
