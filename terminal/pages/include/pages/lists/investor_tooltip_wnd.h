#pragma once
// What the tooltip of a live row's real-trading badge shows: the investor,
// broker, account and channel of the strategy's trade investor. The window is
// the main window's investor tooltip (one for the process).

#include <cstdint>
#include <string>

#include "zov/uikit/ui_types.h"

namespace quorvel::pages {

struct InvestorTooltipTexts {
  std::string investor;
  std::string broker;
  std::string account;
  std::string channel;  // the gateway kind in upper case
};

// From the user context's investor table; only the id when it is unknown.
InvestorTooltipTexts GetInvestorTooltipTexts(int32_t investor_id);
// Shows the texts (empty ones as "--") at the anchor (screen point).
void ShowInvestorTooltip(zov::uikit::POINT anchor, const InvestorTooltipTexts& texts);
void HideInvestorTooltip();

}  // namespace quorvel::pages
