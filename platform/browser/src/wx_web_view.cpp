#include "zov/browser/wx_web_view.h"

#include <spdlog/spdlog.h>
#include <wx/webview.h>
#include <wx/wx.h>

#include <functional>
#include <memory>
#include <vector>

#include "zov/browser/editor_scripts.h"

namespace zov::browser {
namespace {

KeyEvent ToKeyEvent(const wxKeyEvent& event) {
  KeyEvent key;
  const int code = event.GetKeyCode();
  if (code == WXK_F5)
    key.key_code = kKeyF5;
  else if (code == WXK_F6)
    key.key_code = kKeyF6;
  else
    key.key_code = code;
  key.ctrl = event.ControlDown();
  key.shift = event.ShiftDown();
  key.alt = event.AltDown();
  return key;
}

// Depth of synchronous script runs in progress on the UI thread. wx runs a
// script in a nested event loop, so page events of any view can arrive inside
// it; handlers that run scripts themselves would nest further loops (and did
// hang the window's creation), so such events wait until the run returns.
int g_script_depth = 0;
std::vector<std::function<void()>> g_deferred;  // page events held during a run

// Delivers what waited, in arrival order, once no run is in progress; a
// handler's own runs hold what arrives meanwhile for the next round.
void FlushDeferred() {
  static bool flushing = false;
  if (flushing) return;  // the outer flush picks up what its handlers add
  flushing = true;
  while (g_script_depth == 0 && !g_deferred.empty()) {
    std::vector<std::function<void()>> ready;
    ready.swap(g_deferred);
    for (auto& handle : ready) handle();
  }
  flushing = false;
}

class WxWebView final : public IWebView {
 public:
  WxWebView(wxWindow* parent, WxWebViewOptions options) : options_(std::move(options)) {
    view_ = wxWebView::New(parent, wxID_ANY, "about:blank");
    if (view_ == nullptr) {
      spdlog::error("browser: the web view could not be created");
      return;
    }
    view_->AddScriptMessageHandler(kBridgeHandlerName);
    view_->AddUserScript(BridgeUserScript(), wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    view_->Bind(wxEVT_WEBVIEW_NAVIGATING, &WxWebView::OnNavigating, this);
    view_->Bind(wxEVT_WEBVIEW_NEWWINDOW, [](wxWebViewEvent& event) { event.Veto(); });
    view_->Bind(wxEVT_WEBVIEW_LOADED, &WxWebView::OnLoaded, this);
    view_->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &WxWebView::OnScriptMessage, this);
    view_->Bind(wxEVT_CHAR_HOOK, &WxWebView::OnCharHook, this);
  }

  ~WxWebView() override {
    *alive_ = false;
    if (view_ != nullptr) {
      view_->Unbind(wxEVT_WEBVIEW_NAVIGATING, &WxWebView::OnNavigating, this);
      view_->Unbind(wxEVT_WEBVIEW_LOADED, &WxWebView::OnLoaded, this);
      view_->Unbind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, &WxWebView::OnScriptMessage, this);
      view_->Unbind(wxEVT_CHAR_HOOK, &WxWebView::OnCharHook, this);
      view_->Destroy();
    }
  }

  void LoadUrl(const std::string& url) override {
    if (view_ != nullptr) view_->LoadURL(wxString::FromUTF8(url));
  }
  std::string CurrentUrl() const override {
    return view_ != nullptr ? std::string(view_->GetCurrentURL().utf8_str()) : std::string();
  }
  void RunScript(const std::string& script) override {
    if (view_ == nullptr || view_->GetCurrentURL().empty()) return;
    // wx 3.2's asynchronous run hands its result event to a dangling handler
    // under WebKitGTK and crashes; the synchronous run waits in a nested loop.
    ++g_script_depth;
    view_->RunScript(wxString::FromUTF8(script));
    if (--g_script_depth == 0) FlushDeferred();
  }
  void Show(bool visible) override {
    if (view_ != nullptr) view_->Show(visible);
  }
  void Move(int left, int top, int width, int height) override {
    if (view_ != nullptr) view_->SetSize(left, top, std::max(width, 0), std::max(height, 0));
  }

 private:
  bool MayShow(const std::string& url) const {
    if (url == "about:blank" || IsLocalPageUrl(url, options_.local_root)) return true;
    for (const auto& prefix : options_.allowed_url_prefixes) {
      if (url.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  void OnNavigating(wxWebViewEvent& event) {
    const std::string url(event.GetURL().utf8_str());
    if (!MayShow(url)) {
      spdlog::warn("browser: navigation refused: {}", url);
      event.Veto();
    }
  }

  void OnLoaded(wxWebViewEvent& event) {
    std::string url(event.GetURL().utf8_str());
    Deliver([this, url] {
      if (load_end_handler_) load_end_handler_(url);
    });
  }

  // Runs `handle` now, or after the script run in progress returns.
  void Deliver(std::function<void()> handle) {
    if (g_script_depth == 0 && g_deferred.empty()) {
      handle();
      return;
    }
    g_deferred.push_back([alive = alive_, handle = std::move(handle)] {
      if (*alive) handle();
    });
  }

  void OnScriptMessage(wxWebViewEvent& event) {
    // The handler exists on every page of this view; only our own pages may use it.
    if (!IsLocalPageUrl(CurrentUrl(), options_.local_root)) {
      spdlog::warn("browser: bridge call from a foreign page ignored");
      return;
    }
    const auto result = DecodeBridgePost(std::string(event.GetString().utf8_str()));
    if (!result.message) return;
    Deliver([this, message = *result.message] {
      if (bridge_handler_) bridge_handler_(message);
    });
  }

  void OnCharHook(wxKeyEvent& event) {
    if (key_handler_ && key_handler_(ToKeyEvent(event))) return;  // taken: the page never sees it
    event.Skip();
  }

  WxWebViewOptions options_;
  wxWebView* view_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<IWebView> CreateWxWebView(wxWindow* parent, WxWebViewOptions options) {
  return std::make_unique<WxWebView>(parent, std::move(options));
}

}  // namespace zov::browser
