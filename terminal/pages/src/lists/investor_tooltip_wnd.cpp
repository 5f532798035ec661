#include "pages/lists/investor_tooltip_wnd.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "net/user_context.h"
#include "zov/uikit/paint_manager_ui.h"
#include "zov/uikit/ui_host.h"

namespace quorvel::pages {

namespace {

using namespace zov::uikit;

constexpr uint8_t kTooltipOpacity = 235;

}  // namespace

InvestorTooltipTexts GetInvestorTooltipTexts(int32_t investor_id) {
  InvestorTooltipTexts texts;
  texts.investor = fmt::format("{}", investor_id);
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  auto it = context->trade_investors.find(investor_id);
  if (it == context->trade_investors.end() || !it->second) return texts;
  texts.broker = it->second->broker_name;
  texts.account = it->second->trade_account;
  texts.channel = it->second->gateway;
  std::transform(texts.channel.begin(), texts.channel.end(), texts.channel.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return texts;
}

POINT PlaceInvestorTooltip(POINT anchor, SIZE size, const RECT& work) {
  POINT at = anchor;
  if (at.x + size.cx > work.right) at.x = work.right - size.cx;
  if (at.y + size.cy > work.bottom) at.y = anchor.y - size.cy - 4;
  at.x = std::max(at.x, work.left);
  at.y = std::max(at.y, work.top);
  return at;
}

void CInvestorTooltipWnd::ShowForInvestor(POINT anchor, const InvestorTooltipTexts& texts) {
  if (!IsWindow(GetHWND())) {
    Create(nullptr, "InvestorTooltip", WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE);
    if (!IsWindow(GetHWND())) return;
    SetLayeredAlpha(kTooltipOpacity);
  }
  const std::pair<const char*, const std::string*> labels[] = {
      {"tip_investor", &texts.investor}, {"tip_broker", &texts.broker}, {"tip_account", &texts.account},
      {"tip_channel", &texts.channel}};
  for (const auto& [name, text] : labels) {
    if (CControlUI* label = paint_manager_.FindControl(name)) label->SetText(text->empty() ? "--" : *text);
  }
  const SIZE size = paint_manager_.GetInitSize();
  const POINT at = PlaceInvestorTooltip(anchor, size, CurrentHost().GetWorkArea());
  SetWindowPos(at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE);
  ShowWindow(true, false);
}

void CInvestorTooltipWnd::Hide() {
  if (IsWindow(GetHWND())) ShowWindow(false, false);
}

CInvestorTooltipWnd& GetInvestorTooltipWnd() {
  // Lives until the program ends, as the tooltip of every badge.
  static auto* window = new CInvestorTooltipWnd();
  return *window;
}

}  // namespace quorvel::pages
