/*
 * Asks the user for a piece of text in a modal dialog and returns it trimmed, or nullopt when
 * there is none. ShowInputDialog hands over the texts and runs the dialog, and InitWindow puts
 * them into the controls. A click or a key then ends in Accept or in a cancelling Close. The
 * answer travels back through result, which Accept writes before it closes.
 */
#include "mainframe/chrome/input_dialog.h"

#include <zov/ascii_text.h>

#include "zov/uikit/control_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

CInputDialog::CInputDialog(std::string title, std::string prompt, std::string hint, std::string confirm_text)
    : title_(std::move(title)),
      prompt_(std::move(prompt)),
      hint_(std::move(hint)),
      confirm_text_(std::move(confirm_text)) {}

void CInputDialog::InitWindow() {
  SetControlText("input_title", title_);
  SetControlText("input_prompt", prompt_);
  if (CControlUI* edit = paint_manager_.FindControl("input_edit")) {
    // A hint the prompt already contains is not repeated; prompt "Name" with hint "max 20" is
    // shown as "Name  max 20".
    if (!hint_.empty() && prompt_.find(hint_) == std::string::npos)
      SetControlText("input_prompt", prompt_ + "  " + hint_);
    if (!initialText.empty()) edit->SetText(initialText);
    edit->SetFocus();
  }
  SetControlText("btn.ok", confirm_text_);
  ApplyDialogColors("input_title");
}

void CInputDialog::Accept() {
  result.clear();
  if (CControlUI* edit = paint_manager_.FindControl("input_edit"))
    result = std::string(zov::Trim(edit->GetText(), zov::kBlanks));
  // Input made only of blanks trims to an empty string and so counts as cancelling.
  Close(result.empty() ? kDialogCancelled : kDialogConfirmed);
}

void CInputDialog::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  if (name == "btn.ok") {
    Accept();
  } else if (name == "btn.cancel" || name == "closebtn") {
    Close(kDialogCancelled);
  }
}

bool CInputDialog::OnDialogKey(UINT virtual_key) {
  if (virtual_key == VK_RETURN) {
    Accept();
  } else {
    // Whichever key other than Return reaches this handler cancels.
    Close(kDialogCancelled);
  }
  return true;
}

std::optional<std::string> ShowInputDialog(HWND owner, const std::string& title, const std::string& prompt,
                                           const std::string& hint, const std::string& confirm_text,
                                           const std::string& initial_text) {
  CInputDialog dialog(title, prompt, hint, confirm_text);
  // Must be set before RunModal, because InitWindow copies it into the edit.
  dialog.initialText = initial_text;
  if (dialog.RunModal(owner, title) != kDialogConfirmed || dialog.result.empty()) return std::nullopt;
  return dialog.result;
}

}  // namespace quorvel::mainframe
