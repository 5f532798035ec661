#pragma once
// Texts the order core exchanges with its trading adapter: order and cancel
// signals (compact JSON, members sorted), the order-status codes pushed to
// the router, and the QMT order-track record kept in Redis.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "quorvel/gateway/router_core/qmt_order.h"
#include "zov/result.h"

namespace quorvel::gateway::router_core {

std::string BuildOrderSignal(const stQmtOrder& order);
// Without a broker number the "qmt_order_id" member is left out.
std::string BuildCancelSignal(int32_t external_id, const std::string& qmt_order_id);

// order_status of the router's OrderPush for a status text (0 for unknown ones).
int32_t OrderStatusCode(const std::string& status);
// "Filled", "Canceled", "Rejected", "Failed".
bool IsFinishingStatus(const std::string& status);

// Local time as 2026-Dec-16 09:31:05.123456 (no fraction when it is zero).
std::string FormatCreateTime(std::chrono::system_clock::time_point when);

// "ruze:order_track:{part after the last ':'}", or "ruze:order_track".
std::string MakeOrderTrackKey(const std::string& report_channel);
// Merges one order into the stored order-track value (empty: none stored).
// A stored value that is not a JSON object is an error, so it is never lost.
zov::Result<std::string> MergeOrderTrackEntry(const std::string& stored, const stQmtOrder& order);
// The document with a new order's entry added at its end, without reading the
// others; none when the document already names the order or is no object text.
// Meant for a document this gateway wrote itself (a compact JSON object).
std::optional<std::string> AppendOrderTrackEntry(const std::string& document, const stQmtOrder& order);

}  // namespace quorvel::gateway::router_core
