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

}  // namespace quorvel::market
