#include "quorvel/gateway/mt5/mt5_settings_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <system_error>
#include <thread>

#include "quorvel/gateway/frame_steps/settings_pages.h"
#include "quorvel/gateway/mt5/mt5_dialogs.h"
#include "quorvel/gateway/mt5/python_env.h"
#include "quorvel/gateway/widgets/dark_theme.h"
#include "quorvel/gateway/widgets/input_controls.h"
#include "quorvel/gateway/widgets/tab_books.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::mt5 {
namespace {

using Theme = GatewayDarkTheme;

std::string Utf8(const wxString& text) {
  return text.utf8_string();
}

wxButton* DialogButton(wxWindow* parent, int id, const char* label) {
  auto* button = new wxButton(parent, id, U(label), wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  Theme::ApplyToInputLike(button);
  return button;
}

wxCheckBox* CheckBox(wxWindow* page, const char* label) {
  auto* box = new wxCheckBox(page, wxID_ANY, U(label));
  Theme::ApplyToScrollingControl(box);
  return box;
}

}  // namespace

Mt5VarnelSettingsDialog::Mt5VarnelSettingsDialog(wxWindow* parent, std::string config_path)
    : wxDialog(parent, wxID_ANY, U("设置 MT5 外汇交易网关"), wxDefaultPosition, wxSize(620, 580),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      config_path_(std::move(config_path)) {
  CreateControls();
  if (!LoadFromFile()) WriteControls(DefaultMt5SettingsValues());
  Centre();
}

Mt5VarnelSettingsDialog::~Mt5VarnelSettingsDialog() {
  mailbox_->Close();
}

void Mt5VarnelSettingsDialog::CreateControls() {
  GatewaySettingsPages pages(this);
  book_ = pages.book();

  wxPanel* account = pages.CreateSectionPanel(U("MT5账户"));
  terminal_ = CreateGatewayInputBox(account, 0, wxDefaultSize);
  browse_terminal_ = DialogButton(account, kIdBrowseTerminal, "浏览…");
  auto* terminal_row = new wxBoxSizer(wxHORIZONTAL);
  terminal_row->Add(terminal_, 1, wxEXPAND | wxALL, 5);
  terminal_row->Add(browse_terminal_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  pages.AddLabeledRow(account, U("终端路径"), terminal_row);
  pages.AddLabel(account, U("terminal64.exe 完整路径；留空则使用默认已登录终端。"));
  login_ = CreateGatewayInputBox(account, 0, wxDefaultSize);
  pages.AddLabeledRow(account, U("账户登录"), login_);
  password_ = CreateGatewayInputBox(account, wxTE_PASSWORD, wxDefaultSize);
  pages.AddLabeledRow(account, U("交易密码"), password_);
  server_ = CreateGatewayInputBox(account, 0, wxDefaultSize);
  pages.AddLabeledRow(account, U("服务器"), server_);
  poll_ = CreateGatewaySpinInput(account, 1, 3600, 2);
  pages.AddLabeledRow(account, U("轮询间隔(秒)"), poll_);
  symbols_ = CreateGatewayInputBox(account, 0, wxDefaultSize);
  pages.AddLabeledRow(account, U("订阅品种"), symbols_);
  pages.AddLabel(account, U("多个品种用英文逗号分隔，如 EURUSD, XAUUSD"));
  python_ = CreateGatewayInputBox(account, 0, wxDefaultSize);
  browse_python_ = DialogButton(account, kIdBrowsePython, "浏览…");
  auto_detect_ = DialogButton(account, kIdAutoDetect, "自动检测");
  auto* python_row = new wxBoxSizer(wxHORIZONTAL);
  python_row->Add(python_, 1, wxEXPAND | wxALL, 5);
  python_row->Add(browse_python_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  python_row->Add(auto_detect_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  pages.AddLabeledRow(account, U("Python 路径"), python_row);
  wxSizer* a = account->GetSizer();
  report_ = CreateDarkTextCtrl(account, wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2, wxSize(-1, 120));
  report_->SetValue(U("点击「检测依赖」查看 MetaTrader5 / pyyaml 等安装状态。"));
  a->Add(report_, 1, wxEXPAND | wxALL, 8);
  auto* env_row = new wxBoxSizer(wxHORIZONTAL);
  check_ = DialogButton(account, kIdCheckDeps, "检测依赖");
  install_ = new wxButton(account, kIdInstallDeps, U("安装缺失依赖"), wxDefaultPosition, wxDefaultSize,
                          wxBORDER_NONE);
  Theme::ApplyCustomColours(install_, Theme::InfoColour(), Theme::SelectionBackground());
  env_row->Add(check_, 0, wxALL, 5);
  env_row->Add(install_, 0, wxALL, 5);
  a->Add(env_row, 0, 0, 0);
  pages.FinishSectionPanel(account, true);

  wxPanel* router = pages.CreateSectionPanel(U("策略路由"));
  router_enabled_ = CheckBox(router, "连接策略路由（可选）");
  pages.AddLabeledRow(router, U("开关"), router_enabled_);
  router_server_ = CreateGatewayInputBox(router, 0, wxDefaultSize);
  pages.AddLabeledRow(router, U("地址"), router_server_);
  investor_ = CreateGatewaySpinInput(router, 1, 999999999, 10040);
  pages.AddLabeledRow(router, U("投资人 ID"), investor_);
  apikey_ = CreateGatewayInputBox(router, wxTE_PASSWORD, wxDefaultSize);
  pages.AddLabeledRow(router, U("API Key"), apikey_);
  pages.FinishSectionPanel(router, false);

  wxPanel* centres = pages.CreateSectionPanel(U("消息/策略中心"));
  message_enabled_ = CheckBox(centres, "连接消息中心");
  pages.AddLabeledRow(centres, U("消息中心"), message_enabled_);
  message_server_ = CreateGatewayInputBox(centres, 0, wxDefaultSize);
  pages.AddLabeledRow(centres, U("消息地址"), message_server_);
  user_id_ = CreateGatewayInputBox(centres, 0, wxDefaultSize);
  pages.AddLabeledRow(centres, U("用户 ID"), user_id_);
  strategy_enabled_ = CheckBox(centres, "连接策略中心");
  pages.AddLabeledRow(centres, U("策略中心"), strategy_enabled_);
  strategy_server_ = CreateGatewayInputBox(centres, 0, wxDefaultSize);
  pages.AddLabeledRow(centres, U("策略地址"), strategy_server_);
  pages.FinishSectionPanel(centres, false);

  pages.Finish({{kIdSave, U("保存应用"), true}, {wxID_CANCEL, U("取消"), false}});
  pages.save_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); });
  pages.cancel_button()->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
  browse_terminal_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowseTerminal(); });
  browse_python_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowsePython(); });
  auto_detect_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAutoDetect(); });
  check_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCheckDeps(); });
  install_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInstallDeps(); });
}

Mt5SettingsValues Mt5VarnelSettingsDialog::ReadControls() const {
  Mt5SettingsValues v;
  v.terminal_path = Utf8(terminal_->GetValue());
  v.login = Utf8(login_->GetValue());
  v.password = Utf8(password_->GetValue());
  v.server = Utf8(server_->GetValue());
  v.poll_interval = poll_->GetValue();
  v.symbols = Utf8(symbols_->GetValue());
  v.python_executable = Utf8(python_->GetValue());
  v.timeout_ms = timeout_ms_;
  v.router_enabled = router_enabled_->GetValue();
  v.router_server = Utf8(router_server_->GetValue());
  v.investor_id = investor_->GetValue();
  v.apikey = Utf8(apikey_->GetValue());
  v.message_enabled = message_enabled_->GetValue();
  v.message_server = Utf8(message_server_->GetValue());
  v.message_user_id = Utf8(user_id_->GetValue());
  v.strategy_enabled = strategy_enabled_->GetValue();
  v.strategy_server = Utf8(strategy_server_->GetValue());
  return v;
}

void Mt5VarnelSettingsDialog::WriteControls(const Mt5SettingsValues& v) {
  terminal_->SetValue(U(v.terminal_path));
  login_->SetValue(U(v.login));
  password_->SetValue(U(v.password));
  server_->SetValue(U(v.server));
  poll_->SetValue(v.poll_interval);
  symbols_->SetValue(U(v.symbols));
  python_->SetValue(U(v.python_executable));
  timeout_ms_ = v.timeout_ms;
  router_enabled_->SetValue(v.router_enabled);
  router_server_->SetValue(U(v.router_server));
  investor_->SetValue(v.investor_id);
  apikey_->SetValue(U(v.apikey));
  message_enabled_->SetValue(v.message_enabled);
  message_server_->SetValue(U(v.message_server));
  user_id_->SetValue(U(v.message_user_id));
  strategy_enabled_->SetValue(v.strategy_enabled);
  strategy_server_->SetValue(U(v.strategy_server));
}

bool Mt5VarnelSettingsDialog::LoadFromFile() {
  Mt5SettingsValues values = ReadControls();
  if (!LoadMt5Settings(config_path_, values)) return false;
  WriteControls(values);
  return true;
}

bool Mt5VarnelSettingsDialog::SaveToFile() {
  Mt5SettingsValues values = ReadControls();
  if (!SaveMt5Settings(config_path_, values)) return false;
  terminal_->SetValue(U(values.terminal_path));
  return true;
}

void Mt5VarnelSettingsDialog::OnSave() {
  Mt5Dialogs& dialogs = CurrentDialogs();
  if (config_path_.empty()) {
    const std::string chosen =
        dialogs.SaveFile(this, "保存 mt5-gateway.yml", "mt5-gateway.yml", "YAML (*.yml)|*.yml");
    if (chosen.empty()) return;
    config_path_ = chosen;
  }
  if (!SaveToFile()) return;
  dialogs.Message(this, "MT5 外汇交易网关", "已保存配置。请停止后重新启动以载入。");
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
  }
}

void Mt5VarnelSettingsDialog::OnCancel() {
  if (IsModal()) {
    EndModal(wxID_CANCEL);
  } else {
    SetReturnCode(wxID_CANCEL);
  }
}

void Mt5VarnelSettingsDialog::OnBrowseTerminal() {
  const std::string path = CurrentDialogs().OpenFile(
      this, "选择 MT5 终端", "terminal64.exe", "MT5 终端 (terminal64.exe)|terminal64.exe|所有文件 (*.*)|*.*");
  if (!path.empty()) terminal_->SetValue(U(path));
}

void Mt5VarnelSettingsDialog::OnBrowsePython() {
  const std::string path =
      CurrentDialogs().OpenFile(this, "选择 Python 可执行文件", "python.exe",
                                "Python (python.exe;py.exe)|python.exe;py.exe|所有文件 (*.*)|*.*");
  if (path.empty()) return;
  python_->SetValue(U(path));
  RunProbeAsync();
}

void Mt5VarnelSettingsDialog::OnAutoDetect() {
  const std::string found = LocatePythonExecutable();
  if (found.empty()) {
    CurrentDialogs().Message(this, "Python 环境", "未在 PATH 中找到 python / py，请手动浏览选择。");
    return;
  }
  python_->SetValue(U(found));
  RunProbeAsync();
}

void Mt5VarnelSettingsDialog::SetBusy(bool busy) {
  busy_ = busy;
  for (wxButton* button : {browse_python_, auto_detect_, check_, install_}) button->Enable(!busy);
}

void Mt5VarnelSettingsDialog::SetReportText(const std::string& text) {
  report_->SetValue(U(text));
}

std::string Mt5VarnelSettingsDialog::ReportText() const {
  return Utf8(report_->GetValue());
}

bool Mt5VarnelSettingsDialog::StartWorker(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return true;
  } catch (const std::system_error&) {
    SetBusy(false);
    return false;
  }
}

void Mt5VarnelSettingsDialog::RunProbeAsync() {
  if (busy_.exchange(true)) return;
  SetBusy(true);
  const std::string python = Utf8(python_->GetValue());
  SetReportText("正在检测 Python 环境...\n");
  StartWorker([this, mailbox = mailbox_, python] {
    PythonProbeResult probe;
    ProbePythonEnvironment(python, probe);
    const std::string report = FormatEnvironmentReport(probe);
    mailbox->Post([this, report] {
      SetReportText(report);
      SetBusy(false);
    });
  });
}

void Mt5VarnelSettingsDialog::OnInstallDeps() {
  if (busy_.exchange(true)) return;
  SetBusy(true);
  const std::string python = Utf8(python_->GetValue());
  SetReportText("正在检测并安装缺失依赖...\n");
  StartWorker([this, mailbox = mailbox_, python] {
    PythonProbeResult probe;
    ProbePythonEnvironment(python, probe);
    const std::vector<std::string> missing = MissingRequiredPackages(probe);
    std::string log;
    bool ok = true;
    if (missing.empty()) {
      log = "必需依赖均已安装。\n";
    } else {
      ok = InstallPythonPackages(python, missing, log);
    }
    log += "\n";
    PythonProbeResult again;
    ProbePythonEnvironment(python, again);
    log += FormatEnvironmentReport(again);
    mailbox->Post([this, log, ok] {
      SetReportText(log);
      SetBusy(false);
      if (!ok) CurrentDialogs().Message(this, "安装依赖", "部分依赖安装失败，请查看下方日志。");
    });
  });
}

}  // namespace quorvel::gateway::mt5
