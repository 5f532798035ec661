#pragma once
// Message boxes of the QMT window and its dialogs. Tests replace the shower
// to read a notice without a modal loop.

#include <wx/string.h>
#include <wx/window.h>

#include <functional>

namespace quorvel::gateway::qmt {

enum class NoticeKind { kInfo, kWarning, kError };
using NoticeShower =
    std::function<void(wxWindow* parent, const wxString& title, const wxString& text, NoticeKind)>;

void ShowNotice(wxWindow* parent, const wxString& title, const wxString& text, NoticeKind kind);
// Empty: the real dialogs again.
void SetNoticeShower(NoticeShower shower);

}  // namespace quorvel::gateway::qmt
