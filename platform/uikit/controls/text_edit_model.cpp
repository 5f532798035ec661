#include "zov/uikit/text_edit_model.h"

#include <algorithm>

namespace zov::uikit {

size_t Utf8Length(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string EncodeUtf8(uint32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    if (cp >= 0xD800 && cp <= 0xDFFF) return out;  // lone surrogates are not text
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

void TextEditModel::SetText(std::string_view text) {
  text_ = text;
  length_ = Utf8Length(text_);
  caret_ = anchor_ = length_;
}

size_t TextEditModel::ByteOffset(size_t index) const {
  size_t n = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
      if (n == index) return i;
      ++n;
    }
  }
  return text_.size();
}

std::string TextEditModel::SelectedText() const {
  size_t a = std::min(anchor_, caret_);
  size_t b = std::max(anchor_, caret_);
  size_t from = ByteOffset(a);
  return text_.substr(from, ByteOffset(b) - from);
}

void TextEditModel::MoveCaret(size_t pos, bool extend_selection) {
  caret_ = std::min(pos, length_);
  if (!extend_selection) anchor_ = caret_;
}

void TextEditModel::SelectAll() {
  anchor_ = 0;
  caret_ = length_;
}

bool TextEditModel::EraseRange(size_t from, size_t to) {
  if (from >= to) return false;
  size_t b0 = ByteOffset(from);
  size_t b1 = ByteOffset(to);
  text_.erase(b0, b1 - b0);
  length_ -= to - from;
  caret_ = anchor_ = from;
  return true;
}

bool TextEditModel::Insert(std::string_view utf8, size_t max_chars) {
  bool changed = false;
  if (HasSelection()) changed = EraseRange(std::min(anchor_, caret_), std::max(anchor_, caret_));
  size_t add = Utf8Length(utf8);
  if (max_chars > 0 && length_ + add > max_chars) {
    if (length_ >= max_chars) return changed;
    // Keep the first code points that still fit.
    size_t keep = max_chars - length_;
    size_t bytes = 0;
    size_t n = 0;
    while (bytes < utf8.size()) {
      if ((static_cast<unsigned char>(utf8[bytes]) & 0xC0) != 0x80) {
        if (n == keep) break;
        ++n;
      }
      ++bytes;
    }
    utf8 = utf8.substr(0, bytes);
    add = keep;
  }
  if (add == 0) return changed;
  text_.insert(ByteOffset(caret_), utf8);
  length_ += add;
  caret_ += add;
  anchor_ = caret_;
  return true;
}

bool TextEditModel::Backspace() {
  if (HasSelection()) return EraseRange(std::min(anchor_, caret_), std::max(anchor_, caret_));
  if (caret_ == 0) return false;
  return EraseRange(caret_ - 1, caret_);
}

bool TextEditModel::Delete() {
  if (HasSelection()) return EraseRange(std::min(anchor_, caret_), std::max(anchor_, caret_));
  if (caret_ >= length_) return false;
  return EraseRange(caret_, caret_ + 1);
}

size_t TextEditModel::LineStart(size_t index) const {
  size_t b = ByteOffset(index);
  size_t nl = b == 0 ? std::string::npos : text_.rfind('\n', b - 1);
  return nl == std::string::npos ? 0 : Utf8Length(std::string_view(text_).substr(0, nl + 1));
}

size_t TextEditModel::LineEnd(size_t index) const {
  size_t b = ByteOffset(index);
  size_t nl = text_.find('\n', b);
  return nl == std::string::npos ? length_ : Utf8Length(std::string_view(text_).substr(0, nl));
}

}  // namespace zov::uikit
