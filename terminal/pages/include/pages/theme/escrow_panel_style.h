#pragma once
// Colours of the trade-escrow page's snapshot panel and its small order
// ticket, shared by the page that fills them and the skin-change styler.

#include <cstdint>

#include "pages/theme/page_palette.h"

namespace zov::uikit {
class CControlUI;
}

namespace quorvel::pages {

// Alternate rows shaded; figures keep their rise or fall meaning under the
// current skin, other cells take `text_colour` (cells 6 and 7 of the orders
// list the muted colour).
void RecolorSnapshotRows(zov::uikit::CControlUI* list, bool orders, uint32_t text_colour,
                         uint32_t alternate_row_colour, const PagePalette& palette);
// The buy or sell side option of the ticket.
void ApplyTradeEscrowOptionStyle(zov::uikit::CControlUI* option, uint32_t accent, uint32_t text_colour,
                                 uint32_t base_background, const PagePalette& palette);
}  // namespace quorvel::pages
