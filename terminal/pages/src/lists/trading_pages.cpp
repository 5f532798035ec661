// The trading pages' own plumbing: construction, control look-ups by the
// page shown, the universe buttons by name, the history toggles and the news
// cards' links.

#include <spdlog/spdlog.h>

#include "mainframe/main_frame.h"
#include "pages/frame/page_model.h"
#include "pages/frame/page_state.h"
#include "pages/lists/trading_pages_controller.h"
#include "zov/uikit/paint_manager_ui.h"

namespace quorvel::pages {

using namespace zov::uikit;

// The frame and the page state are kept by reference, so both must outlive this controller; the
// hooks are moved in and owned here.
TradingPagesController::TradingPagesController(quorvel::mainframe::CMainFrame& frame, PageState& state,
                                               TradingPagesHooks hooks)
    : frame_(frame), state_(state), hooks_(std::move(hooks)) {}

TradingPagesController::~TradingPagesController() = default;

CControlUI* TradingPagesController::Find(std::string_view name) const {
  return frame_.paint_manager().FindControl(name);
}

HWND TradingPagesController::Window() const {
  return frame_.GetHWND();
}

std::string TradingPagesController::PageControlName(std::string_view name) const {
  // The full qualification is needed: inside the class the plain name would find this member, not
  // the free function that does the work.
  return quorvel::pages::PageControlName(state_.strategy_page, name);
}

void TradingPagesController::EditStockPool(const std::string& name) {
  hooks_.run_registered_click(name);
}

void TradingPagesController::ToggleOrderMarkers(bool history) {
  // The flag is set before the button is updated, so the button can reflect the new choice.
  trade_.history_markers = history;
  UpdateOrderMarkersButton();
}

void TradingPagesController::ToggleOpenCloseLinks(bool history) {
  trade_.open_close_links = history;
  UpdateOpenCloseLinksButton();
}

void TradingPagesController::SetNewsLink(const std::string& control_name, const std::string& link) {
  // A second link for the same control replaces the first.
  news_links_[control_name] = link;
}

void TradingPagesController::OpenNewsLink(const std::string& control_name) {
  auto it = news_links_.find(control_name);
  // A card with no link, or with an empty one, ignores the click without a message; a failure to
  // open a real link is only logged.
  if (it == news_links_.end() || it->second.empty()) return;
  const zov::os::UrlOpener opener(hooks_.launcher());
  if (const zov::Status opened = opener.Open(it->second); !opened.ok()) {
    spdlog::warn("新闻链接未打开: {}", opened.message());
  }
}

}  // namespace quorvel::pages
