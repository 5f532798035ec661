#pragma once
// Message boxes and file dialogs behind interfaces: the kit draws its own
// message box; hosts install native file dialogs; tests install scripted
// answers. Process-wide, UI thread.

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zov/uikit/ui_types.h"
#include "zov/uikit/win_messages.h"

namespace zov::uikit {

class IMessageBoxService {
 public:
  virtual ~IMessageBoxService() = default;
  // MB_* type bits (buttons, icon, MB_DEFBUTTON2); returns IDOK, IDCANCEL, IDYES or IDNO.
  virtual int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) = 0;
};

struct FileDialogOptions {
  std::string title;
  // (label, patterns separated by ';'), e.g. {"CSV 文件", "*.csv"}.
  std::vector<std::pair<std::string, std::string>> filters;
  std::string initial_folder;
  std::string default_name;
  std::string default_extension;  // added to a saved name without one, e.g. "csv"
};

class IFileDialogService {
 public:
  virtual ~IFileDialogService() = default;
  // The chosen path, or nothing when cancelled.
  virtual std::optional<std::string> OpenFile(HWND owner, const FileDialogOptions& options) = 0;
  virtual std::optional<std::string> SaveFile(HWND owner, const FileDialogOptions& options) = 0;
};

// The installed services; null restores the defaults (the kit's own message
// box; file dialogs that cancel).
void SetMessageBoxService(IMessageBoxService* service);
IMessageBoxService& MessageBoxService();
void SetFileDialogService(IFileDialogService* service);
IFileDialogService& FileDialogService();

int UiMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

// The kit's message box: a modal kit window with an icon, the text and the
// buttons of the type; Enter takes the default button (the second one with
// MB_DEFBUTTON2, so yes/no boxes can default to no), Escape cancels or says no.
class KitMessageBox final : public IMessageBoxService {
 public:
  int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
};

// Answers given in advance, for tests; records what was asked.
class ScriptedDialogs final : public IMessageBoxService, public IFileDialogService {
 public:
  struct MessageBoxCall {
    std::string text;
    std::string caption;
    UINT type;
  };
  void QueueMessageBoxAnswer(int answer) { box_answers_.push_back(answer); }
  void QueueFileAnswer(std::optional<std::string> path) { file_answers_.push_back(std::move(path)); }
  const std::vector<MessageBoxCall>& message_boxes() const { return boxes_; }
  const std::vector<FileDialogOptions>& file_dialogs() const { return files_; }

  // With no answer queued: IDOK for OK boxes, IDNO for yes/no with
  // MB_DEFBUTTON2, IDYES otherwise; file dialogs cancel.
  int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) override;
  std::optional<std::string> OpenFile(HWND owner, const FileDialogOptions& options) override;
  std::optional<std::string> SaveFile(HWND owner, const FileDialogOptions& options) override;

 private:
  std::deque<int> box_answers_;
  std::deque<std::optional<std::string>> file_answers_;
  std::vector<MessageBoxCall> boxes_;
  std::vector<FileDialogOptions> files_;
};

}  // namespace zov::uikit
