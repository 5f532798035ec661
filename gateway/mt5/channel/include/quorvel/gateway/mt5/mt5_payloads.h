#pragma once
// Records the MT5 channel publishes on the gateway event bus (texts UTF-8).

#include <cstdint>
#include <string>

namespace mt5gw {

struct stMt5LiveSnapshotPayload {
  std::string json;  // the snapshot exactly as it followed "@MT5:"
};

struct stMt5GatewayLogLine {
  std::string text;
};

struct stMt5OrderStatusPayload {
  int32_t external_id = 0;
  std::string status;
  std::string qmt_order_id;  // "qmt_order_id", else "wtbh"
  std::string error;
  std::string symbol;
  std::string direction;
  double quantity = 0.0;  // lots
  double filled_qty = 0.0;
  double price = 0.0;
};

struct stMt5TickPayload {
  std::string symbol;
  double bid = 0.0;
  double ask = 0.0;
  double last = 0.0;
  bool has_bid = false;
  bool has_ask = false;
  bool has_last = false;
};

// state: 0 disconnected, 1 connecting, 2 connected, 3 other.
struct stMt5BridgeStatusPayload {
  int32_t state = 0;
  std::string detail;
};

// The strategy router's answer to the login: true once it accepted it, false when refused or gone.
struct stMt5RouterStatusPayload {
  bool logged_in = false;
};

}  // namespace mt5gw
