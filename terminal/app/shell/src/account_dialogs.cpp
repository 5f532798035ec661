/*
 * Runs the forgot-password and register dialogs, from painting them in the current theme to
 * showing what the server answered. A click reads the fields on the UI thread, checks them and
 * passes copies to Request as a task that calls CStrategyCenterClient. The result reaches
 * ApplyResult either straight from Request or later as kMsgDialogTaskResult, and its kind tells a
 * code request from the final submit. Both dialogs share the base class for creation, theming, hit
 * testing and the handling of code requests.
 */
#include "app/shell/account_dialogs.h"

#include <fmt/format.h>

#include "app/dialog_kit/ui_language.h"
#include "app/theme_palette.h"
#include "net/strategy_center_client.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/edit_ui.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/message_loop.h"

namespace quorvel::app {

using namespace zov::uikit;

namespace {

// Zero-padded to eight digits so the alpha byte keeps its place: 0x00112233 gives "0x00112233",
// not "0x112233".
std::string Hex(uint32_t color) {
  return fmt::format("0x{:08X}", color);
}

// Recolours one control and, for a container, everything below it. The order of the tests matters:
// each branch returns, so a control that answers to several interfaces takes the first rule that
// fits, edit before button before label before container. A control that fits none keeps its skin
// colours.
void ApplyAccountRules(CControlUI* c, const quorvel::app::ThemePalette& p) {
  if (c == nullptr) return;
  const std::string_view cls = c->GetClass();
  if (cls == "EditUI") {
    auto* edit = static_cast<CEditUI*>(c);
    edit->SetBkColor(p.dialogBackground);
    edit->SetBorderColor(p.dialogBorder);
    edit->SetTextColor(p.dialogText);
    // The native edit colour and the focus background are set to the same value as the normal
    // background, so the field does not change shade when it is being typed in.
    edit->SetNativeEditBkColor(p.dialogBackground);
    edit->SetAttribute("nativebkcolor", Hex(p.dialogBackground));
    edit->SetAttribute("focusbkcolor", Hex(p.dialogBackground));
    edit->SetAttribute("focusbordercolor", Hex(p.accent));
    return;
  }
  if (auto* button = static_cast<CButtonUI*>(c->GetInterface("Button"))) {
    // The close button takes caption images only; falling through would paint it as a confirm
    // button.
    if (button->GetName() == "closebtn") {
      ApplyCaptionButtonImages(button, "close");
      return;
    }
    const uint32_t color = ConfirmButtonColor(p.accent);
    const uint32_t hover = ConfirmButtonHoverColor(p.accent);
    button->SetBkColor(color);
    button->SetBorderColor(color);
    button->SetHotBkColor(hover);
    button->SetTextColor(0xFFFFFFFF);
    button->SetHotTextColor(0xFFFFFFFF);
    return;
  }
  if (auto* label = static_cast<CLabelUI*>(c->GetInterface("Label"))) {
    const std::string& name = label->GetName();
    // The brand name and the error line have fixed colours in every theme; all other labels follow
    // the palette.
    label->SetTextColor(name == "app.brand" ? 0xFFF85E1C : name == "error_msg" ? 0xFFFF4D4F : p.dialogText);
    return;
  }
  if (auto* container = static_cast<IContainerUI*>(c->GetInterface("IContainer"))) {
    c->SetBkColor(p.panelBackground);
    for (int idx = 0; idx < container->GetCount(); ++idx) ApplyAccountRules(container->GetItemAt(idx), p);
  }
}

}  // namespace

// The root is handled apart from its children because it alone gets the dialog border. Its inset
// of 1 on each side matches the border size of 1, so the children do not cover the line.
void ApplyAccountDialogThemeColors(CPaintManagerUI& manager) {
  const auto& p = quorvel::app::CurrentThemePalette();
  CControlUI* root = manager.GetRoot();
  if (root == nullptr) return;
  root->SetBkColor(p.panelBackground);
  root->SetBorderColor(p.dialogBorder);
  root->SetBorderSize(1);
  root->SetAttribute("inset", "1,1,1,1");
  if (auto* container = static_cast<IContainerUI*>(root->GetInterface("IContainer"))) {
    for (int idx = 0; idx < container->GetCount(); ++idx) ApplyAccountRules(container->GetItemAt(idx), p);
  }
  root->Invalidate();
}

// Returns false when no window could be made; callers must then not go on to ShowModal. It has no
// parent window, and WS_EX_APPWINDOW gives it a taskbar button of its own.
bool CAccountDialogBase::CreateDialog(const std::string& title) {
  if (Create(nullptr, title, WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_APPWINDOW) ==
      nullptr) {
    return false;
  }
  CenterWindow();
  return true;
}

CControlUI* CAccountDialogBase::CreateControl(std::string_view class_name) {
  return builder_callback_.CreateControl(class_name);
}

// A control missing from the skin reads as an empty string, so the empty-field checks in OnClick
// stop the request in that case too.
std::string CAccountDialogBase::FieldText(const char* name) {
  CControlUI* c = paint_manager_.FindControl(name);
  return c != nullptr ? c->GetText() : std::string();
}

void CAccountDialogBase::InitWindow() {
  // Enter and Escape have no dialog-level effect.
  paint_manager_.RemovePreMessageFilter(this);
  SetIcon(107);
  ApplyBrandTexts(paint_manager_);
  ApplyAccountDialogThemeColors(paint_manager_);
  if (CControlUI* phone = paint_manager_.FindControl("phone")) phone->SetFocus();
}

LRESULT CAccountDialogBase::OnNcHitTest(UINT, WPARAM, LPARAM lparam, bool& handled) {
  handled = true;
  // The coordinates of a hit test are screen positions and can be negative on a monitor left of
  // the main one; these macros keep the sign.
  return DialogHitTest(*this, paint_manager_, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)});
}

LRESULT CAccountDialogBase::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Swallowed before the base class sees it, so a double click on the caption does nothing.
  if (msg == WM_NCLBUTTONDBLCLK) return 0;
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

LRESULT CAccountDialogBase::HandleCustomMessage(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  if (msg == kMsgDialogTaskResult) {
    handled = true;
    // An empty payload is dropped, but the message still counts as handled.
    if (auto result = TakePostedPayload<GrpcBoolResult>(lparam)) ApplyResult(*result);
    return 0;
  }
  return WindowImplBase::HandleCustomMessage(msg, wparam, lparam, handled);
}

// A result handed back at once is applied here, before Request returns; without one, the dialog
// waits for kMsgDialogTaskResult. Callers must therefore have finished their own changes to the
// dialog first.
void CAccountDialogBase::Request(DialogTask task, int kind) {
  if (auto result = RunDialogTask(GetHWND(), std::move(task), kind)) ApplyResult(*result);
}

void CAccountDialogBase::ShowError(std::string_view text) {
  ShowDialogErrorText(paint_manager_, text);
}

// Three outcomes: a failure shows its message or a default text; a success with a message puts
// that message into the code field, so "1234" appears there as if typed; a success without one
// tells the user to look for the SMS. That last text uses the error line although nothing failed.
void CAccountDialogBase::ApplyCodeResult(const GrpcBoolResult& result) {
  if (!result.ok) {
    ShowError(result.message.empty() ? Tr("获取验证码失败") : result.message);
  } else if (!result.message.empty()) {
    if (CControlUI* c = paint_manager_.FindControl("validcode")) c->SetText(result.message);
  } else {
    ShowError(Tr("验证码已发送，请查收短信"));
  }
}

void CForgetPwdDialog::OnClick(TNotifyUI& msg) {
  // A message without a sender gives an empty name and ends in the base class handler.
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "get_validcode") {
    ShowError("");
    const std::string phone = FieldText("phone");
    // The phone number is captured by value, since the task may run after this method has
    // returned.
    Request([phone](GrpcBoolResult* result) { RequestMobileValidCodeTask(phone, result, 2); }, kKindCode);
  } else if (name == "btn.sumbit") {
    ShowError("");
    const std::string phone = FieldText("phone");
    const std::string code = FieldText("validcode");
    const std::string password = FieldText("password");
    // Only the first empty field is reported and nothing is sent: with a phone number but neither
    // code nor password, the user sees just the text about the code.
    if (phone.empty()) return ShowError(Tr("手机号不能为空"));
    if (code.empty()) return ShowError(Tr("验证码不能为空"));
    if (password.empty()) return ShowError(Tr("密码不能为空"));
    Request(
        [phone, code, password](GrpcBoolResult* result) {
          std::string error;
          result->ok = CStrategyCenterClient::Instance()->ResetPassword(phone, code, password, error);
          result->message = error;
        },
        kKindReset);
  } else if (name == "closebtn") {
    Close(2);
  } else {
    WindowImplBase::OnClick(msg);
  }
}

void CForgetPwdDialog::ApplyResult(const GrpcBoolResult& result) {
  if (result.kind == kKindCode) return ApplyCodeResult(result);
  // Success only changes the text; the dialog stays open until the user closes it.
  if (result.ok) {
    SetI18nText(paint_manager_.FindControl("error_msg"), "恭喜，密码重置成功！");
  } else {
    ShowError(result.message.empty() ? Tr("重置密码失败") : result.message);
  }
}

void CRegisterDialog::OnClick(TNotifyUI& msg) {
  const std::string name = msg.pSender != nullptr ? msg.pSender->GetName() : std::string();
  if (name == "get_validcode") {
    ShowError("");
    const std::string phone = FieldText("phone");
    Request([phone](GrpcBoolResult* result) { RequestMobileValidCodeTask(phone, result); }, kKindCode);
  } else if (name == "sumbit_register") {
    ShowError("");
    const std::string phone = FieldText("phone");
    const std::string code = FieldText("validcode");
    const std::string user = FieldText("username");
    const std::string password = FieldText("password");
    // Same order as the fields were read, with the user name checked between code and password.
    if (phone.empty()) return ShowError(Tr("手机号不能为空"));
    if (code.empty()) return ShowError(Tr("验证码不能为空"));
    if (user.empty()) return ShowError(Tr("用户名不能为空"));
    if (password.empty()) return ShowError(Tr("密码不能为空"));
    Request(
        [phone, code, user, password](GrpcBoolResult* result) {
          std::string error;
          result->ok = CStrategyCenterClient::Instance()->RegisterUser(phone, code, user, password, error);
          result->message = error;
        },
        kKindRegister);
  } else if (name == "closebtn") {
    Close(2);
  } else {
    WindowImplBase::OnClick(msg);
  }
}

void CRegisterDialog::ApplyResult(const GrpcBoolResult& result) {
  // Code requests share this path with the registration itself, so the kind must be tested before
  // ok is given a meaning.
  if (result.kind == kKindCode) return ApplyCodeResult(result);
  if (result.ok) {
    SetI18nText(paint_manager_.FindControl("error_msg"), "恭喜，注册成功！");
  } else {
    ShowError(result.message.empty() ? Tr("注册失败") : result.message);
  }
}

// Blocks until the dialog is closed. The modal result is not passed on, so the caller cannot tell
// a reset from a cancel.
void RunForgetPwdDialog() {
  CForgetPwdDialog dialog;
  if (dialog.CreateDialog("忘记密码")) dialog.ShowModal();
}

void RunRegisterDialog() {
  CRegisterDialog dialog;
  if (dialog.CreateDialog("注册用户")) dialog.ShowModal();
}

}  // namespace quorvel::app
