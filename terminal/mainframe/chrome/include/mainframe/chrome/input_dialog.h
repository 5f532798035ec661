#pragma once
// The terminal's one-line input box: a title, a prompt (with a hint), an
// edit, OK and Cancel. OK takes the text trimmed of spaces and tabs; a text
// of only those ends like Cancel.

#include <optional>
#include <string>

#include "mainframe/chrome/small_modal_dialog.h"

namespace quorvel::mainframe {

class CInputDialog final : public CSmallModalDialog {
 public:
  CInputDialog(std::string title, std::string prompt, std::string hint, std::string confirm_text);

  const char* GetWindowClassName() const override { return "SelInputDialog"; }
  void InitWindow() override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;
  // Takes the edit's text; closes confirmed when it is not blank.
  void Accept();

  std::string initialText;  // set before opening
  std::string result;       // read after a confirmed run

 protected:
  std::string GetSkinFile() override { return "input_dialog.xml"; }
  bool OnDialogKey(zov::uikit::UINT virtual_key) override;

 private:
  std::string title_;
  std::string prompt_;
  std::string hint_;
  std::string confirm_text_;
};

// Opens the input box owned by `owner`; the trimmed text when confirmed.
std::optional<std::string> ShowInputDialog(zov::uikit::HWND owner, const std::string& title,
                                           const std::string& prompt, const std::string& hint,
                                           const std::string& confirm_text,
                                           const std::string& initial_text = {});

}  // namespace quorvel::mainframe
