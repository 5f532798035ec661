#pragma once
// The typing and caret keys that the one-line and the multi-line edit handle
// alike, applied to their text model; each box then repaints or reports.

#include <cstddef>
#include <cstdint>

#include "zov/uikit/text_edit_model.h"

namespace zov::uikit {

enum class EditKeyResult {
  kNotHandled,   // not an editing key: the box passes it on
  kHandled,      // consumed without effect (read-only, nothing to delete)
  kCaretMoved,   // repaint
  kTextChanged,  // repaint and send "textchanged"
};

// Inserts a typed character; control characters, which arrive as key-downs,
// are refused. True when the text changed.
bool TypeCharacter(TextEditModel& model, uint32_t ch, size_t max_chars);

// Backspace, Delete, Left, Right, Home, End and Ctrl+A. In a multi-line box
// Home and End go to the ends of the caret's line, or of the text with Ctrl.
EditKeyResult ApplyEditKey(TextEditModel& model, uint32_t key, bool shift, bool ctrl, bool read_only,
                           bool multi_line);

}  // namespace zov::uikit
