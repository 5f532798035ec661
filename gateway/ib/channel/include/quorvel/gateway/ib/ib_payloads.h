#pragma once
// What the IB gateway publishes on its event bus for the window.

#include <map>
#include <string>
#include <vector>

#include "quorvel/gateway/ib/ib_records.h"

namespace ibgw {

struct stIbStrategyOrdersPayload {
  std::vector<quorvel::gateway::ib::stStrategyOrder> orders;
};

struct stIbAccountFundsPayload {
  std::string account;
  std::map<std::string, std::string> values;
};

struct stIbPositionsPayload {
  std::vector<quorvel::gateway::ib::IbPositionRow> rows;
};

struct stIbGatewayLogLine {
  std::string text;
};

// Status-strip change: index 0 交易服务器, 1 消息中心, 2 策略交易中心, 3 消息日志;
// status 0 未连接, 1 正在连接, 2 已连接, 3 连接失败.
struct stIbServerStatus {
  int index = 0;
  int status = 0;
};

}  // namespace ibgw
