#pragma once
// The tooltip a live row's real-trading badge shows on hover: the investor,
// broker, account and channel of the strategy's trade investor. One window
// for the process, made on first show and hidden, not destroyed, after.

#include <cstdint>
#include <string>

#include "zov/uikit/window_impl_base.h"

namespace quorvel::pages {

struct InvestorTooltipTexts {
  std::string investor;
  std::string broker;
  std::string account;
  std::string channel;  // the gateway kind in upper case
};

// From the user context's investor table; only the id when it is unknown.
InvestorTooltipTexts GetInvestorTooltipTexts(int32_t investor_id);
// Where a tooltip of `size` goes for an anchor point: below it, moved left
// off the right edge, above the badge when it would pass the bottom.
zov::uikit::POINT PlaceInvestorTooltip(zov::uikit::POINT anchor, zov::uikit::SIZE size, const zov::uikit::RECT& work);

class CInvestorTooltipWnd final : public zov::uikit::WindowImplBase {
 public:
  const char* GetWindowClassName() const override { return "InvestorTooltipWnd"; }
  // Shows the texts (empty ones as "--") below the anchor (screen point).
  void ShowForInvestor(zov::uikit::POINT anchor, const InvestorTooltipTexts& texts);
  void Hide();

 protected:
  std::string GetSkinFolder() override { return "Skin"; }
  std::string GetSkinFile() override { return "investor_tooltip_popup.xml"; }
};

CInvestorTooltipWnd& GetInvestorTooltipWnd();

}  // namespace quorvel::pages
