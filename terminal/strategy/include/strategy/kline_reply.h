#pragma once
// History K-line replies of the quote feed: converted to chart bars, logged
// with a summary (and diagnostics for five-minute bars), tagged with the
// latest request number for the symbol and period, and posted to the main
// window. Runs on the quote feed's I/O thread; it never touches a K-line cache.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "strategy/chart_bar_record.h"

namespace datafeed {
class KLineDataRsp;
}
namespace zov {
class IClock;
}

namespace quorvel::strategy {

class IMainWindowPoster;

// The payload of WM_USER+110.
struct T_UpdateKLineDataRsp {
  std::string market_id;
  std::string symbol;
  std::string ktype;
  std::vector<ChartBarRecord> bars;  // reply order
  int64_t request_seq = 0;           // latest registered request; 0 for none
};

// Request numbers of the market views, by "{symbol}|{period}".
class KLineRequestRegistry {
 public:
  static KLineRequestRegistry& Instance();
  // Takes the next process-wide number (from 1) and stores it for the key.
  int64_t Register(const std::string& symbol, const std::string& ktype);
  int64_t Latest(const std::string& symbol, const std::string& ktype) const;

 private:
  mutable std::mutex mutex_;
  int64_t next_seq_ = 0;
  std::map<std::string, int64_t> latest_;
};

int64_t RegisterKLineRequest(const std::string& symbol, const std::string& ktype);
int64_t LatestKLineRequestSeq(const std::string& symbol, const std::string& ktype);

// Builds, logs and posts the payload of one reply; ignored without a window.
void HandleKLineDataRsp(const datafeed::KLineDataRsp& reply, IMainWindowPoster* window,
                        const zov::IClock& clock);

}  // namespace quorvel::strategy
