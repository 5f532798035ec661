#pragma once
// Every dialog the MT5 windows open goes through this interface, so tests
// can answer them without a modal loop. The default shows the gateway's dark
// dialogs and the toolkit's file dialogs.

#include <memory>
#include <string>

class wxDialog;
class wxWindow;

namespace quorvel::gateway::mt5 {

class Mt5Dialogs {
 public:
  virtual ~Mt5Dialogs() = default;
  // Texts UTF-8.
  virtual void Message(wxWindow* parent, const std::string& title, const std::string& text);
  virtual bool Confirm(wxWindow* parent, const std::string& title, const std::string& text);
  // Information and error boxes with one OK button.
  virtual void Info(wxWindow* parent, const std::string& title, const std::string& text);
  virtual void Error(wxWindow* parent, const std::string& title, const std::string& text);
  // The chosen path, empty when cancelled.
  virtual std::string SaveFile(wxWindow* parent, const std::string& message, const std::string& default_file,
                               const std::string& wildcard);
  virtual std::string OpenFile(wxWindow* parent, const std::string& message, const std::string& default_file,
                               const std::string& wildcard);
  // The settings dialog's modal run; its result id.
  virtual int ShowModal(wxDialog* dialog);
};

// The process's dialogs; a null argument restores the default.
Mt5Dialogs& CurrentDialogs();
void SetDialogs(std::shared_ptr<Mt5Dialogs> dialogs);

}  // namespace quorvel::gateway::mt5
