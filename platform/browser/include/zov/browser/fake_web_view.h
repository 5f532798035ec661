#pragma once
// Headless stand-in for a browser pane: records what the host asks of the
// page and lets tests play the page's side.

#include <string>
#include <vector>

#include "zov/browser/web_view.h"

namespace zov::browser {

class FakeWebView final : public IWebView {
 public:
  explicit FakeWebView(std::string local_root = "/") : local_root_(std::move(local_root)) {}

  void LoadUrl(const std::string& url) override;
  std::string CurrentUrl() const override { return url_; }
  void RunScript(const std::string& script) override;
  void Show(bool visible) override { visible_ = visible; }
  void Move(int left, int top, int width, int height) override;

  // The page calls one of the bridge functions; returns what the page gets back.
  BridgeCallResult CallBridge(const std::string& function, const std::vector<BridgeArg>& args);
  // A key reaches the pane; returns true when the host took it.
  bool PressKey(const KeyEvent& key);

  const std::vector<std::string>& scripts() const { return scripts_; }
  const std::vector<std::string>& loaded_urls() const { return loaded_urls_; }
  bool visible() const { return visible_; }
  int width() const { return width_; }

 private:
  std::string local_root_;
  std::string url_;
  std::vector<std::string> scripts_;
  std::vector<std::string> loaded_urls_;
  bool visible_ = true;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

}  // namespace zov::browser
