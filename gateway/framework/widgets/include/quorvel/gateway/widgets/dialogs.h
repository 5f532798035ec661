#pragma once
// Small dark modal dialogs in place of system message boxes: a yes/no
// question with an orange "!" and a notice with a blue "i".

#include <wx/dialog.h>

namespace quorvel::gateway {

class GatewayConfirmDialog : public wxDialog {
 public:
  GatewayConfirmDialog(wxWindow* parent, const wxString& title, const wxString& message);
  // True only for "是(&Y)"; Escape and closing the window count as no.
  static bool Ask(wxWindow* parent, const wxString& title, const wxString& message);
  // The name the gateway windows also use.
  static bool AskYesNo(wxWindow* parent, const wxString& title, const wxString& message) {
    return Ask(parent, title, message);
  }
};

class GatewayMessageDialog : public wxDialog {
 public:
  // Returns when the dialog is closed (OK, Enter, Escape or the title bar).
  static void ShowModalMessage(wxWindow* parent, const wxString& title, const wxString& message);

 private:
  GatewayMessageDialog(wxWindow* parent, const wxString& title, const wxString& message);
  // The widget preview shows the dialog without a modal loop.
  friend wxDialog* CreateMessageDialogPreview(wxWindow* parent, const wxString& title,
                                              const wxString& message);
};

wxDialog* CreateMessageDialogPreview(wxWindow* parent, const wxString& title, const wxString& message);

}  // namespace quorvel::gateway
