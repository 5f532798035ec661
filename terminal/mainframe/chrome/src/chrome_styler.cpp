/*
 * Paints the main window's chrome from the current theme palette. ApplySkin selects a palette,
 * lays the user's quote colour style over it, stores the choice through a hook and then calls
 * StyleChrome, which walks tables of control names and recolours what it finds. Pages are restyled
 * last, through another hook. The manager and the indicators are borrowed, so they must outlive
 * the styler.
 */
#include "mainframe/chrome/chrome_styler.h"

#include <fmt/format.h>

#include "app/dialog_kit/dialog_chrome.h"
#include "app/setting_keys.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/dialog_colors.h"
#include "mainframe/chrome/status_indicators.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/scroll_bar_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

// These tables tie the code to the layout's control names. A name the layout lacks is passed over,
// so a control renamed there keeps its old colours without any error.
constexpr const char* kTopMenuOptions[] = {
    "top.menu.home",     "top.menu.news",           "top.menu.my",
    "top.menu.market",   "top.menu.quantstocks",    "top.menu.zndp",
    "top.menu.strategy", "top.menu.stockselection", "top.menu.community"};
constexpr const char* kTopMenuButtons[] = {"top.menu.apidoc", "top.menu.help", "top.menu.trade",
                                           "top.menu.aiagent"};
constexpr const char* kTitleLabels[] = {"label.system.name", "label.system.version", "label.title",
                                        "label.trademode", "label.titlebar.time"};
constexpr const char* kIndexAmountLabels[] = {"label.index.sh.amount", "label.index.sz.amount",
                                              "label.index.hs.amount", "label.index.cy.amount",
                                              "label.index.kc.amount", "label.index.total.amount"};
constexpr const char* kIndexNameLabels[] = {"label.index.sh.name", "label.index.sz.name",
                                            "label.index.hs.name", "label.index.cy.name",
                                            "label.index.kc.name", "label.index.total.name"};
constexpr const char* kStatusPanels[] = {"statusbar.quoteconn", "statusbar.msgconn", "statusbar.conninfo"};
constexpr const char* kStatusLabels[] = {"label.quoteconn.tag", "label.quoteconn.text",
                                         "label.msgconn.tag",   "label.msgconn.text",
                                         "label.conninfo.text", "label.mobileagent.tag"};

// One row per title bar button. The light pair is used when the title bar's background is light,
// the dark pair otherwise.
struct BarButtonImages {
  const char* name;
  const char* light_normal;
  const char* light_hot;
  const char* dark_normal;
  const char* dark_hot;
  bool borderless;  // the left-hand twins also lose their border
};
constexpr BarButtonImages kBarButtons[] = {
    {"settingsbtn", "setting_bar_light.png", "setting_bar_light_hover.png", "setting.png",
     "setting_hover.png", false},
    {"skinbtn", "skin_bar_light.png", "skin_bar_light_hover.png", "skin.png", "skin_hover.png", false},
    {"settingsbtn.left", "setting_bar_light.png", "setting_bar_light_hover.png", "setting.png",
     "setting_bar_hover.png", true},
    {"skinbtn.left", "skin_bar_light.png", "skin_bar_light_hover.png", "skin_bar.png", "skin_bar_hover.png",
     true},
};

std::string ImageFile(const char* file) {
  return fmt::format("file='{}'", file);
}

}  // namespace

// indicators may be null and the hooks may be empty; the uses below check first.
ChromeStyler::ChromeStyler(CPaintManagerUI& manager, StatusIndicators* indicators, ChromeStylerHooks hooks)
    : manager_(manager), indicators_(indicators), hooks_(std::move(hooks)) {}

void ChromeStyler::StyleChrome() {
  const auto& p = quorvel::app::CurrentThemePalette();
  auto find = [&](const char* name) { return manager_.FindControl(name); };
  if (CControlUI* root = find("main.root")) {
    root->SetBkColor(p.panelBackground);
    root->SetBorderColor(p.border);
  }
  if (CControlUI* bar = find("main.titlebar")) bar->SetBkColor(p.windowBackground);
  // One test of the title bar colour drives both the button images and the depth of the selected
  // tab's text, so the two cannot disagree.
  const bool light_title = quorvel::app::IsLightColor(p.windowBackground);
  for (const BarButtonImages& b : kBarButtons) {
    CControlUI* button = find(b.name);
    if (button == nullptr) continue;
    // Text and background are cleared so that the image alone shows, and the transparent hot
    // colour keeps a hover fill from appearing behind it.
    button->SetText("");
    button->SetBkColor(0);
    button->SetAttribute("hotbkcolor", "#00000000");
    if (b.borderless) {
      button->SetAttribute("hotbordercolor", "#00000000");
      button->SetAttribute("bordersize", "0");
    }
    button->SetAttribute("normalimage", ImageFile(light_title ? b.light_normal : b.dark_normal));
    button->SetAttribute("hotimage", ImageFile(light_title ? b.light_hot : b.dark_hot));
    button->Invalidate();
  }
  if (CControlUI* buttons = find("main.caption.btns")) buttons->SetBkColor(p.windowBackground);
  for (const char* kind : {"min", "max", "restore", "close"}) {
    // Builds minbtn, maxbtn, restorebtn and closebtn. The temporary string lives until the whole
    // call ends, so its c_str() stays valid inside find.
    quorvel::app::ApplyCaptionButtonImages(find(fmt::format("{}btn", kind).c_str()), kind);
  }
  if (CControlUI* toolbar = find("top_toolbar")) {
    toolbar->SetBkColor(p.toolbarBackground);
    toolbar->SetBorderColor(p.border);
  }
  if (CControlUI* status = find("main.statusbar")) {
    status->SetBkColor(p.statusBarBackground);
    status->SetBorderColor(p.border);
  }
  const bool light_status = quorvel::app::IsLightColor(p.contentBackground);
  for (const char* name : kIndexAmountLabels)
    SetControlTextColor(find(name), light_status ? 0xFF4B5563 : 0xFFD0D0D0);
  for (const char* name : kIndexNameLabels) SetControlTextColor(find(name), p.dialogMutedText);
  for (const char* name : kTitleLabels) SetControlTextColor(find(name), p.accent);
  // The chosen top page's tab: the skin's selection colour, its accent text
  // deepened where the light skin's would read under 3:1.
  const uint32_t selected_text =
      light_title ? quorvel::app::DeepenToContrast(p.agentButtonAccent, p.selectedBackground)
                  : p.agentButtonAccent;
  // Options can be selected, so they get selected text and background colours besides the hot
  // colour; the buttons in the next loop get no selected colours.
  for (const char* name : kTopMenuOptions) {
    if (CControlUI* option = find(name)) {
      SetControlTextColor(option, p.agentButtonActiveText);
      option->SetAttribute("hottextcolor", ArgbText(p.agentButtonAccent));
      option->SetAttribute("selectedtextcolor", ArgbText(selected_text));
      option->SetAttribute("selectedbkcolor", ArgbText(p.selectedBackground));
    }
  }
  for (const char* name : kTopMenuButtons) {
    if (CControlUI* button = find(name)) {
      SetControlTextColor(button, p.agentButtonActiveText);
      button->SetAttribute("hottextcolor", ArgbText(p.agentButtonAccent));
    }
  }
  for (const char* name : kStatusPanels) {
    if (CControlUI* panel = find(name)) {
      panel->SetBkColor(p.dialogBackground);
      panel->SetBorderColor(p.dialogBorder);
    }
  }
  for (const char* name : kStatusLabels) SetControlTextColor(find(name), p.dialogMutedText);
  if (indicators_ != nullptr) {
    // This comes after the label loop above, which has just given the status texts the muted
    // colour, so any state colours the indicators set land on top. Moved earlier, they would be
    // painted over.
    indicators_->ForgetAfterRestyle();
    indicators_->RefreshConnectionIndicators();
  }
  if (auto* stocks = dynamic_cast<CContainerUI*>(find("window.rdtc.stocks"))) {
    if (CScrollBarUI* bar = stocks->GetVerticalScrollBar()) {
      bar->SetBkColor(p.scrollBarTrack);
      bar->SetThumbColor(p.scrollBarThumb);
    }
  }
  manager_.Invalidate();
}

void ChromeStyler::ApplySkin(int skin) {
  // Taken by non-const reference: the steps below rewrite the shared palette in place, and
  // StyleChrome then reads it.
  auto& palette = quorvel::app::CurrentThemePalette();
  // Any skin other than blue or white becomes black, and that corrected value is what gets stored
  // and passed to the pages.
  if (skin != quorvel::app::kThemeBlue && skin != quorvel::app::kThemeWhite) skin = quorvel::app::kThemeBlack;
  quorvel::app::SelectThemePalette(skin, palette);
  const std::string style =
      hooks_.read_setting ? hooks_.read_setting(quorvel::app::kSettingQuoteColorStyle) : "";
  // Runs after SelectThemePalette so that the style is applied to the newly chosen palette. A
  // missing hook, an empty setting or text that is no integer gives style 0.
  quorvel::app::ApplyQuoteColorStyle(quorvel::app::ParseStrictInt(style).value_or(0), palette);
  if (hooks_.write_setting)
    hooks_.write_setting(quorvel::app::kSettingSkinStyle, fmt::format("{}", skin), "skin_style");
  StyleChrome();
  if (hooks_.restyle_pages) hooks_.restyle_pages(skin);
  // StyleChrome has already asked for a repaint; this one covers what the pages hook changed.
  manager_.Invalidate();
}

}  // namespace quorvel::mainframe
