/*
 * Plays a browser pane in memory: loads and scripts are recorded, and the host's handlers run
 * directly inside the call.
 */
#include "zov/browser/fake_web_view.h"

namespace zov::browser {

void FakeWebView::LoadUrl(const std::string& url) {
  url_ = url;
  loaded_urls_.push_back(url);
  // Runs last, so a handler that reads CurrentUrl or runs a script already finds the new page.
  if (load_end_handler_) load_end_handler_(url);
}

void FakeWebView::RunScript(const std::string& script) {
  if (url_.empty()) return;  // no page, nothing runs
  scripts_.push_back(script);
}

void FakeWebView::Move(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

BridgeCallResult FakeWebView::CallBridge(const std::string& function, const std::vector<BridgeArg>& args) {
  // Pages from elsewhere have no bridge functions at all.
  if (!IsLocalPageUrl(url_, local_root_)) return {};
  auto result = DecodeBridgeCall(function, args);
  // The host handles the message before the page gets its return value.
  if (result.message && bridge_handler_) bridge_handler_(*result.message);
  return result;
}

bool FakeWebView::PressKey(const KeyEvent& key) {
  // Without a handler the key counts as not taken.
  return key_handler_ && key_handler_(key);
}

}  // namespace zov::browser
