/*
 * Fills and colours the modal About box. ShowAboutDialog runs a CAboutDialog on the stack, whose
 * InitWindow puts the brand name, version, company, rights notice and web address into named
 * controls and then hands over to ApplyAboutDialogTheme for the palette colours. Controls used
 * directly after a lookup are checked first, so a layout may leave them out. The OK button, the
 * close button and a dialog key all end the box with the same result.
 */
#include "mainframe/chrome/about_dialog.h"

#include <fmt/format.h>

#include <ctime>

#include "app/dialog_kit/brand.h"
#include "app/dialog_kit/dialog_chrome.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/dialog_colors.h"
#include "zov/time_text.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/ui_host.h"

#ifndef QUORVEL_ABOUT_COMPANY
// The #ifndef guards let a build define these three texts itself; the values here are the
// fallbacks.
#define QUORVEL_ABOUT_COMPANY "Quorvel Software"
#endif
#ifndef QUORVEL_ABOUT_COPYRIGHT_PREFIX
#define QUORVEL_ABOUT_COPYRIGHT_PREFIX "版权所有 ©"
#endif
#ifndef QUORVEL_ABOUT_WEB_ADDRESS
#define QUORVEL_ABOUT_WEB_ADDRESS "http://127.0.0.1/"
#endif

namespace quorvel::mainframe {

using namespace zov::uikit;

const char* AboutCompanyName() {
  return QUORVEL_ABOUT_COMPANY;
}
const char* AboutWebAddress() {
  return QUORVEL_ABOUT_WEB_ADDRESS;
}

std::string FormatAboutTitle() {
  return "关于 " + quorvel::app::CurrentBrand().name;
}
std::string FormatAboutVersion() {
  return "版本 " + quorvel::app::CurrentBrand().version;
}

std::string FormatAboutRightsNotice() {
  std::tm local{};
  // WallMs counts milliseconds, so it is divided down to seconds first. tm_year counts from 1900:
  // a stored 125 prints as 2025.
  zov::ExchangeCalendar(CurrentHost().Clock().WallMs() / 1000, local);
  return fmt::format("{}{} {}", QUORVEL_ABOUT_COPYRIGHT_PREFIX, local.tm_year + 1900, AboutCompanyName());
}

void CAboutDialog::InitWindow() {
  // Brand texts go in first, so the explicit texts set below win where both touch the same
  // control.
  quorvel::app::ApplyBrandTexts(paint_manager_);
  SetControlText("about.title", FormatAboutTitle());
  SetControlText("about.product", quorvel::app::CurrentBrand().name);
  SetControlText("about.version", FormatAboutVersion());
  SetControlText("about.company", AboutCompanyName());
  SetControlText("about.copyright", FormatAboutRightsNotice());
  if (CControlUI* url = paint_manager_.FindControl("about.url")) {
    url->SetText(AboutWebAddress());
    url->SetVisible(true);
  }
  ApplyAboutDialogTheme();
}

void CAboutDialog::ApplyAboutDialogTheme() {
  const auto& p = quorvel::app::CurrentThemePalette();
  if (CControlUI* root = paint_manager_.FindControl("about.root")) {
    root->SetBkColor(p.panelBackground);
    root->SetBorderSize(1);
    root->SetBorderColor(p.border);
  }
  if (CControlUI* bar = paint_manager_.FindControl("titlebar")) {
    bar->SetBkColor(p.panelBackground);
    bar->SetAttribute("bordersize", "0,0,0,1");
    bar->SetBorderColor(p.border);
  }
  const std::pair<const char*, uint32_t> texts[] = {
      {"about.title", p.dialogText},          {"about.product", p.accent},
      {"about.version", p.dialogText},        {"about.company", p.dialogText},
      {"about.copyright", p.dialogMutedText}, {"about.url", p.accent}};
  for (const auto& [name, colour] : texts) SetControlTextColor(paint_manager_.FindControl(name), colour);
  quorvel::app::ApplyCaptionButtonImages(paint_manager_.FindControl("closebtn"), "close");
  // The hover colours are set through CButtonUI, so a btn.ok that is missing or of another class
  // keeps its layout colours.
  if (auto* ok = dynamic_cast<CButtonUI*>(paint_manager_.FindControl("btn.ok"))) {
    const uint32_t accent = quorvel::app::ConfirmButtonColor(quorvel::app::CurrentThemePalette().accent);
    ok->SetBkColor(accent);
    ok->SetBorderColor(accent);
    ok->SetHotBkColor(quorvel::app::ConfirmButtonHoverColor(quorvel::app::CurrentThemePalette().accent));
    ok->SetTextColor(0xFFFFFFFF);
    ok->SetHotTextColor(0xFFFFFFFF);
  }
  if (CControlUI* root = paint_manager_.FindControl("about.root")) root->Invalidate();
}

void CAboutDialog::OnClick(TNotifyUI& msg) {
  if (msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  if (name == "btn.ok" || name == "closebtn") Close(kDialogConfirmed);
}

// The key code is ignored: a key that reaches this handler closes the box with kDialogConfirmed,
// Escape no differently from Enter.
bool CAboutDialog::OnDialogKey(UINT /*virtual_key*/) {
  Close(kDialogConfirmed);
  return true;
}

void ShowAboutDialog(HWND owner) {
  CAboutDialog dialog;
  dialog.RunModal(owner, FormatAboutTitle());
}

}  // namespace quorvel::mainframe
