#pragma once
// The plate panels (the concept plates a stock belongs to, with why) and the
// hot-topic panel (the data centre's hot-spot plates, the first five naming
// the topic filter buttons), and the colouring of their tab titles.

#include <array>
#include <string>

#include "market/market_palette.h"
#include "net/reference_data.h"

namespace zov::uikit {
class CControlUI;
class CContainerUI;
}  // namespace zov::uikit

namespace quorvel::market {

// Refills the panel: per membership of the symbol with a description, the
// plate's name label and a multi-line description.
void FillSymbolPlatesPanel(zov::uikit::CContainerUI* panel, const quorvel::net::ReferenceData& data,
                           const std::string& symbol, const MarketPalette& colours);
// Appends per hot-spot plate its name, description, and title and summary when
// set; the first five plates name the buttons (null entries are skipped).
void FillHotTopicPanel(zov::uikit::CContainerUI* panel, const quorvel::net::ReferenceData& data,
                       const std::array<zov::uikit::CControlUI*, 5>& buttons, const MarketPalette& colours);
// Tab titles in the accent colour, labels with a background as headings, the rest secondary.
void ApplyHotTopicTabStyle(zov::uikit::CControlUI* container, const MarketPalette& colours);

}  // namespace quorvel::market
