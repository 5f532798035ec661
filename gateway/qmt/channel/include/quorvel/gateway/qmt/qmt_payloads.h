#pragma once
// Records of the QMT gateway on its event bus (texts UTF-8).

#include <string>
#include <vector>

#include "quorvel/gateway/router_core/qmt_order.h"

namespace stockgw {

struct stZodirOzazoduLogLine {
  std::string text;
};

struct stStockLiveSnapshotPayload {
  std::string json;  // as the QMT side wrote it
};

struct stStockStrategyOrdersPayload {
  std::vector<quorvel::gateway::router_core::stQmtOrder> orders;  // the core's current orders
  std::vector<quorvel::gateway::router_core::stQmtOrder> recent;  // its history of finished orders
};

// A link of the status strip changed: 0 trade server (Redis), 1 message centre, 2 strategy router.
struct stStockLinkStatusPayload {
  int link = 0;
  bool connected = false;
};

}  // namespace stockgw
