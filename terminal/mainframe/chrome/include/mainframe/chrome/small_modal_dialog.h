#pragma once
// What the confirm, input, about and date-picker dialogs share: the opening
// protocol (created owned, centred, run modal, result 1 confirmed or 2
// cancelled), a frameless whole-client window, and the title-bar hit test
// that drags by "titlebar" and keeps "closebtn" clickable.

#include <string>

#include "zov/uikit/window_impl_base.h"

namespace quorvel::mainframe {

inline constexpr zov::uikit::UINT kDialogConfirmed = 1;
inline constexpr zov::uikit::UINT kDialogCancelled = 2;

class CSmallModalDialog : public zov::uikit::WindowImplBase {
 public:
  // Creates the window owned by `owner` with `caption`, centres it and runs
  // its modal loop; kDialogCancelled when the window could not be made.
  zov::uikit::UINT RunModal(zov::uikit::HWND owner, const std::string& caption);

  // The hit test on client point `pt`: HTCAPTION inside "titlebar" except
  // over "closebtn", else HTCLIENT.
  zov::uikit::LRESULT TitleBarHitTest(zov::uikit::POINT pt);

 protected:
  std::string GetSkinFolder() override { return {}; }
  zov::uikit::LRESULT HandleMessage(zov::uikit::UINT msg, zov::uikit::WPARAM wparam,
                                    zov::uikit::LPARAM lparam) override;
  zov::uikit::LRESULT OnNcHitTest(zov::uikit::UINT msg, zov::uikit::WPARAM wparam, zov::uikit::LPARAM lparam,
                                  bool& handled) override;
  // Enter and Escape pressed on the dialog's own window; true when taken.
  virtual bool OnDialogKey(zov::uikit::UINT virtual_key) = 0;
  // "btn.ok" closes confirmed, "btn.cancel" and "closebtn" cancelled; false for other names.
  bool CloseByButton(const std::string& name);
  // The shared dialog recolouring, plus the dialog's own title label.
  void ApplyDialogColors(const char* title_name);
  // Sets the control's text when the layout has it.
  void SetControlText(const char* name, const std::string& text);
};

}  // namespace quorvel::mainframe
