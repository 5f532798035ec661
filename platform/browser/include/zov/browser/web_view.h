#pragma once
// A browser pane as the terminal sees it: load a page, run scripts in it,
// receive the page's bridge calls. Backends: wxWebView (WebKitGTK) and a
// headless fake for tests.

#include <functional>
#include <string>

#include "zov/browser/bridge.h"

namespace zov::browser {

struct KeyEvent {
  int key_code = 0;  // upper-case letter or one of the kKey* codes
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

class IWebView {
 public:
  using BridgeHandler = std::function<void(const BridgeMessage&)>;
  using LoadEndHandler = std::function<void(const std::string& url)>;
  // Returns true when the key was taken and must not reach the page.
  using KeyHandler = std::function<bool(const KeyEvent&)>;

  virtual ~IWebView() = default;

  virtual void LoadUrl(const std::string& url) = 0;
  virtual std::string CurrentUrl() const = 0;
  // Runs a script in the main frame; nothing happens before a page exists.
  virtual void RunScript(const std::string& script) = 0;
  virtual void Show(bool visible) = 0;
  virtual void Move(int left, int top, int width, int height) = 0;

  void SetBridgeHandler(BridgeHandler handler) { bridge_handler_ = std::move(handler); }
  void SetLoadEndHandler(LoadEndHandler handler) { load_end_handler_ = std::move(handler); }
  void SetKeyHandler(KeyHandler handler) { key_handler_ = std::move(handler); }

 protected:
  BridgeHandler bridge_handler_;
  LoadEndHandler load_end_handler_;
  KeyHandler key_handler_;
};

}  // namespace zov::browser
