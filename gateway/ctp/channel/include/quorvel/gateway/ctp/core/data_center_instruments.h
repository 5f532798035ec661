#pragma once
// The data centre's futures list as CTP instrument records (gRPC kept out of this header).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ctp_api/trader_records.h"

namespace datacenter {
class Instrument;
}

namespace quorvel::gateway::ctp {

// Fetches every instrument with a deadline; the number kept, or -1 on a failed call.
int FetchDataCenterInstruments(const std::string& address,
                               std::vector<std::shared_ptr<CThostFtdcInstrumentField>>* out,
                               int deadline_seconds);
// The date (YYYYMMDD) an instrument must not have expired before, at a Unix time.
std::string DataCenterToday(int64_t unix_seconds);
// One record, or null when it is not a live futures contract on `today` (YYYYMMDD).
std::shared_ptr<CThostFtdcInstrumentField> InstrumentFromDataCenter(const datacenter::Instrument& in,
                                                                    const std::string& today);

}  // namespace quorvel::gateway::ctp
