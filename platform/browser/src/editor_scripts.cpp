/*
 * Builds the script texts and the page address the host hands to the editor's view, and maps key
 * presses in the editor panes to shortcuts.
 */
#include "zov/browser/editor_scripts.h"

#include <cctype>

#include "zov/os/base64.h"

namespace zov::browser {
// Does nothing while the page lacks either function; otherwise the code comes back as a
// getcode_reply message.
const char kFetchCodeScript[] =
    "if (typeof getVal === 'function' && typeof jsSendCodeToHost === 'function') { "
    "jsSendCodeToHost(getVal()); }";

// Base64 has no quotes, backslashes or line breaks, so any code fits inside the literal.
std::string BuildSetTextScript(std::string_view code) {
  return "var code = \"" + zov::os::EncodeBase64(code) + "\";setVal(code);";
}

std::string BuildSkinStyleScript(int theme_index) {
  if (theme_index < 0 || theme_index > 2) theme_index = 0;
  return "if (typeof setSkinStyle==='function') setSkinStyle(" + std::to_string(theme_index) + ");";
}

std::string BuildSaveCodeScript(int strategy_id) {
  return "saveCode(" + std::to_string(strategy_id) + ");";
}

std::string EditorPageUrl(std::string_view pages_folder, int theme_index) {
  std::string folder(pages_folder);
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return "file://" + folder + "/index.html?skin=" + std::to_string(theme_index);
}

EditorShortcut ClassifyEditorKey(std::string_view control_name, int key_code, bool ctrl, bool shift,
                                 bool alt) {
  const bool live = control_name == "pyeditor.livetrading";
  if (!live && control_name != "pyeditor.backtest") return EditorShortcut::kNone;
  // Works in both panes and for either letter case, but Ctrl+Shift+S is no shortcut. F5 and F6
  // count only in the live pane.
  if (std::toupper(key_code) == 'S' && ctrl && !shift && !alt) return EditorShortcut::kSave;
  if (live && !ctrl && !shift && !alt) {
    if (key_code == kKeyF5) return EditorShortcut::kStartLive;
    if (key_code == kKeyF6) return EditorShortcut::kStopLive;
  }
  return EditorShortcut::kNone;
}

}  // namespace zov::browser
