#include "zov/browser/wx_web_view.h"

#include <glib-object.h>
#include <spdlog/spdlog.h>
#include <wx/webview.h>
#include <wx/wx.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

// One web process for all our views. WebKit gives every view made on its own
// a web process of its own (about 240 MB each); a view made as related to a
// living view shares that view's process. wx makes the WebKit view itself, so
// the related view goes in through the class's constructor while one of ours
// is being made.
GObject* g_related_view = nullptr;  // set only while one of our views is made
using Constructor = GObject* (*)(GType, guint, GObjectConstructParam*);
Constructor g_webkit_constructor = nullptr;
std::vector<GObject*> g_live_views;  // WebKit views of our living panes

GObject* ConstructRelatedToLiveView(GType type, guint count, GObjectConstructParam* params) {
  if (g_related_view != nullptr) {
    bool related = false;
    for (guint k = 0; k < count; ++k) {
      if (std::strcmp(g_param_spec_get_name(params[k].pspec), "related-view") == 0 &&
          g_value_get_object(params[k].value) == nullptr) {
        g_value_set_object(params[k].value, g_related_view);
        related = true;
      }
    }
    // The related view's context is the one used; naming another is refused.
    for (guint k = 0; related && k < count; ++k) {
      if (std::strcmp(g_param_spec_get_name(params[k].pspec), "web-context") == 0)
        g_value_set_object(params[k].value, nullptr);
    }
  }
  return g_webkit_constructor(type, count, params);
}

// Once the WebKit view class exists (after the first view), later views of
// that class are made related to `native`'s.
void ShareProcessFrom(GObject* native) {
  if (g_webkit_constructor != nullptr || native == nullptr) return;
  auto* view_class = G_OBJECT_CLASS(g_type_class_peek(G_OBJECT_TYPE(native)));
  if (view_class == nullptr || g_object_class_find_property(view_class, "related-view") == nullptr) return;
  g_webkit_constructor = view_class->constructor;
  view_class->constructor = ConstructRelatedToLiveView;
}

class WxWebView final : public IWebView {
 public:
  WxWebView(wxWindow* parent, WxWebViewOptions options) : options_(std::move(options)) {
    // Our pages (the code editor, the agent) need no GPU layers; composited,
    // the one web process held some 330 MB more of buffers. Read when the
    // web process starts, so before the first view; a user's own setting stays.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    g_related_view = g_live_views.empty() ? nullptr : g_live_views.front();
    view_ = wxWebView::New(parent, wxID_ANY, "about:blank");
    g_related_view = nullptr;
    if (view_ == nullptr) {
      spdlog::error("browser: the web view could not be created");
      return;
    }
    native_ = static_cast<GObject*>(view_->GetNativeBackend());
    if (native_ != nullptr && G_IS_OBJECT(native_)) {
      ShareProcessFrom(native_);
      g_live_views.push_back(native_);
    } else {
      native_ = nullptr;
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
    if (native_ != nullptr)
      g_live_views.erase(std::remove(g_live_views.begin(), g_live_views.end(), native_), g_live_views.end());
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
  GObject* native_ = nullptr;  // the WebKit view inside view_
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<IWebView> CreateWxWebView(wxWindow* parent, WxWebViewOptions options) {
  return std::make_unique<WxWebView>(parent, std::move(options));
}

}  // namespace zov::browser
