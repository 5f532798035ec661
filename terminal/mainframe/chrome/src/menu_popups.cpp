/*
 * Shows two popup windows, a help menu and a skin picker, and hands the user's choice to a
 * callback. OpenHelpMenu and OpenSkinPicker work out a position under the button and call Show,
 * which allocates the window and stores position and callbacks before Create. On WM_CREATE the
 * shared HandleMessage builds the layout, then calls ApplyTheme and PlaceAndShow of the concrete
 * popup. A click arrives in Notify, which runs the callback and posts WM_CLOSE. The windows delete
 * themselves in OnFinalMessage, so a returned pointer is good only while its window exists.
 */
#include "mainframe/chrome/menu_popups.h"

#include <array>

#include "app/dialog_kit/ui_language.h"
#include "app/setting_keys.h"
#include "app/shell/update_check.h"
#include "app/theme_palette.h"
#include "mainframe/chrome/about_dialog.h"
#include "mainframe/chrome/dialog_colors.h"
#include "zov/uikit/button_ui.h"
#include "zov/uikit/container_ui.h"
#include "zov/uikit/control_ui.h"
#include "zov/uikit/dialog_builder.h"
#include "zov/uikit/ui_host.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

constexpr uint8_t kThemePickerOpacity = 232;
constexpr uint32_t kBlueSkinAccent = 0xFF4DA3FF;
// The index in this array is the theme number given to the callback, and kThemeNames follows the
// same order, so the two must change together: theme 1 is "skin.theme.blue", labelled 蓝色.
constexpr std::array<const char*, 3> kThemeEntries = {"skin.theme.black", "skin.theme.blue",
                                                      "skin.theme.white"};
constexpr std::array<const char*, 3> kThemeNames = {"黑色", "蓝色", "白色"};

struct PickerColours {
  uint32_t root;
  uint32_t border;
  uint32_t sheen;
  uint32_t title;
  uint32_t sep;
  uint32_t hot;
  uint32_t text;
};

PickerColours PickerColoursFor(bool light, bool blue) {
  // Light is tested first, so a light palette that also has the blue accent gets the light
  // colours.
  if (light) return {0xFFFBF8F3, 0xFFE4D8C8, 0xFFFFFBF6, 0xFF6D655E, 0xFFE8DDD0, 0xFFF0E6D6, 0xFF3A322C};
  if (blue) return {0xFF243044, 0xFF7A94B8, 0xFF9BB4D4, 0xFF9BB4D4, 0xFF3A4C64, 0xFF314258, 0xFFECEFF3};
  return {0xFF2C3038, 0xFF8A93A0, 0xFFB4BCC6, 0xFFB4BCC6, 0xFF3E4650, 0xFF3A424C, 0xFFECEFF3};
}

}  // namespace

LRESULT CMenuPopupWnd::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_KILLFOCUS:
      // Posted rather than sent, so the window is closed only after this message has been handled.
      if (ClosesOnFocusLoss()) PostMessage(WM_CLOSE);
      return 0;
    case WM_CREATE: {
      // The steps build on each other: the builder needs the initialised manager, ApplyTheme finds
      // its controls through the attached root, and the size handed to PlaceAndShow is read once
      // the layout has been loaded.
      paint_manager_.Init(GetHWND());
      CDialogBuilder builder;
      auto root = builder.Build(LayoutFile(), nullptr, &paint_manager_);
      if (!root) return 0;  // left unfilled, unplaced and unsized
      paint_manager_.AttachDialog(root.value());
      paint_manager_.AddNotifier(this);
      ApplyTheme();
      PlaceAndShow(paint_manager_.GetInitSize());
      return 0;
    }
    case WM_NCACTIVATE:
      // Answered here without the default non-client handling: 1 when the window is being
      // deactivated, 0 when it is being activated. A minimised window goes on to the paint manager
      // and the base class instead.
      if (!IsMinimized()) return wparam == 0 ? 1 : 0;
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (paint_manager_.MessageHandler(msg, wparam, lparam, result)) return result;
  return CWindowWnd::HandleMessage(msg, wparam, lparam);
}

void CMenuPopupWnd::OnFinalMessage(HWND /*hwnd*/) {
  paint_manager_.RemoveNotifier(this);
  // The window owns its object, so it has to come from new and nothing may touch it after this
  // message.
  delete this;
}

// ---- help menu -----------------------------------------------------------------------

CHelpMenuPopupWnd* CHelpMenuPopupWnd::Show(POINT anchor, std::function<void()> check_update_action,
                                           std::function<void()> about_action) {
  auto* menu = new CHelpMenuPopupWnd();
  menu->anchor_ = anchor;
  menu->checkUpdateAction = std::move(check_update_action);
  menu->aboutAction = std::move(about_action);
  // A failed creation destroys the window, and the final message frees the menu.
  if (menu->Create(nullptr, "HelpMenuPopup", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) ==
      nullptr) {
    return nullptr;
  }
  return menu;
}

void CHelpMenuPopupWnd::PlaceAndShow(SIZE size) {
  SetExStyle(GetExStyle() | WS_EX_TOPMOST);
  // Uses the anchor as it is, without keeping the menu inside the work area as the skin picker
  // does horizontally.
  SetWindowPos(anchor_.x, anchor_.y, size.cx, size.cy, SWP_SHOWWINDOW);
}

void CHelpMenuPopupWnd::ApplyTheme() {
  const auto& p = quorvel::app::CurrentThemePalette();
  const bool light = IsLightTheme();
  CControlUI* root = paint_manager_.GetRoot();
  if (root == nullptr) return;
  root->SetBkColor(p.dialogBackground);
  root->SetBorderColor(p.dialogBorder);
  // The interface lookup gives null for a root that is no container, and then only the root itself
  // is coloured.
  if (auto* box = static_cast<IContainerUI*>(root->GetInterface("IContainer"))) {
    for (int idx = 0; idx < box->GetCount(); ++idx) {
      CControlUI* child = box->GetItemAt(idx);
      if (auto* button = dynamic_cast<CButtonUI*>(child)) {
        button->SetBkColor(p.dialogBackground);
        button->SetTextColor(light ? p.text : p.secondaryText);
        button->SetHotTextColor(p.accent);
        button->SetHotBkColor(light ? p.selectedBackground : p.hotBackground);
      } else if (child->GetFixedHeight() == 1 || child->GetFixedHeight() == 2) {
        child->SetBkColor(light ? p.dialogBorder : 0xFF3A3A3A);
      }
    }
  }
  root->Invalidate();
}

// Runs a callback at most once. It is moved to a local and the member is emptied before the call,
// so a second click that arrives while the callback is still running finds nothing to run. The
// menu is asked to close only after the callback returns.
void CHelpMenuPopupWnd::RunAction(std::function<void()>& action) {
  actionChosen = true;
  std::function<void()> run = std::move(action);
  action = nullptr;
  if (run) run();
  PostMessage(WM_CLOSE);
}

void CHelpMenuPopupWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  if (name == "help.menu.check_update") {
    RunAction(checkUpdateAction);
  } else if (name == "help.menu.about") {
    RunAction(aboutAction);
  }
}

// ---- skin picker ---------------------------------------------------------------------

CSkinThemePopupWnd* CSkinThemePopupWnd::Show(POINT anchor, int current_theme,
                                             std::function<void(int)> action) {
  auto* picker = new CSkinThemePopupWnd();
  picker->anchor_ = anchor;
  // A number outside 0 to 2 falls back to 0, so 7 or -1 marks the first entry as current.
  picker->currentTheme = current_theme >= 0 && current_theme <= 2 ? current_theme : 0;
  picker->themeChosenAction = std::move(action);
  if (picker->Create(nullptr, "SkinThemePopup", WS_POPUP | WS_VISIBLE,
                     WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == nullptr) {
    return nullptr;
  }
  return picker;
}

void CSkinThemePopupWnd::PlaceAndShow(SIZE size) {
  const RECT work = CurrentHost().GetWorkArea();
  int x = anchor_.x;
  // Shifts the picker left when it would cross the right edge: with work.right 1920, a width of
  // 200 and x 1800, x becomes 1720. The left edge is checked last and therefore wins if the picker
  // is wider than the work area.
  if (x + size.cx > work.right) x = work.right - size.cx;
  if (x < work.left) x = work.left;
  SetWindowPos(x, anchor_.y, size.cx, size.cy, SWP_SHOWWINDOW);
  SetLayeredAlpha(kThemePickerOpacity);
}

void CSkinThemePopupWnd::ApplyTheme() {
  const auto& p = quorvel::app::CurrentThemePalette();
  // No theme number is consulted here: light or dark follows from the dialog background, and blue
  // from an exact match of the accent. Changing the blue palette's accent without kBlueSkinAccent
  // would give that skin the neutral dark colours.
  const PickerColours c =
      PickerColoursFor(quorvel::app::IsLightColor(p.dialogBackground), p.accent == kBlueSkinAccent);
  if (CControlUI* root = paint_manager_.FindControl("skin.theme.root")) {
    root->SetBkColor(c.root);
    root->SetBorderColor(c.border);
  }
  if (CControlUI* sheen = paint_manager_.FindControl("skin.theme.sheen")) sheen->SetBkColor(c.sheen);
  SetControlTextColor(paint_manager_.FindControl("skin.theme.title"), c.title);
  if (CControlUI* sep = paint_manager_.FindControl("skin.theme.sep")) sep->SetBkColor(c.sep);
  for (const char* name : kThemeEntries) {
    auto* entry = dynamic_cast<CButtonUI*>(paint_manager_.FindControl(name));
    // An entry missing from the layout, or one that is not a button, is skipped and the others are
    // still coloured.
    if (entry == nullptr) continue;
    entry->SetBkColor(c.root);
    entry->SetHotBkColor(c.hot);
    entry->SetTextColor(c.text);
    entry->SetHotTextColor(p.accent);
    entry->SetAttribute("borderround", "8,8");
  }
  // Has to come after the loop, which gives every entry the plain colours and would wipe out the
  // highlight of the current one.
  MarkCurrentTheme();
}

void CSkinThemePopupWnd::MarkCurrentTheme() {
  const auto& p = quorvel::app::CurrentThemePalette();
  const bool light = quorvel::app::IsLightColor(p.dialogBackground);
  for (int theme = 0; theme < 3; ++theme) {
    auto* entry = dynamic_cast<CButtonUI*>(paint_manager_.FindControl(kThemeEntries[theme]));
    if (entry == nullptr) continue;
    if (theme == currentTheme) {
      entry->SetText("✓  " + quorvel::app::Tr(kThemeNames[theme]));
      const uint32_t background =
          light ? 0xFFFFF1E6 : (p.accent == kBlueSkinAccent ? 0xFF22344E : 0xFF2A221C);
      // On a light background the accent is deepened against the very colour the entry is about to
      // get, so background must be chosen first.
      entry->SetTextColor(light ? quorvel::app::DeepenToContrast(p.accent, background) : p.accent);
      entry->SetBkColor(background);
    } else {
      // Only the text is set; the colours stay as ApplyTheme left them.
      entry->SetText("●  " + quorvel::app::Tr(kThemeNames[theme]));
    }
  }
}

void CSkinThemePopupWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
  for (int theme = 0; theme < 3; ++theme) {
    // The sender is matched by control name, and its position in kThemeEntries becomes the theme
    // number: "skin.theme.white" reports 2. Clicks on other controls match nothing and leave the
    // picker open.
    if (msg.pSender->GetName() != kThemeEntries[theme]) continue;
    if (themeChosenAction) themeChosenAction(theme);
    PostMessage(WM_CLOSE);
    return;
  }
}

namespace {

// The button's lower-left corner in screen pixels, `below` further down;
// the cursor when there is no button or window.
POINT AnchorBelow(CControlUI* button, int below) {
  CWindowWnd* window = nullptr;
  if (button != nullptr && button->GetManager() != nullptr) {
    window = CWindowWnd::FromHandle(button->GetManager()->GetPaintWindow());
  }
  if (window == nullptr) return CurrentHost().GetCursorPos();
  // The position is in client coordinates, hence the conversion. A button with left 40 and bottom
  // 30 and a below of 2 gives the client point (40, 32).
  const RECT rc = button->GetPos();
  return window->ClientToScreen(POINT{rc.left, rc.bottom + below});
}

}  // namespace

CHelpMenuPopupWnd* OpenHelpMenu(CControlUI* button, HWND main_window) {
  // Captures the handle and not a window pointer, because the click comes later; the window is
  // looked up then, and the badge is skipped if the lookup fails.
  auto check_update = [main_window] {
    auto* check = quorvel::app::TerminalUpdateCheck::Current();
    if (check == nullptr) return;
    // Clearing comes before the badge is updated, since its visibility is read back from
    // HasPendingUpdate. The check itself starts last.
    check->ClearPendingUpdateVersion();
    if (CWindowWnd* window = CWindowWnd::FromHandle(main_window)) {
      if (auto* frame = dynamic_cast<WindowImplBase*>(window)) {
        if (CControlUI* badge = frame->GetPaintManager().FindControl("label.help.update_badge")) {
          badge->SetVisible(check->HasPendingUpdate());
        }
      }
    }
    quorvel::app::MessageBoxUpdatePrompt prompt;
    check->CheckForUpdatesWithUi(prompt);
  };
  return CHelpMenuPopupWnd::Show(AnchorBelow(button, 0), check_update,
                                 [main_window] { ShowAboutDialog(main_window); });
}

CSkinThemePopupWnd* OpenSkinPicker(CControlUI* button, const std::string& current_setting,
                                   std::function<void(int)> apply_skin) {
  // The setting is text; a parsed number outside the theme range is turned into 0 by Show.
  return CSkinThemePopupWnd::Show(AnchorBelow(button, 2), quorvel::app::ParseLenientInt(current_setting),
                                  std::move(apply_skin));
}

}  // namespace quorvel::mainframe
