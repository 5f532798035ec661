#pragma once
// What a gateway answers a create-order request it refuses: the code the
// strategy router reads and the text the trader sees, the same in every gateway.

#include <cstdint>

#include "quorvel/gateway/order_journal.h"

namespace quorvel::gateway {

struct OrderRefusal {
  int32_t code;
  const char* text;
};

inline constexpr OrderRefusal kBadSideRefusal{2, "错误买卖"};
inline constexpr OrderRefusal kBadOpenCloseRefusal{3, "错误开平仓"};
inline constexpr OrderRefusal kBadPriceRefusal{4, "错误价格"};
inline constexpr OrderRefusal kBadQtyRefusal{5, "错误数量"};
inline constexpr OrderRefusal kNotSentRefusal{6, "委托下单失败"};
inline constexpr OrderRefusal kNotJournalledRefusal{6, kJournalRefusalText};
inline constexpr OrderRefusal kDuplicateOrderRefusal{8, "订单编号出现重复"};

}  // namespace quorvel::gateway
