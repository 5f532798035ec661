#pragma once
// The exchange's clock (UTC+8, no daylight saving), in a header of its own so that
// sources built at an older language level (the websocket server's) can name it too.

#include <cstdint>

namespace zov {

inline constexpr int64_t kExchangeUtcOffsetSeconds = 8 * 3600;

}  // namespace zov
