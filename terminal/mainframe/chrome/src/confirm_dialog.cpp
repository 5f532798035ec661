/*
 * Asks the user to confirm a message and can swap it for a longer detail text. ShowConfirmDialog
 * runs the box and returns true only for kDialogConfirmed. ShowMessage sets the text, the toggle
 * button's caption and the sizes together, and both InitWindow and a click on btn.detail go
 * through it, so the three stay in step.
 */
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
// The whole diff's lines are long: the box widens and takes its tallest height.
constexpr int kDetailWidth = 640;
constexpr int kDetailHeight = 280;
constexpr const char* kShowDetail = "查看完整修改";
constexpr const char* kShowSummary = "返回摘要";
constexpr const char* kDetailHead = "完整修改：\n";

void MakeReadOnly(CControlUI* message) {
  // Rich edits have a setter of their own; other controls are asked through the attribute.
  if (auto* rich = dynamic_cast<CRichEditUI*>(message)) {
    rich->SetReadOnly(true);
  } else if (message != nullptr) {
    message->SetAttribute("readonly", "true");
  }
}

}  // namespace

CConfirmDialog::CConfirmDialog(std::string title, std::string message, std::string confirm_text,
                               std::string detail)
    : title_(std::move(title)),
      message_(std::move(message)),
      confirm_text_(std::move(confirm_text)),
      detail_(std::move(detail)) {}

int CConfirmDialog::MessageHeight(const std::string& message) {
  // Lines are counted by newline, so one line gives 28 and is raised to 44, five give 108, and
  // fourteen give 288, cut to 280.
  const int lines = 1 + static_cast<int>(std::count(message.begin(), message.end(), '\n'));
  return std::clamp(lines * 20 + 8, 44, 280);
}

void CConfirmDialog::InitWindow() {
  SetControlText("confirm_title", title_);
  SetControlText("btn.ok", confirm_text_);
  if (CControlUI* button = paint_manager_.FindControl("btn.detail")) {
    button->SetText(kShowDetail);
    // Without a detail text the toggle is hidden, and ShowMessage stays with the summary even if
    // asked for the detail.
    button->SetVisible(!detail_.empty());
  }
  ShowMessage(false);
  ApplyDialogColors("confirm_title");
}

void CConfirmDialog::ShowMessage(bool detail) {
  showing_detail_ = detail && !detail_.empty();
  CControlUI* message = paint_manager_.FindControl("confirm_message");
  const std::string text = showing_detail_ ? kDetailHead + detail_ : message_;
  if (message != nullptr) message->SetText(text);
  MakeReadOnly(message);
  SetControlText("btn.detail", showing_detail_ ? kShowSummary : kShowDetail);
  const int h = showing_detail_ ? kDetailHeight : MessageHeight(message_);
  if (CControlUI* area = paint_manager_.FindControl("content_area")) area->SetFixedHeight(h + kContentMargin);
  if (message != nullptr) message->SetFixedHeight(h);
  // SWP_NOMOVE makes the two zeros meaningless. A one-line summary gives a 380 by 164 window, the
  // detail view 640 by 400.
  SetWindowPos(0, 0, showing_detail_ ? kDetailWidth : kWidth, h + kChromeHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CConfirmDialog::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  if (msg.pSender->GetName() == "btn.detail") {
    ShowMessage(!showing_detail_);
    return;
  }
  CloseByButton(msg.pSender->GetName());
}

bool CConfirmDialog::OnDialogKey(UINT virtual_key) {
  // Enter confirms; any other key that arrives here cancels.
  Close(virtual_key == VK_RETURN ? kDialogConfirmed : kDialogCancelled);
  return true;
}

bool ShowConfirmDialog(HWND owner, const std::string& title, const std::string& message,
                       const std::string& confirm_text, const std::string& detail) {
  CConfirmDialog dialog(title, message, confirm_text, detail);
  return dialog.RunModal(owner, title) == kDialogConfirmed;
}

}  // namespace quorvel::mainframe
