#pragma once
// Text and time helpers of the SP engine: fixed-width SP fields, SP clock
// values, return-code and order-status names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel::gateway::sp {

// A character field of an SP record: up to the first NUL or the field's end,
// trailing white space dropped.
std::string FixedSpText(const char* field, std::size_t width);
template <std::size_t N>
std::string FixedSpText(const char (&field)[N]) {
  return FixedSpText(field, N);
}
// Up to the first NUL, at most `width` characters, nothing trimmed.
std::string RawSpText(const char* field, std::size_t width);
template <std::size_t N>
std::string RawSpText(const char (&field)[N]) {
  return RawSpText(field, N);
}

// Copies `text` into a fixed field, truncated to N-1 bytes, NUL-terminated.
void CopySpText(char* field, std::size_t width, std::string_view text);
template <std::size_t N>
void CopySpText(char (&field)[N], std::string_view text) {
  CopySpText(field, N, text);
}

// "HH:MM:SS" of an SP time value (seconds since the epoch, HHMMSSmmm,
// HHMMSS or seconds of the day); empty for 0.
std::string FormatSpTime(uint32_t date, uint32_t time);

// Decimal value of a Ref text: leading blanks and a sign allowed, 0 without digits.
int32_t ParseSpRefNumber(std::string_view text);

// Reason text of an SP API return code.
std::string SpApiErrorText(int code);
// Name of an SP order status (signed byte).
std::string SpOrderStatusName(int8_t status);

// Name of a router order state (order_status of the push), as the window shows it.
std::string OrderStatusText(int32_t status);

// "{}.{}" of strategy and order id: the order book's key.
std::string ClientRef(int32_t strategy_id, int32_t order_id);

}  // namespace quorvel::gateway::sp
