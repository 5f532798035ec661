#pragma once
// What the create, trade-escrow and settings dialogs share: a frameless
// modal dialog built from a skin layout with the shared builder callback and
// hit test, a message line, and the popups it opened (closed with it, so a
// popup never calls a dialog that is gone, and on a press on the dialog);
// and the small list popups shown at an anchor that close when they lose
// the focus and free themselves.

#include <string>
#include <string_view>
#include <vector>

#include "app/dialog_kit/dialog_chrome.h"
#include "zov/uikit/window_impl_base.h"

namespace quorvel::app {

// Popups a dialog opened; closed with the dialog.
class DialogPopupSet {
 public:
  void Add(zov::uikit::HWND popup) { popups_.push_back(popup); }
  void CloseAll();

 private:
  std::vector<zov::uikit::HWND> popups_;
};

class CFramelessDialog : public zov::uikit::WindowImplBase {
 public:
  // Creates the dialog with the title (and parent, when given), centred.
  bool CreateDialog(const std::string& title, zov::uikit::HWND parent = nullptr);
  zov::uikit::CControlUI* CreateControl(std::string_view class_name) override;
  // The control's text; empty when the layout lacks it.
  std::string FieldText(const char* name);

 protected:
  std::string GetSkinFolder() override { return "Skin"; }
  zov::uikit::LRESULT OnNcHitTest(zov::uikit::UINT, zov::uikit::WPARAM, zov::uikit::LPARAM lparam,
                                  bool& handled) override;
  zov::uikit::LRESULT OnDestroy(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
                                bool& handled) override;
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  void ShowError(std::string_view text);
  // Sets the control's text when the layout has it.
  void SetControlText(const char* name, const std::string& text);
  // The left-bottom corner of a control in screen pixels; false without it.
  bool AnchorBelow(const char* name, zov::uikit::POINT& anchor);

  DialogPopupSet popups_;

 private:
  DialogBuilderCallback builder_callback_;
};

class CAnchoredPopupWnd : public zov::uikit::WindowImplBase {
 public:
  explicit CAnchoredPopupWnd(zov::uikit::POINT anchor) : anchor_(anchor) {}
  // Creates and shows it topmost without a parent; the object frees itself
  // when closed (also when creation fails). Null on failure.
  zov::uikit::HWND Open(const std::string& title);

 protected:
  std::string GetSkinFolder() override { return "Skin"; }
  void OnFinalMessage(zov::uikit::HWND hwnd) override;
  zov::uikit::LRESULT OnKillFocus(zov::uikit::UINT, zov::uikit::WPARAM, zov::uikit::LPARAM,
                                  bool& handled) override;
  zov::uikit::LRESULT ResponseDefaultKeyEvent(zov::uikit::WPARAM) override { return 0; }
  // Places the popup at the anchor; a size of 0 keeps the layout's.
  void PlaceAtAnchor(int width = 0, int height = 0);
  // The palette on "popup.root" and on the named choice buttons.
  void ThemeChoices(std::initializer_list<const char*> names);

  zov::uikit::POINT anchor_;
};

}  // namespace quorvel::app
