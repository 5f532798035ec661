#pragma once
// The wxWebView (WebKitGTK) backend. Kept out of the core target so that
// code without a display links no GUI toolkit.

#include <memory>
#include <string>
#include <vector>

#include "zov/browser/web_view.h"

class wxWindow;

namespace zov::browser {

struct WxWebViewOptions {
  std::string local_root;  // absolute folder of our own pages; only they get the bridge
  // URL prefixes that may be shown besides our own pages (none by default:
  // navigation elsewhere is refused). They never get the bridge.
  std::vector<std::string> allowed_url_prefixes;
};

std::unique_ptr<IWebView> CreateWxWebView(wxWindow* parent, WxWebViewOptions options);

}  // namespace zov::browser
