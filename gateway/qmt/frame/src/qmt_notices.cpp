/*
 * Shows a notice through a replaceable function if one is set, and otherwise through the gateway's
 * own dialog for information or a wx message box for warnings and errors.
 */
#include "quorvel/gateway/qmt/qmt_notices.h"

#include <wx/msgdlg.h>

#include "quorvel/gateway/widgets/dialogs.h"

namespace quorvel::gateway::qmt {
namespace {

// Built on first use, so SetNoticeShower() works even during static initialisation; an empty
// shower selects the built-in dialogs.
NoticeShower& Shower() {
  static NoticeShower shower;
  return shower;
}

}  // namespace

void ShowNotice(wxWindow* parent, const wxString& title, const wxString& text, NoticeKind kind) {
  if (Shower()) {
    Shower()(parent, title, text, kind);
    return;
  }
  if (kind == NoticeKind::kInfo) {
    GatewayMessageDialog::ShowModalMessage(parent, title, text);
    return;
  }
  wxMessageBox(text, title, wxOK | (kind == NoticeKind::kWarning ? wxICON_WARNING : wxICON_ERROR), parent);
}

void SetNoticeShower(NoticeShower shower) {
  Shower() = std::move(shower);
}

}  // namespace quorvel::gateway::qmt
