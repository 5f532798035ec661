/*
 * Turns typed characters and editing keys into calls on the text model and tells the caller by its
 * result what happened; it knows no control and paints nothing.
 */
#include "controls/edit_keys.h"

#include "zov/uikit/win_messages.h"

namespace zov::uikit {

bool TypeCharacter(TextEditModel& model, uint32_t ch, size_t max_chars) {
  // Line breaks are refused too, so a box that wants them must insert them itself.
  if (ch < 0x20 || ch == 0x7F) return false;
  return model.Insert(EncodeUtf8(ch), max_chars);
}

EditKeyResult ApplyEditKey(TextEditModel& model, uint32_t key, bool shift, bool ctrl, bool read_only,
                           bool multi_line) {
  // An edit that did nothing still counts as handled, so the key goes no further.
  auto changed = [](bool did) { return did ? EditKeyResult::kTextChanged : EditKeyResult::kHandled; };
  switch (key) {
    case VK_BACK:
      return changed(!read_only && model.Backspace());
    case VK_DELETE:
      return changed(!read_only && model.Delete());
    case VK_LEFT:
      // The position is unsigned: subtracting at 0 would wrap to a huge number.
      model.MoveCaret(model.caret() > 0 ? model.caret() - 1 : 0, shift);
      return EditKeyResult::kCaretMoved;
    case VK_RIGHT:
      model.MoveCaret(model.caret() + 1, shift);
      return EditKeyResult::kCaretMoved;
    case VK_HOME:
      model.MoveCaret(multi_line && !ctrl ? model.LineStart(model.caret()) : 0, shift);
      return EditKeyResult::kCaretMoved;
    case VK_END:
      model.MoveCaret(multi_line && !ctrl ? model.LineEnd(model.caret()) : model.Length(), shift);
      return EditKeyResult::kCaretMoved;
    default:
      if (ctrl && (key == 'A' || key == 'a')) {
        model.SelectAll();
        return EditKeyResult::kCaretMoved;
      }
      return EditKeyResult::kNotHandled;
  }
}

}  // namespace zov::uikit
