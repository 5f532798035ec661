#pragma once
// The terminal's confirm box: a question with a confirm and a cancel button,
// sized to the message (380 wide; 164 high for one line, at most 400). With
// a detail (a code change's whole diff), a third button shows it in the
// scrollable message box and goes back; confirm and cancel still answer.

#include <string>

#include "mainframe/chrome/small_modal_dialog.h"

namespace quorvel::mainframe {

class CConfirmDialog final : public CSmallModalDialog {
 public:
  CConfirmDialog(std::string title, std::string message, std::string confirm_text, std::string detail = {});

  const char* GetWindowClassName() const override { return "SelConfirmDialog"; }
  void InitWindow() override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;

  // Height of the message box for a text: 20 per line plus 8, 44..280.
  static int MessageHeight(const std::string& message);
  // True while the detail stands in the message box.
  bool showing_detail() const { return showing_detail_; }

 protected:
  std::string GetSkinFile() override { return "confirm_dialog.xml"; }
  bool OnDialogKey(zov::uikit::UINT virtual_key) override;

 private:
  std::string title_;
  std::string message_;
  std::string confirm_text_;
  std::string detail_;
  bool showing_detail_ = false;

  // Puts the summary or the detail in the message box and sizes the window to it.
  void ShowMessage(bool detail);
};

// Opens the confirm box owned by `owner`; true when confirmed.
bool ShowConfirmDialog(zov::uikit::HWND owner, const std::string& title, const std::string& message,
                       const std::string& confirm_text, const std::string& detail = {});

}  // namespace quorvel::mainframe
