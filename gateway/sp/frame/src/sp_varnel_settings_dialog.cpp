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

#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/tab_books.h"

namespace quorvel::gateway::sp {

using namespace quorvel::gateway;
using Theme = GatewayDarkTheme;

namespace {

wxString W(const std::string& utf8) {
  return wxString::FromUTF8(utf8);
}
wxString W(const char* utf8) {
  return wxString::FromUTF8(utf8);
}
std::string U(const wxString& text) {
  return text.utf8_string();
}

class WxFileChooser : public ISpFileChooser {
 public:
  std::optional<std::string> ChooseSavePath(wxWindow* parent) override {
    wxFileDialog dialog(parent, W("保存配置"), wxEmptyString, "hk-futures-gateway.yml",
                        "YAML (*.yml;*.yaml)|*.yml;*.yaml|All files|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return U(dialog.GetPath());
  }
};

// One page: a panel on the book's page host with label/control rows.
class Page {
 public:
  Page(GatewaySideTabBook* book, const char* title) : book_(book), title_(title) {
    panel_ = new wxPanel(book->GetPageHost(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
    panel_->SetBackgroundColour(Theme::PanelBackground());
    sizer_ = new wxBoxSizer(wxVERTICAL);
  }
  wxPanel* panel() const { return panel_; }
  template <typename Control>
  Control* Row(const char* label, Control* control) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* text =
        new wxStaticText(panel_, wxID_ANY, W(label), wxDefaultPosition, wxSize(150, -1), wxALIGN_RIGHT);
    Theme::ApplyToStaticText(text);
    row->Add(text, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(control, 1, wxEXPAND | wxALL, 5);
    sizer_->Add(row, 0, wxEXPAND);
    return control;
  }
  GatewayInputBox* Text(const char* label, bool masked = false, int min_width = -1) {
    return Row(label, CreateGatewayInputBox(panel_, masked ? wxTE_PASSWORD : 0, wxSize(min_width, -1)));
  }
  GatewaySpinInput* Int(const char* label, int min, int max, int value) {
    return Row(label, CreateGatewaySpinInput(panel_, min, max, value));
  }
  wxCheckBox* Check(const char* label, const char* text) {
    auto* box = new wxCheckBox(panel_, wxID_ANY, W(text));
    Theme::ApplyToScrollingControl(box);
    return Row(label, box);
  }
  void Note(const char* text) {
    auto* note = new wxStaticText(panel_, wxID_ANY, W(text));
    Theme::ApplyToStaticText(note);
    note->Wrap(360);
    sizer_->Add(note, 0, wxALL, 8);
  }
  void Finish(bool select) {
    sizer_->AddStretchSpacer(1);
    panel_->SetSizer(sizer_);
    panel_->Layout();
    book_->AddPage(panel_, W(title_), select);
  }

 private:
  GatewaySideTabBook* book_;
  const char* title_;
  wxPanel* panel_;
  wxBoxSizer* sizer_;
};

}  // namespace

std::unique_ptr<ISpFileChooser> MakeWxFileChooser() {
  return std::make_unique<WxFileChooser>();
}

SpVarnelSettingsDialog::SpVarnelSettingsDialog(wxWindow* parent, const std::string& config_path,
                                               std::unique_ptr<ISpFileChooser> chooser)
    : wxDialog(parent, wxID_ANY, W("设置香港期货网关"), wxDefaultPosition, wxSize(580, 520),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      config_path_(config_path),
      chooser_(std::move(chooser)) {
  show_error = [this](const wxString& text) { wxMessageBox(text, W("错误"), wxOK | wxICON_ERROR, this); };
  document_.Load(config_path_);
  BuildUi();
  LoadValues();
}

void SpVarnelSettingsDialog::BuildUi() {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto& c = controls_;
  c.path_line =
      new wxStaticText(this, wxID_ANY, config_path_.empty() ? W("(尚未指定配置文件路径)") : W(config_path_));
  c.path_line->Wrap(540);
  Theme::ApplyToStaticText(c.path_line);
  top->Add(c.path_line, 0, wxEXPAND | wxALL, 8);

  c.book = new GatewaySideTabBook(this, wxID_ANY);
  c.book->SetFont(
      wxFont(11, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, W("微软雅黑")));
  {
    Page page(c.book, "交易中心");
    c.trading_server = page.Text("交易中心地址", false, 360);
    c.trading_address = page.Text("address（可选）");
    c.investor_id = page.Int("投资人 ID", 1, 999999999, 10000);
    c.apikey = page.Text("API Key", true);
    page.Note("说明：与 sp_dorvan_runner 中 trading_center 段一致；ws:// 前缀可在运行时自动补全。");
    page.Finish(true);
  }
  {
    Page page(c.book, "SP 交易柜台");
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
    Page page(c.book, "策略中心");
    c.strategy_enabled = page.Check("开关", "启用策略中心 gRPC");
    c.strategy_server = page.Text("服务地址");
    page.Note("YAML 键：strategy-center。");
    page.Finish(false);
  }
  {
    Page page(c.book, "消息中心");
    c.message_enabled = page.Check("开关", "启用消息中心");
    c.message_server = page.Text("WebSocket 地址");
    c.reconnect_interval = page.Int("重连间隔(秒)", 1, 3600, 5);
    c.message_user_id = page.Text("user_id（可选）");
    c.token = page.Text("token / apikey", true);
    page.Finish(false);
  }
  {
    Page page(c.book, "行情订阅");
    c.feed_enabled = page.Check("开关", "启用行情服务");
    c.feed_server = page.Text("行情地址");
    c.symbols = CreateDarkTextCtrl(page.panel(), wxTE_MULTILINE | wxTE_DONTWRAP, wxSize(-1, 120));
    c.symbols->SetMinSize(wxSize(-1, 120));
    page.Row("订阅代码(每行一个)", c.symbols);
    page.Finish(false);
  }
  top->Add(c.book, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);

  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(this, wxID_OK, W("确定"), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  auto* cancel = new wxButton(this, wxID_CANCEL, W("取消"), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  Theme::ApplyToInputLike(ok);
  Theme::ApplyToInputLike(cancel);
  buttons->AddButton(ok);
  buttons->AddButton(cancel);
  buttons->Realize();
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizer(top);
  ok->Bind(wxEVT_BUTTON, &SpVarnelSettingsDialog::OnOk, this);
  cancel->Bind(wxEVT_BUTTON, &SpVarnelSettingsDialog::OnCancel, this);
  Theme::ApplyToDialog(this);
  Layout();
}

void SpVarnelSettingsDialog::LoadValues() {
  const SpSettingsValues v = document_.Values();
  auto& c = controls_;
  c.trading_server->SetValue(W(v.trading_server));
  c.trading_address->SetValue(W(v.trading_address));
  c.investor_id->SetValue(v.investor_id);
  c.apikey->SetValue(W(v.apikey));
  c.sp_host->SetValue(W(v.sp_host));
  c.sp_port->SetValue(v.sp_port);
  c.license_code->SetValue(W(v.license_code));
  c.app_id->SetValue(W(v.app_id));
  c.user_id->SetValue(W(v.user_id));
  c.password->SetValue(W(v.password));
  c.use_ssl->SetValue(v.use_ssl);
  c.strategy_enabled->SetValue(v.strategy_enabled);
  c.strategy_server->SetValue(W(v.strategy_server));
  c.message_enabled->SetValue(v.message_enabled);
  c.message_server->SetValue(W(v.message_server));
  c.reconnect_interval->SetValue(v.reconnect_interval);
  c.message_user_id->SetValue(W(v.message_user_id));
  c.token->SetValue(W(v.token));
  c.feed_enabled->SetValue(v.feed_enabled);
  c.feed_server->SetValue(W(v.feed_server));
  c.symbols->SetValue(W(v.symbols_text));
}

SpSettingsValues SpVarnelSettingsDialog::ReadControls() const {
  const auto& c = controls_;
  SpSettingsValues v;
  v.trading_server = U(c.trading_server->GetValue());
  v.trading_address = U(c.trading_address->GetValue());
  v.investor_id = c.investor_id->GetValue();
  v.apikey = U(c.apikey->GetValue());
  v.sp_host = U(c.sp_host->GetValue());
  v.sp_port = c.sp_port->GetValue();
  v.license_code = U(c.license_code->GetValue());
  v.app_id = U(c.app_id->GetValue());
  v.user_id = U(c.user_id->GetValue());
  v.password = U(c.password->GetValue());
  v.use_ssl = c.use_ssl->GetValue();
  v.strategy_enabled = c.strategy_enabled->GetValue();
  v.strategy_server = U(c.strategy_server->GetValue());
  v.message_enabled = c.message_enabled->GetValue();
  v.message_server = U(c.message_server->GetValue());
  v.reconnect_interval = c.reconnect_interval->GetValue();
  v.message_user_id = U(c.message_user_id->GetValue());
  v.token = U(c.token->GetValue());
  v.feed_enabled = c.feed_enabled->GetValue();
  v.feed_server = U(c.feed_server->GetValue());
  v.symbols_text = U(c.symbols->GetValue());
  return v;
}

bool SpVarnelSettingsDialog::SaveToFile() {
  if (config_path_.empty()) {
    const std::optional<std::string> chosen = chooser_ ? chooser_->ChooseSavePath(this) : std::nullopt;
    if (!chosen || chosen->empty()) return false;
    config_path_ = *chosen;
    controls_.path_line->SetLabel(W(config_path_));
  }
  if (!document_.Apply(ReadControls())) {
    show_error(W("写入 YAML 失败"));
    return false;
  }
  switch (document_.Write(config_path_)) {
    case SpSettingsWrite::kOk:
      return true;
    case SpSettingsWrite::kCannotOpen:
      show_error(W("无法写入文件"));
      return false;
    case SpSettingsWrite::kEmitFailed:
      show_error(W("写入 YAML 失败"));
      return false;
  }
  return false;
}

void SpVarnelSettingsDialog::OnOk(wxCommandEvent&) {
  if (SaveToFile()) EndModal(wxID_OK);
}

void SpVarnelSettingsDialog::OnCancel(wxCommandEvent&) {
  EndModal(wxID_CANCEL);
}

}  // namespace quorvel::gateway::sp
