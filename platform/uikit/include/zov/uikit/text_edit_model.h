#pragma once
// Editing of a UTF-8 text by code points: caret, selection, insert, delete,
// word-free movement. Shared by the one-line and the multi-line edit.

#include <cstddef>
#include <string>
#include <string_view>

namespace zov::uikit {

class TextEditModel {
 public:
  const std::string& text() const { return text_; }
  void SetText(std::string_view text);
  size_t Length() const { return length_; }  // in code points
  size_t caret() const { return caret_; }    // code point index
  size_t anchor() const { return anchor_; }  // selection start; == caret when none
  bool HasSelection() const { return anchor_ != caret_; }
  std::string SelectedText() const;

  void MoveCaret(size_t pos, bool extend_selection);
  void SelectAll();
  // Replaces the selection (or inserts at the caret); respects max_chars (0 = no limit).
  bool Insert(std::string_view utf8, size_t max_chars = 0);
  bool Backspace();
  bool Delete();
  // Byte offset of a code point index.
  size_t ByteOffset(size_t index) const;
  // Index of the line start/end around the caret (for multi-line Home/End).
  size_t LineStart(size_t index) const;
  size_t LineEnd(size_t index) const;

 private:
  bool EraseRange(size_t from, size_t to);
  std::string text_;
  size_t length_ = 0;
  size_t caret_ = 0;
  size_t anchor_ = 0;
};

// Count of code points in a UTF-8 text.
size_t Utf8Length(std::string_view text);
// UTF-8 bytes of one code point.
std::string EncodeUtf8(uint32_t code_point);

}  // namespace zov::uikit
