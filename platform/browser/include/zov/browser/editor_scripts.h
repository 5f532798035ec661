#pragma once
// Scripts the code-editor pane runs in its page, and the editor shortcuts.

#include <string>
#include <string_view>

namespace zov::browser {

// "var code = \"<b64>\";setVal(code);" over the code's UTF-8 bytes.
std::string BuildSetTextScript(std::string_view code);
// Theme index outside 0..2 is sent as 0.
std::string BuildSkinStyleScript(int theme_index);
std::string BuildSaveCodeScript(int strategy_id);
extern const char kFetchCodeScript[];
// "file:///index.html?skin={}" under the pages folder.
std::string EditorPageUrl(std::string_view pages_folder, int theme_index);

constexpr int kKeyF5 = 0x74;
constexpr int kKeyF6 = 0x75;

enum class EditorShortcut { kNone, kSave, kStartLive, kStopLive };

// Which shortcut a key-down in the named editor pane means.
EditorShortcut ClassifyEditorKey(std::string_view control_name, int key_code, bool ctrl, bool shift,
                                 bool alt);

}  // namespace zov::browser
