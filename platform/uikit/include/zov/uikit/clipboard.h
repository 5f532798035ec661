#pragma once
// The system text clipboard behind an interface: the wx host installs one
// over wxClipboard; without a host (tests) a process-wide memory clipboard
// answers.

#include <string>
#include <string_view>

namespace zov::uikit {

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // UTF-8. False when the clipboard could not be written; an empty text is
  // refused.
  virtual bool SetText(std::string_view text) = 0;
  // Empty when the clipboard holds no text.
  virtual std::string GetText() = 0;
};

// The installed clipboard, else the memory one. UI thread only.
IClipboard& Clipboard();
// Installs a clipboard (nullptr restores the memory one); the caller keeps
// it alive while installed.
void SetClipboard(IClipboard* clipboard);

}  // namespace zov::uikit
