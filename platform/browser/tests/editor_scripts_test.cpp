/*
 * Pins the exact script text the host builds for the editor page, and the table that turns a key
 * press in a named control into an editor action. Both are checked as plain values, without a
 * browser or window.
 */
#include <gtest/gtest.h>
#include <zov/browser/editor_scripts.h>
#include <zov/os/base64.h>

namespace zov::browser {
namespace {

TEST(EditorScripts, CodeTravelsAsBase64OfItsUtf8) {
  // Quotes, backslashes and line breaks would end or alter a JavaScript string literal if pasted
  // in raw; the Base64 alphabet has none of them.
  const std::string code = "s = \"a\\\\b\"\n# 中文注释 'q'\r\n";
  const std::string script = BuildSetTextScript(code);
  const std::string prefix = "var code = \"";
  const std::string suffix = "\";setVal(code);";
  // Both ends are asserted first because the slice below relies on their lengths.
  ASSERT_EQ(script.substr(0, prefix.size()), prefix);
  ASSERT_EQ(script.substr(script.size() - suffix.size()), suffix);
  const auto b64 = script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
  EXPECT_EQ(zov::os::DecodeBase64(b64).value_or("<bad>"), code);
}

TEST(EditorScripts, ThemeIndexOutsideRangeIsZero) {
  // The typeof guard makes the script a no-op on a page that lacks setSkinStyle.
  EXPECT_EQ(BuildSkinStyleScript(2), "if (typeof setSkinStyle==='function') setSkinStyle(2);");
  EXPECT_EQ(BuildSkinStyleScript(7), "if (typeof setSkinStyle==='function') setSkinStyle(0);");
  EXPECT_EQ(BuildSkinStyleScript(-1), "if (typeof setSkinStyle==='function') setSkinStyle(0);");
  EXPECT_EQ(BuildSaveCodeScript(42), "saveCode(42);");
}

TEST(EditorShortcuts, OnlyEditorsAndExactModifiers) {
  struct Row {
    const char* name;
    const char* control;
    int key;
    bool ctrl, shift, alt;
    EditorShortcut expected;
  };
  // The control decides as much as the key: Ctrl+S saves in both editors, F5 starts only in live
  // trading. One extra modifier turns a match into kNone.
  const Row rows[] = {
      {"ctrl+s live", "pyeditor.livetrading", 'S', true, false, false, EditorShortcut::kSave},
      {"ctrl+s lower case backtest", "pyeditor.backtest", 's', true, false, false, EditorShortcut::kSave},
      {"ctrl+shift+s passes", "pyeditor.livetrading", 'S', true, true, false, EditorShortcut::kNone},
      {"f5 live", "pyeditor.livetrading", kKeyF5, false, false, false, EditorShortcut::kStartLive},
      {"f6 live", "pyeditor.livetrading", kKeyF6, false, false, false, EditorShortcut::kStopLive},
      {"alt+f5 passes", "pyeditor.livetrading", kKeyF5, false, false, true, EditorShortcut::kNone},
      {"f5 in backtest passes", "pyeditor.backtest", kKeyF5, false, false, false, EditorShortcut::kNone},
      {"other control", "pyeditor.paper", 'S', true, false, false, EditorShortcut::kNone},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClassifyEditorKey(row.control, row.key, row.ctrl, row.shift, row.alt), row.expected);
  }
}

}  // namespace
}  // namespace zov::browser
