#include "zov/browser/wx_web_view.h"

#include "zov/browser/editor_scripts.h"

#include <spdlog/spdlog.h>
#include <wx/webview.h>
#include <wx/wx.h>

namespace zov::browser {
namespace {

KeyEvent ToKeyEvent(const wxKeyEvent& event) {
  KeyEvent key;
  const int code = event.GetKeyCode();
  if (code == WXK_F5) key.key_code = kKeyF5;
  else if (code == WXK_F6) key.key_code = kKeyF6;
  else key.key_code = code;
  key.ctrl = event.ControlDown();
  key.shift = event.ShiftDown();
  key.alt = event.AltDown();
  return key;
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
    view_->RunScript(wxString::FromUTF8(script));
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
    if (load_end_handler_) load_end_handler_(std::string(event.GetURL().utf8_str()));
  }

  void OnScriptMessage(wxWebViewEvent& event) {
    // The handler exists on every page of this view; only our own pages may use it.
    if (!IsLocalPageUrl(CurrentUrl(), options_.local_root)) {
      spdlog::warn("browser: bridge call from a foreign page ignored");
      return;
    }
    const auto result = DecodeBridgePost(std::string(event.GetString().utf8_str()));
    if (result.message && bridge_handler_) bridge_handler_(*result.message);
  }

  void OnCharHook(wxKeyEvent& event) {
    if (key_handler_ && key_handler_(ToKeyEvent(event))) return;  // taken: the page never sees it
    event.Skip();
  }

  WxWebViewOptions options_;
  wxWebView* view_ = nullptr;
};

}  // namespace

std::unique_ptr<IWebView> CreateWxWebView(wxWindow* parent, WxWebViewOptions options) {
  return std::make_unique<WxWebView>(parent, std::move(options));
}

}  // namespace zov::browser
