#pragma once
// The title bar's two drop-down menus: help (check for updates, about) and
// the skin picker (black, blue, white). Top-most tool windows without an
// owner that run one action and close when they lose the focus; they free
// themselves.

#include <functional>
#include <string>

#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::mainframe {

class CMenuPopupWnd : public zov::uikit::CWindowWnd, public zov::uikit::INotifyUI {
 public:
  zov::uikit::CPaintManagerUI& GetPaintManager() { return paint_manager_; }

 protected:
  virtual const char* LayoutFile() const = 0;
  // After the layout is built: colours, then the window placed and shown.
  virtual void ApplyTheme() = 0;
  virtual void PlaceAndShow(zov::uikit::SIZE size) = 0;
  // Whether losing the focus closes the menu now.
  virtual bool ClosesOnFocusLoss() const { return true; }
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  void OnFinalMessage(zov::uikit::HWND hwnd) override;

  zov::uikit::CPaintManagerUI paint_manager_;
  zov::uikit::POINT anchor_{};
};

class CHelpMenuPopupWnd final : public CMenuPopupWnd {
 public:
  const char* GetWindowClassName() const override { return "HelpMenuPopupWnd"; }
  zov::uikit::UINT GetClassStyle() const override { return zov::uikit::CS_DBLCLKS; }
  void Notify(zov::uikit::TNotifyUI& msg) override;
  // Opens the menu below `anchor`; the object frees itself when closed.
  static CHelpMenuPopupWnd* Show(zov::uikit::POINT anchor, std::function<void()> check_update_action,
                                 std::function<void()> about_action);

 protected:
  const char* LayoutFile() const override { return "help_menu_popup.xml"; }
  void ApplyTheme() override;
  void PlaceAndShow(zov::uikit::SIZE size) override;
  // The about box runs modally inside its action: the menu waits under it.
  bool ClosesOnFocusLoss() const override { return !actionChosen; }

 private:
  void RunAction(std::function<void()>& action);
  std::function<void()> checkUpdateAction;
  std::function<void()> aboutAction;
  bool actionChosen = false;
};

class CSkinThemePopupWnd final : public CMenuPopupWnd {
 public:
  const char* GetWindowClassName() const override { return "SkinThemePopupWnd"; }
  zov::uikit::UINT GetClassStyle() const override {
    return zov::uikit::CS_DROPSHADOW | zov::uikit::CS_DBLCLKS;
  }
  void Notify(zov::uikit::TNotifyUI& msg) override;
  // `current_theme` outside 0..2 counts as 0 (black).
  static CSkinThemePopupWnd* Show(zov::uikit::POINT anchor, int current_theme,
                                  std::function<void(int)> theme_chosen_action);

 protected:
  const char* LayoutFile() const override { return "skin_theme_popup.xml"; }
  void ApplyTheme() override;
  void PlaceAndShow(zov::uikit::SIZE size) override;

 private:
  void MarkCurrentTheme();
  int currentTheme = 0;
  std::function<void(int)> themeChosenAction;
};

// The help menu under the clicked button (the cursor without one): check
// for updates through the update check, about through the about box.
CHelpMenuPopupWnd* OpenHelpMenu(zov::uikit::CControlUI* button, zov::uikit::HWND main_window);
// The skin picker under the clicked button, 2 px below it; the current
// skin from `current_setting` (settings key 9).
CSkinThemePopupWnd* OpenSkinPicker(zov::uikit::CControlUI* button, const std::string& current_setting,
                                   std::function<void(int)> apply_skin);

}  // namespace quorvel::mainframe
