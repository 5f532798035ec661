/*
 * Converts between the SP library's fixed-width character fields and strings, and turns its codes,
 * times and reference numbers into values for logs and lookups. ClientRef builds the key an order
 * is kept under, and ParseSpRefNumber reads the two numbers for it back from a trade's reference
 * fields.
 */
#include "quorvel/gateway/sp/sp_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "zov/time_text.h"

namespace quorvel::gateway::sp {

std::string RawSpText(const char* field, std::size_t width) {
  if (!field) return {};
  // strnlen stops at width, so a field filled to the last byte without a terminator is not read
  // past its end.
  return std::string(field, strnlen(field, width));
}

std::string FixedSpText(const char* field, std::size_t width) {
  std::string text = RawSpText(field, width);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

void CopySpText(char* field, std::size_t width, std::string_view text) {
  if (!field || width == 0) return;
  // Clearing first leaves no old bytes behind a shorter text, and width - 1 keeps a final zero: a
  // width of 8 takes 7 characters. text must not point into field.
  std::memset(field, 0, width);
  std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

std::string FormatSpTime(uint32_t /*date*/, uint32_t t) {
  if (t == 0) return {};
  uint32_t hours = 0, minutes = 0, seconds = 0;
  bool done = false;
  if (t >= 1'000'000'000u) {
    // Hong Kong's clock (UTC+8), not this machine's zone.
    std::tm exchange{};
    // Read as Unix seconds: 1700000000 is 22:13:20 UTC and gives 06:13:20. If the conversion
    // fails, the digit rules below apply.
    if (zov::ExchangeCalendar(static_cast<int64_t>(t), exchange)) {
      hours = static_cast<uint32_t>(exchange.tm_hour);
      minutes = static_cast<uint32_t>(exchange.tm_min);
      seconds = static_cast<uint32_t>(exchange.tm_sec);
      done = true;
    }
  }
  if (!done) {
    if (t >= 100'000'000u) {
      hours = t / 10'000'000;
      minutes = (t / 100'000) % 100;
      seconds = (t / 1000) % 100;
    } else if (t >= 10'000u) {
      // Digits read as HHMMSS: 93015 gives 09:30:15.
      hours = t / 10'000;
      minutes = (t / 100) % 100;
      seconds = t % 100;
    } else {
      // Seconds since midnight: 3661 gives 01:01:01.
      hours = t / 3600;
      minutes = (t / 60) % 60;
      seconds = t % 60;
    }
  }
  return fmt::format("{:02d}:{:02d}:{:02d}", hours, minutes, seconds);
}

int32_t ParseSpRefNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  int64_t value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    // Clamping at every digit keeps the product inside int64_t however long the text is. Parsing
    // stops at the first non-digit, so "42x" gives 42, and text without digits gives 0, which the
    // reconciliation skips.
    value = std::min<int64_t>(value * 10 + (text[at++] - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(negative ? -value : value);
}

std::string SpApiErrorText(int code) {
  switch (code) {
    case 0:
      return "成功";
    case -1:
      return "用户未登入或 UserID 不一致";
    case -2:
      return "无记录或 AE 模式未 AccountLogin";
    case -3:
      return "价格输入有误或数据不存在";
    case -4:
      return "止损/限价触发价格不正确";
    case -5:
      return "增强止损止损价格不正确或 DLL 异常";
    case -6:
      return "增强止损追踪市场价格不正确";
    case -7:
      return "双向限价止损价格不正确";
    case -8:
      return "开仓/平仓触发价格不正确";
    case -9:
      return "开仓/平仓止赚价格不正确";
    case -10:
      return "开仓/平仓止损价格不正确";
    default:
      return code > 0 ? "请求已提交，等待回调" : "未知错误";
  }
}

std::string SpOrderStatusName(int8_t status) {
  switch (status) {
    case 0:
      return "sending";
    case 1:
      return "working";
    case 2:
      return "inactive";
    case 3:
      return "pending";
    case 4:
      return "adding";
    case 5:
      return "changing";
    case 6:
      return "deleting";
    case 7:
      return "inacting";
    case 8:
      return "parttrd_wrk";
    case 9:
      return "traded";
    case 10:
      return "deleted";
    case 18:
      return "approve wait";
    case 20:
      return "traded & reported";
    case 21:
      return "deleted & reported";
    case 24:
      return "resync abnormal";
    case 28:
      return "partial traded & deleted";
    case 29:
      return "partial traded & reported (deleted)";
    default:
      return "???";
  }
}

std::string ClientRef(int32_t strategy_id, int32_t order_id) {
  // The dot keeps pairs apart that would otherwise run together: 1 and 23 give 1.23, 12 and 3 give
  // 12.3.
  return fmt::format("{}.{}", strategy_id, order_id);
}

// Takes the engine's own status numbers, not the broker's: 6 is a rejection here but "deleting" in
// SpOrderStatusName. An unlisted number is shown as itself.
std::string OrderStatusText(int32_t status) {
  switch (status) {
    case 1:
      return "已报";
    case 2:
      return "部分成交";
    case 3:
      return "全部成交";
    case 4:
      return "撤单中";
    case 5:
    case 53:
      return "已撤单";
    case 6:
      return "拒单";
    default:
      return std::to_string(status);
  }
}

}  // namespace quorvel::gateway::sp
