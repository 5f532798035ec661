/*
 * Puts the gateway's message, confirm and file dialogs behind one replaceable object, so a window
 * can ask for a dialog without knowing what shows it. Callers fetch the object with
 * CurrentDialogs, which creates the default on first use, and SetDialogs swaps in another. Both
 * work on one shared pointer under a mutex; the dialogs themselves are shown outside that lock.
 */
#include "quorvel/gateway/mt5/mt5_dialogs.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <mutex>

#include "quorvel/gateway/widgets/dialogs.h"
#include "quorvel/gateway/widgets/wx_text.h"

namespace quorvel::gateway::mt5 {
namespace {

// Guards the pointer g_dialogs, not the calls made on the object behind it.
std::mutex g_mutex;
std::shared_ptr<Mt5Dialogs> g_dialogs;

// Cancelling gives an empty string, so callers must read empty as no choice. A chosen path comes
// back as UTF-8.
std::string AskFile(wxWindow* parent, const std::string& message, const std::string& default_file,
                    const std::string& wildcard, long style) {
  wxFileDialog dialog(parent, U(message), wxEmptyString, U(default_file), U(wildcard), style);
  if (dialog.ShowModal() != wxID_OK) return {};
  return dialog.GetPath().utf8_string();
}

}  // namespace

void Mt5Dialogs::Message(wxWindow* parent, const std::string& title, const std::string& text) {
  GatewayMessageDialog::ShowModalMessage(parent, U(title), U(text));
}

bool Mt5Dialogs::Confirm(wxWindow* parent, const std::string& title, const std::string& text) {
  return GatewayConfirmDialog::Ask(parent, U(title), U(text));
}

void Mt5Dialogs::Info(wxWindow* parent, const std::string& title, const std::string& text) {
  wxMessageBox(U(text), U(title), wxOK | wxICON_INFORMATION, parent);
}

void Mt5Dialogs::Error(wxWindow* parent, const std::string& title, const std::string& text) {
  wxMessageBox(U(text), U(title), wxOK | wxICON_ERROR, parent);
}

std::string Mt5Dialogs::SaveFile(wxWindow* parent, const std::string& message,
                                 const std::string& default_file, const std::string& wildcard) {
  return AskFile(parent, message, default_file, wildcard, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
}

std::string Mt5Dialogs::OpenFile(wxWindow* parent, const std::string& message,
                                 const std::string& default_file, const std::string& wildcard) {
  return AskFile(parent, message, default_file, wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
}

int Mt5Dialogs::ShowModal(wxDialog* dialog) {
  return dialog->ShowModal();
}

// The reference outlives the lock: it holds until SetDialogs replaces the object, or longer if
// someone else shares it.
Mt5Dialogs& CurrentDialogs() {
  std::lock_guard lock(g_mutex);
  if (!g_dialogs) g_dialogs = std::make_shared<Mt5Dialogs>();
  return *g_dialogs;
}

// Null drops the current object, and the next CurrentDialogs then makes a default one.
void SetDialogs(std::shared_ptr<Mt5Dialogs> dialogs) {
  std::lock_guard lock(g_mutex);
  g_dialogs = std::move(dialogs);
}

}  // namespace quorvel::gateway::mt5
