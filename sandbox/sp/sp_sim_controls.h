#pragma once
// Test controls of the simulated SP trading API (libspapidllm64.so). Tests
// resolve them by name from the same handle the gateway loaded.

#include <cstdint>

#include "spapi/sp_api.h"

extern "C" {
// Forgets forced codes, failures, pins, silence and the call log.
typedef void (*SPSIM_Reset_t)();
// The export `name` ("AddOrder", "DeleteOrderBy", "Initialize", "Login", ...)
// returns `code` for the next `times` calls (0: every call) without acting.
typedef void (*SPSIM_ForceReturn_t)(const char* name, int code, int times);
// Accepted orders get no reports at all.
typedef void (*SPSIM_SetSilentOrders_t)(int silent);
// The next accepted order is answered by OrderRequestFailed instead.
typedef void (*SPSIM_FailNextOrder_t)(int32_t err_code, const char* err_msg);
// Scripted records, delivered in order on the library's thread.
typedef void (*SPSIM_QueueOrderReport_t)(const SPApiOrder* order);
typedef void (*SPSIM_QueueTradeReport_t)(const SPApiTrade* trade);
typedef void (*SPSIM_QueuePosition_t)(const SPApiPos* pos, int updated);
typedef void (*SPSIM_QueuePrice_t)(const SPApiPrice* price);
typedef void (*SPSIM_QueueConnecting_t)(int32_t host_type, int32_t con_status);
typedef void (*SPSIM_QueueRequestFailed_t)(char action, const SPApiOrder* order, int32_t err_code,
                                           const char* err_msg);
// Pins a product's last price (bid and ask one tick around it); resting
// orders the price reaches fill.
typedef void (*SPSIM_PinPrice_t)(const char* prod_code, double last);
// Waits until every queued callback has run; 0 on time-out.
typedef int (*SPSIM_WaitIdle_t)(int timeout_ms);
// The call log, one line per call or callback; returns the full length.
typedef int (*SPSIM_CallLog_t)(char* buffer, int size);
}
