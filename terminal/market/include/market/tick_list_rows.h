#pragma once
// One trade row of a tick list (time, price, volume, open-interest change,
// nature); the list keeps its newest 30 rows. Used by the UI tick and the pages.

#include "net/market_records.h"

namespace zov::uikit {
class CListUI;
}

namespace quorvel::market {

inline constexpr int kTickListRows = 30;

void AppendTickListRow(zov::uikit::CListUI* list, const T_TickData& tick, int price_digits);

// A tape under the order book reads from its newest trade: the newest rows
// that fit the list's body whole are shown, the older ones hidden (none is
// cut, none stale in view). True when a row's visibility changed.
bool ShowNewestTickRows(zov::uikit::CListUI* list);

}  // namespace quorvel::market
