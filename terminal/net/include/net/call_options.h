#pragma once
// Deadlines of service calls. Every call carries one, so a dead service
// never hangs the program.

#include <chrono>

namespace quorvel::net::timeouts {
// Ordinary unary calls.
inline constexpr std::chrono::milliseconds kDefaultCall{30'000};
// Reference-data and bar loads: large replies on a slow link.
inline constexpr std::chrono::milliseconds kBulkLoad{120'000};
// Account synchronisation waits for the broker gateway.
inline constexpr std::chrono::milliseconds kSyncAccount{25'000};
// One day of ticks.
inline constexpr std::chrono::milliseconds kTicks{20'000};
}  // namespace quorvel::net::timeouts
