#pragma once
// The trade-escrow page's investor log: one line per entry of a known level.

#include <string>
#include <vector>

#include "net/service_records.h"

namespace quorvel::pages {

// "{time} [info] {text}" (warn, error, system for levels 2 to 4), lines
// joined with "\n"; entries of other levels are left out. The time is local,
// or "--" when it is not a plausible time.
std::string FormatInvestorLogText(const std::vector<stStrategyLog>& entries);

}  // namespace quorvel::pages
