#pragma once
// Helpers the order book's files share.

#include <cstdint>
#include <string>

namespace quorvel::gateway::ib {

// Order key 1: strategy id and order id joined by ".".
std::string OrderKey1(int32_t strategy_id, int32_t order_id);
// The journal's state for an order IB reported with this status text.
int32_t JournalStatusOfIb(const std::string& ib_status);

}  // namespace quorvel::gateway::ib
