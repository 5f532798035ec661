#pragma once
// Paints the main window's chrome (title bar, caption buttons, top menu,
// toolbar, status bar, index labels) with the current palette, and runs a
// skin change: palette, colour convention, the stored choice, restyling.

#include <functional>
#include <string>

namespace zov::uikit {
class CPaintManagerUI;
}

namespace quorvel::mainframe {

class StatusIndicators;

struct ChromeStylerHooks {
  std::function<std::string(int key)> read_setting;  // empty: every key empty
  std::function<void(int key, const std::string&, const std::string&)>
      write_setting;  // empty: nothing stored
  // The pages, lists, charts and panes restyle themselves after the chrome.
  std::function<void(int skin)> restyle_pages;
};

class ChromeStyler {
 public:
  ChromeStyler(zov::uikit::CPaintManagerUI& manager, StatusIndicators* indicators,
               ChromeStylerHooks hooks = {});

  // Applies the palette to the chrome and refreshes the indicators.
  void StyleChrome();
  // 0 black, 1 blue, 2 white (anything else black): fills the palette,
  // swaps rise and fall when key 38 is 1, stores key 9, restyles, repaints.
  void ApplySkin(int skin);

 private:
  zov::uikit::CPaintManagerUI& manager_;
  StatusIndicators* indicators_;
  ChromeStylerHooks hooks_;
};

}  // namespace quorvel::mainframe
