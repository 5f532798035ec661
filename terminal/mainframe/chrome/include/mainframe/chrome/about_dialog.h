#pragma once
// The about box: brand, product, version, company, copyright with the
// current year and the web address; opened from the help menu.

#include <string>

#include "mainframe/chrome/small_modal_dialog.h"

namespace quorvel::mainframe {

// "关于 " + the brand name.
std::string FormatAboutTitle();
// "版本 " + the build's version.
std::string FormatAboutVersion();
// The copyright prefix, the local year of the host's clock, a space, the company.
std::string FormatAboutRightsNotice();
// Build settings of the about box.
const char* AboutCompanyName();
const char* AboutWebAddress();

class CAboutDialog final : public CSmallModalDialog {
 public:
  const char* GetWindowClassName() const override { return "SelAboutDialog"; }
  void InitWindow() override;
  void OnClick(zov::uikit::TNotifyUI& msg) override;

 protected:
  std::string GetSkinFile() override { return "about.xml"; }
  // Enter and Escape both close it.
  bool OnDialogKey(zov::uikit::UINT virtual_key) override;

 private:
  void ApplyAboutDialogTheme();
};

// Runs the about box owned by `owner`.
void ShowAboutDialog(zov::uikit::HWND owner);

}  // namespace quorvel::mainframe
