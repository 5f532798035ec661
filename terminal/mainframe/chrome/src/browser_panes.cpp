/*
 * Hosts installed web pages in UI controls and creates their web views late. CBrowserPaneUI makes
 * its view once the pane and all its ancestors are visible, then keeps the view's place and
 * visibility in step with the control. The two derived panes supply the address through PageUrl;
 * the agent pane also wires load and bridge handlers. A page that is not installed becomes
 * about:blank.
 */
#include "mainframe/chrome/browser_panes.h"

#include <spdlog/spdlog.h>
#include <zov/ascii_text.h>

#include <algorithm>
#include <filesystem>

#include "app/shell/cef_control_ui.h"
#include "app/theme_palette.h"
#include "zov/browser/editor_scripts.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::mainframe {

using namespace zov::uikit;

namespace {

// The canonical file address of a page under the pages folder, or nothing.
std::optional<std::string> InstalledPage(const std::string& pages_folder, const char* relative) {
  if (pages_folder.empty()) return std::nullopt;
  std::error_code ec;
  const auto path = std::filesystem::path(pages_folder) / relative;
  // The error_code overloads report a missing or unreadable path as a failure instead of throwing,
  // and the caller then falls back to about:blank.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return "file://" + canonical.string();
}

}  // namespace

std::string ResolveAgentPageUrl(const std::string& pages_folder, int skin) {
  // A skin outside 0 to 2 is treated as 0, so skin 7 loads the page with ?skin=0.
  if (skin < 0 || skin > 2) skin = 0;
  if (auto page = InstalledPage(pages_folder, "ai_agent/index.html"))
    return *page + "?skin=" + std::to_string(skin);
  spdlog::warn("[AI Agent] ai_agent/index.html not found in {}", pages_folder);
  return "about:blank";
}

std::string ResolveApidocPageUrl(const std::string& pages_folder) {
  return InstalledPage(pages_folder, "docs/strategy-python-api.html").value_or("about:blank");
}

CBrowserPaneUI::~CBrowserPaneUI() = default;

void CBrowserPaneUI::DoInit() {
  CreateViewIfShown();
}

bool CBrowserPaneUI::ShownInWindow() const {
  // IsVisible is asked of the pane and of its whole parent chain, because a visible pane may sit
  // on a hidden page.
  for (const CControlUI* control = this; control != nullptr; control = control->GetParent()) {
    if (!control->IsVisible()) return false;
  }
  return true;
}

void CBrowserPaneUI::CreateViewIfShown() {
  CPaintManagerUI* manager = GetManager();
  // Each view is a web process: a pane on a page never shown costs none.
  if (view_ || manager == nullptr || !ShownInWindow()) return;
  // The views the shell's factory makes: our pages only, no popups.
  view_ = quorvel::app::MakeWebView(manager->GetPaintWindow());
  // view_ stays empty on failure, so the next visibility change tries again.
  if (!view_) return;
  // Handlers are attached before LoadUrl, so the first load end and early bridge messages are not
  // missed.
  WireView(*view_);
  const RECT& rc = GetPos();
  view_->Move(rc.left, rc.top, std::max(rc.Width(), 0), std::max(rc.Height(), 0));
  view_->Show(IsVisible());
  view_->LoadUrl(PageUrl());
}

void CBrowserPaneUI::SetVisible(bool visible) {
  // The base call comes first because both ShownInWindow and the Show call below read the new
  // state through IsVisible.
  CControlUI::SetVisible(visible);
  CreateViewIfShown();
  if (view_) view_->Show(IsVisible());
}

void CBrowserPaneUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  CreateViewIfShown();
  if (view_) view_->Show(IsVisible());
}

void CBrowserPaneUI::SetPos(RECT rc, bool need_invalidate) {
  CControlUI::SetPos(rc, need_invalidate);
  if (view_) view_->Move(rc.left, rc.top, std::max(rc.Width(), 0), std::max(rc.Height(), 0));
}

void* CCEFAgentUI::GetInterface(std::string_view name) {
  if (name == "CEFAgentUI") return this;
  if (name == kAgentPagePaneInterface) return static_cast<IAgentPagePane*>(this);
  return CControlUI::GetInterface(name);
}

CCEFAgentUI::~CCEFAgentUI() {
  // The view goes first: its callbacks capture this and read the two handlers cleared below.
  view_.reset();
  hostMessageHandler = nullptr;
  pageLoadedHandler = nullptr;
}

std::string CCEFAgentUI::PageUrl() const {
  return ResolveAgentPageUrl(quorvel::app::PagesFolder(), quorvel::app::CurrentThemeIndex());
}

void CCEFAgentUI::WireView(zov::browser::IWebView& view) {
  view.SetLoadEndHandler([this](const std::string&) {
    // The style script acts on the loaded document, so it has to run again when a load ends.
    ApplySkinStyleToCefPane(this, quorvel::app::CurrentThemeIndex());
    if (pageLoadedHandler) pageLoadedHandler();
  });
  view.SetBridgeHandler([this](const zov::browser::BridgeMessage& message) {
    // Before the main window set its handler the message is dropped.
    if (message.name == "agent_host" && hostMessageHandler) hostMessageHandler(message.text);
  });
}

void* CCEFApidocUI::GetInterface(std::string_view name) {
  if (name == "CEFApidocUI") return this;
  return CControlUI::GetInterface(name);
}

std::string CCEFApidocUI::PageUrl() const {
  return ResolveApidocPageUrl(quorvel::app::PagesFolder());
}

void ApplySkinStyleToCefPane(CCEFAgentUI* pane, int skin) {
  if (pane == nullptr || pane->view() == nullptr) return;
  pane->view()->RunScript(zov::browser::BuildSkinStyleScript(skin));
}

// The caller receives a newly allocated control, or null for a tag that is neither of these two;
// letter case does not matter.
CControlUI* CreateBrowserPaneControl(std::string_view tag) {
  if (zov::EqualsIgnoreCase(tag, "CEFAgentUI")) return new CCEFAgentUI();
  if (zov::EqualsIgnoreCase(tag, "CEFApidocUI")) return new CCEFApidocUI();
  return nullptr;
}

}  // namespace quorvel::mainframe
