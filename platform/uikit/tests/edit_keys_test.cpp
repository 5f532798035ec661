// The editing keys both edit boxes share, on the text model alone.

#include "controls/edit_keys.h"

#include <gtest/gtest.h>

#include "zov/uikit/win_messages.h"

namespace zov::uikit {
namespace {

// Applies single keys to a bare TextEditModel, without a window, and checks the text, the caret,
// the anchor and the returned result. Positions count code points, not bytes: backspace at 3 in
// "ab中c" removes the whole character and leaves the caret at 2. The result tells the calling edit
// box whether the text changed, the caret was moved, the key was used up without effect, or the
// key is left for the box to deal with.
TEST(EditKeysTest, KeysEditAndMoveTheCaretByCodePoints) {
  struct Row {
    const char* name;
    const char* text;
    size_t caret;
    uint32_t key;
    bool shift;
    bool ctrl;
    bool read_only;
    bool multi_line;
    EditKeyResult expected;
    const char* expected_text;
    size_t expected_caret;
    size_t expected_anchor;
  };
  // Left at position 0 still reports kCaretMoved, so that result does not prove the position
  // changed. Home depends on the mode: from 4 in "ab\ncd" it goes to 0 in a one-line box but to 3,
  // just after the line break, in a multi-line one.
  const Row rows[] = {
      {"backspace", "ab中c", 3, VK_BACK, false, false, false, false, EditKeyResult::kTextChanged, "abc", 2,
       2},
      {"backspace at start", "abc", 0, VK_BACK, false, false, false, false, EditKeyResult::kHandled, "abc", 0,
       0},
      {"delete read-only", "abc", 1, VK_DELETE, false, false, true, false, EditKeyResult::kHandled, "abc", 1,
       1},
      {"delete", "abc", 1, VK_DELETE, false, false, false, false, EditKeyResult::kTextChanged, "ac", 1, 1},
      {"left stops at 0", "abc", 0, VK_LEFT, false, false, false, false, EditKeyResult::kCaretMoved, "abc", 0,
       0},
      {"shift right selects", "abc", 1, VK_RIGHT, true, false, true, false, EditKeyResult::kCaretMoved, "abc",
       2, 1},
      {"home one line", "ab\ncd", 4, VK_HOME, false, false, false, false, EditKeyResult::kCaretMoved,
       "ab\ncd", 0, 0},
      {"home multi-line", "ab\ncd", 4, VK_HOME, false, false, false, true, EditKeyResult::kCaretMoved,
       "ab\ncd", 3, 3},
      {"ctrl home multi-line", "ab\ncd", 4, VK_HOME, false, true, false, true, EditKeyResult::kCaretMoved,
       "ab\ncd", 0, 0},
      {"end multi-line", "ab\ncd", 1, VK_END, false, false, false, true, EditKeyResult::kCaretMoved, "ab\ncd",
       2, 2},
      {"ctrl end multi-line", "ab\ncd", 1, VK_END, false, true, false, true, EditKeyResult::kCaretMoved,
       "ab\ncd", 5, 5},
      {"ctrl a selects all", "abc", 1, 'A', false, true, true, false, EditKeyResult::kCaretMoved, "abc", 3,
       0},
      {"a alone is not a key", "abc", 1, 'A', false, false, false, false, EditKeyResult::kNotHandled, "abc",
       1, 1},
      {"return is the box's own", "abc", 1, VK_RETURN, false, false, false, true, EditKeyResult::kNotHandled,
       "abc", 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TextEditModel model;
    model.SetText(row.text);
    // Passing false brings the anchor along, so each row starts without a selection. Caret and
    // anchor differ afterwards only if the key selected: shift and right from 1 gives caret 2,
    // anchor 1.
    model.MoveCaret(row.caret, false);
    EXPECT_EQ(ApplyEditKey(model, row.key, row.shift, row.ctrl, row.read_only, row.multi_line), row.expected);
    EXPECT_EQ(model.text(), row.expected_text);
    EXPECT_EQ(model.caret(), row.expected_caret);
    EXPECT_EQ(model.anchor(), row.expected_anchor);
  }
}

TEST(EditKeysTest, TypedControlCharactersAreRefused) {
  TextEditModel model;
  EXPECT_FALSE(TypeCharacter(model, 0x08, 0));
  EXPECT_FALSE(TypeCharacter(model, 0x7F, 0));
  EXPECT_TRUE(TypeCharacter(model, 0x4E2D, 0));
  // The last argument is the length limit, and 0 above means none. With a limit of 1 and one
  // character already in the text, the x is refused.
  EXPECT_FALSE(TypeCharacter(model, 'x', 1));  // at the limit
  EXPECT_EQ(model.text(), "中");
}

}  // namespace
}  // namespace zov::uikit
