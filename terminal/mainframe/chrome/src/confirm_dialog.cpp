#include "mainframe/chrome/confirm_dialog.h"

#include <algorithm>

#include "zov/uikit/control_ui.h"
#include "zov/uikit/rich_edit_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

constexpr int kWidth = 380;
constexpr int kChromeHeight = 120;  // title bar, margins and buttons around the message
constexpr int kContentMargin = 24;

void MakeReadOnly(CControlUI* message) {
  if (auto* rich = dynamic_cast<CRichEditUI*>(message)) {
    rich->SetReadOnly(true);
  } else if (message != nullptr) {
    message->SetAttribute("readonly", "true");
  }
}

}  // namespace

CConfirmDialog::CConfirmDialog(std::string title, std::string message, std::string confirm_text)
    : title_(std::move(title)), message_(std::move(message)), confirm_text_(std::move(confirm_text)) {}

int CConfirmDialog::MessageHeight(const std::string& message) {
  const int lines = 1 + static_cast<int>(std::count(message.begin(), message.end(), '\n'));
  return std::clamp(lines * 20 + 8, 44, 280);
}

void CConfirmDialog::InitWindow() {
  SetControlText("confirm_title", title_);
  CControlUI* message = paint_manager_.FindControl("confirm_message");
  if (message != nullptr) message->SetText(message_);
  MakeReadOnly(message);
  SetControlText("btn.ok", confirm_text_);
  const int h = MessageHeight(message_);
  if (CControlUI* area = paint_manager_.FindControl("content_area")) area->SetFixedHeight(h + kContentMargin);
  if (message != nullptr) message->SetFixedHeight(h);
  MakeReadOnly(message);
  SetWindowPos(0, 0, kWidth, h + kChromeHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ApplyDialogColors("confirm_title");
}

void CConfirmDialog::OnClick(TNotifyUI& msg) {
  if (msg.pSender != nullptr) CloseByButton(msg.pSender->GetName());
}

bool CConfirmDialog::OnDialogKey(UINT virtual_key) {
  Close(virtual_key == VK_RETURN ? kDialogConfirmed : kDialogCancelled);
  return true;
}

bool ShowConfirmDialog(HWND owner, const std::string& title, const std::string& message,
                       const std::string& confirm_text) {
  CConfirmDialog dialog(title, message, confirm_text);
  return dialog.RunModal(owner, title) == kDialogConfirmed;
}

}  // namespace quorvel::mainframe
