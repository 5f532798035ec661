/*
 * Gives callers a single clipboard to use: the installed implementation if one is set, otherwise
 * an in-memory fallback that rejects empty text and keeps what it held.
 */
#include "zov/uikit/clipboard.h"

namespace zov::uikit {

namespace {

class MemoryClipboard final : public IClipboard {
 public:
  bool SetText(std::string_view text) override {
    if (text.empty()) return false;
    text_ = text;
    return true;
  }
  std::string GetText() override { return text_; }

 private:
  std::string text_;
};

MemoryClipboard& Memory() {
  static MemoryClipboard clipboard;
  return clipboard;
}

IClipboard* g_installed = nullptr;

}  // namespace

IClipboard& Clipboard() {
  return g_installed != nullptr ? *g_installed : Memory();
}

void SetClipboard(IClipboard* clipboard) {
  // Only the pointer is kept, so the object must outlive its use here; null brings the in-memory
  // fallback back.
  g_installed = clipboard;
}

}  // namespace zov::uikit
