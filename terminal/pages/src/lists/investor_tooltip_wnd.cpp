/*
 * Collects an investor's broker, account and channel from the shared user context and passes them
 * to the one tooltip window that the main frame provides. The texts are copied under the context's
 * mutex, so showing the tooltip later needs no lock.
 */
#include "pages/lists/investor_tooltip_wnd.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "mainframe/chrome/info_popups.h"
#include "net/user_context.h"
#include "zov/ascii_text.h"

namespace quorvel::pages {

using zov::uikit::POINT;

InvestorTooltipTexts GetInvestorTooltipTexts(int32_t investor_id) {
  InvestorTooltipTexts texts;
  texts.investor = fmt::format("{}", investor_id);
  auto context = T_UserContext::Instance();
  std::lock_guard lock(context->mutex);
  auto it = context->trade_investors.find(investor_id);
  // An unknown investor still gets a tooltip with the id; the other texts stay empty.
  if (it == context->trade_investors.end() || !it->second) return texts;
  texts.broker = it->second->broker_name;
  texts.account = it->second->trade_account;
  texts.channel = zov::AsciiUpper(it->second->gateway);
  return texts;
}

void ShowInvestorTooltip(POINT anchor, const InvestorTooltipTexts& texts) {
  quorvel::mainframe::GetInvestorTooltipWnd().ShowForInvestor(anchor, texts.investor, texts.broker,
                                                              texts.account, texts.channel);
}

void HideInvestorTooltip() {
  quorvel::mainframe::GetInvestorTooltipWnd().Hide();
}

}  // namespace quorvel::pages
