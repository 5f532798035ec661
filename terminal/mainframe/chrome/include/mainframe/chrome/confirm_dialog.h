#pragma once
// The terminal's confirm box: a question with a confirm and a cancel button,
// sized to the message (380 wide; 164 high for one line, at most 400).

#include <string>

#include "mainframe/chrome/small_modal_dialog.h"

namespace quorvel::mainframe {

class CConfirmDialog final : public CSmallModalDialog {
 public:
  CConfirmDialog(std::string title, std::string message, std::string confirm_text);

  const char* GetWindowClassName() const override { return "SelConfirmDialog"; }
  void InitWindow() override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;

  // Height of the message box for a text: 20 per line plus 8, 44..280.
  static int MessageHeight(const std::string& message);

 protected:
  std::string GetSkinFile() override { return "confirm_dialog.xml"; }
  bool OnDialogKey(zov::uikit::UINT virtual_key) override;

 private:
  std::string title_;
  std::string message_;
  std::string confirm_text_;
};

// Opens the confirm box owned by `owner`; true when confirmed.
bool ShowConfirmDialog(zov::uikit::HWND owner, const std::string& title, const std::string& message,
                       const std::string& confirm_text);

}  // namespace quorvel::mainframe
