// The real/simulated badges: one per live-list row and "lt.mode.badge" for
// the live page's selected strategy.

#include <fmt/format.h>

#include "app/dialog_kit/ui_language.h"
#include "mainframe/frame/strategy_list_rows.h"
#include "mainframe/main_frame.h"
#include "net/user_context.h"
#include "pages/lists/investor_tooltip_wnd.h"
#include "pages/lists/strategy_lists_controller.h"
#include "pages/theme/page_palette.h"
#include "zov/uikit/label_ui.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/window_wnd.h"

namespace quorvel::pages {

namespace {

// Gives a strategy's badge its text and colours for real or simulated trading. A strategy counts
// as real when its investor id is above zero; that flag and the skin's lightness together pick one
// entry of a two by two colour table. Row badges take their colours as attribute strings and get a
// hover handler for the investor tooltip, while the page badge takes numeric colours and a fixed
// tooltip. The row path is handed the investor id by its caller; the page path looks it up in the
// user context under its lock.
struct BadgeColours {
  const char* text;
  const char* background;
  const char* border;
};

// [light][real]
constexpr BadgeColours kRowBadge[2][2] = {
    {{"#FFA8C8FF", "#FF2E3643", "#8CA8C8FF"}, {"#FFFFB4AB", "#FF39343A", "#8CFFB4AB"}},
    {{"#FF1565C0", "#FFE3F2FD", "#FFBBDEFB"}, {"#FFC62828", "#FFFFEBEE", "#FFFFCDD2"}},
};

struct PageBadgeColours {
  uint32_t background;
  uint32_t text;
  uint32_t border;
};

// [light][real]
constexpr PageBadgeColours kPageBadge[2][2] = {
    {{0xFF1A2C40, 0xFF79BBFF, 0xFF2E5A88}, {0xFF3A2418, 0xFFF5853A, 0xFF8A4A22}},
    {{0xFFE8F2FF, 0xFF2666B5, 0xFFB7D4F5}, {0xFFFFF3E8, 0xFFB2550F, 0xFFF0C8A4}},
};

}  // namespace

void StrategyListsController::StyleRunModeBadge(quorvel::mainframe::CRunModeBadgeUI* badge,
                                                int32_t investor_id) {
  if (badge == nullptr) return;
  const bool real = investor_id > 0;
  const bool light = IsLightSkin(CurrentPagePalette());
  quorvel::app::SetI18nText(badge, real ? "实盘" : "模拟");
  // Investor id 7 on a dark skin gives row 0, column 1, so the text is #FFFFB4AB.
  const BadgeColours& colours = kRowBadge[light ? 1 : 0][real ? 1 : 0];
  badge->SetAttribute("textcolor", colours.text);
  badge->SetAttribute("bkcolor", colours.background);
  badge->SetAttribute("bordercolor", colours.border);
  badge->SetAttribute("bordersize", "1");
  badge->SetAttribute("borderround", "4,4");
  badge->SetAttribute("textpadding", "6,2,6,2");
  badge->SetAttribute("padding", "0,4,0,4");
  badge->SetAttribute("mouse", real ? "true" : "false");
  // A simulated badge stores 0, so a negative id never reaches the hover handler.
  badge->SetInvestor(real ? investor_id : 0, real);
  // Hovering a real badge shows its investor.
  badge->OnEvent = [badge](zov::uikit::TEventUI& event) {
    // Both values are read when the event arrives, so restyling the badge as simulated also ends
    // its tooltip.
    if (!badge->tooltip_enabled() || badge->investor_id() <= 0) return true;
    if (event.Type == zov::uikit::UIEVENT_MOUSEENTER) {
      const zov::uikit::RECT& rc = badge->GetPos();
      // A badge with left 100 and bottom 60 gives the point (100, 64), still in client coordinates
      // until the window converts it.
      zov::uikit::POINT anchor{rc.left, rc.bottom + 4};
      if (badge->GetManager() != nullptr) {
        if (auto* window = zov::uikit::CWindowWnd::FromHandle(badge->GetManager()->GetPaintWindow())) {
          anchor = window->ClientToScreen(anchor);
        }
      }
      ShowInvestorTooltip(anchor, GetInvestorTooltipTexts(badge->investor_id()));
    } else if (event.Type == zov::uikit::UIEVENT_MOUSELEAVE) {
      HideInvestorTooltip();
    }
    return true;
  };
  badge->SetFixedWidth(44);
  badge->SetTextStyle(zov::uikit::DT_CENTER | zov::uikit::DT_VCENTER | zov::uikit::DT_SINGLELINE);
  badge->Invalidate();
}

void StrategyListsController::UpdateRunModeBadge() {
  auto* badge = dynamic_cast<zov::uikit::CLabelUI*>(Find("lt.mode.badge"));
  if (badge == nullptr) return;
  bool real = false;
  {
    // Only the flag leaves this block, so the lock is released before any drawing call. An unknown
    // id or an empty record reads as simulated.
    auto context = T_UserContext::Instance();
    std::lock_guard lock(context->mutex);
    auto it = context->strategies.find(context->current_livetrading_id);
    real = it != context->strategies.end() && it->second && it->second->investor_id > 0;
  }
  const bool light = IsLightSkin(CurrentPagePalette());
  const PageBadgeColours& colours = kPageBadge[light ? 1 : 0][real ? 1 : 0];
  quorvel::app::SetI18nText(badge, real ? "实盘" : "模拟");
  badge->SetToolTip(quorvel::app::Tr(real ? "当前策略为实盘交易" : "当前策略为模拟交易"));
  badge->SetBkColor(colours.background);
  badge->SetTextColor(colours.text);
  badge->SetBorderColor(colours.border);
  badge->Invalidate();
}

}  // namespace quorvel::pages
