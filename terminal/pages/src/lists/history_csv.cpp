// CSV export of the history tabs.

#include "pages/lists/history_csv.h"

#include <fmt/format.h>

#include <fstream>

#include "zov/time_text.h"

namespace quorvel::pages {

// Doubles each quote while copying and encloses the field if it holds a comma, a quote or a line
// break. For example, a"b becomes "a""b", while plain text comes back as it was.
std::string CsvEscapeField(std::string_view field) {
  std::string out;
  out.reserve(field.size() + 2);
  bool enclose = false;
  for (char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') enclose = true;
    out += c;
    if (c == '"') out += '"';
  }
  return enclose ? "\"" + out + "\"" : out;
}

// Spreadsheets read a cell that starts with one of these characters as a formula or drop the
// leading tab or break. The apostrophe in front keeps it text, so =A1 becomes '=A1. This has to
// run before CsvEscapeField, which CsvJoinRow applies to the finished field; numeric columns do
// not pass through here, or a loss of -5 would turn into text.
std::string CsvTextField(std::string_view field) {
  if (!field.empty()) {
    const char first = field.front();
    if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r') {
      return "'" + std::string(field);
    }
  }
  return std::string(field);
}

// Adds no line end; the callers append \r\n to each row themselves.
std::string CsvJoinRow(const std::vector<std::string>& fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    row += CsvEscapeField(fields[i]);
  }
  return row;
}

// The time down to the second keeps exports made at different moments apart, as in
// prefix_20260302_093005.csv.
std::string MakeExportFileName(std::string_view prefix, std::time_t now) {
  std::tm local{};
  zov::ExchangeCalendar(static_cast<int64_t>(now), local);
  return fmt::format("{}_{}.csv", prefix, zov::FormatCalendar(local, "%Y%m%d_%H%M%S"));
}

// Builds the header, one row per record in order of the map's key, and a closing summary row. All
// rows must keep the same ten columns in the same order, so a new column has to be added in the
// three places together.
std::string BuildHistoryClosesCsv(const std::map<int32_t, std::shared_ptr<T_Hold>>& closes,
                                  const SymbolLookups& lookups, const std::string& count_text) {
  std::string text = CsvJoinRow({"订单号", "合约", "多空", "开仓价", "平仓价", "平仓盈亏", "手续费", "成交量",
                                 "开仓时间", "平仓时间"}) +
                     "\r\n";
  double profit = 0;
  double commission = 0;
  for (const auto& [id, hold] : closes) {
    if (!hold) continue;
    // The sums use the unrounded values. Two profits of 0.4 print as 0 each but add up to 0.8,
    // which the summary shows as 1.
    profit += hold->profit;
    commission += hold->commission;
    text += CsvJoinRow({fmt::format("{}", hold->order_id), CsvTextField(hold->symbol),
                        hold->buysell == 'B' ? "多" : "空",
                        FormatFixedDecimals(lookups, hold->symbol, hold->open_price),
                        FormatFixedDecimals(lookups, hold->symbol, hold->close_price),
                        fmt::format("{:.0f}", hold->profit), fmt::format("{:.2f}", hold->commission),
                        fmt::format("{}", hold->open_volume), zov::FormatUtcDateTime(hold->open_time),
                        zov::FormatUtcDateTime(hold->close_time)}) +
            "\r\n";
  }
  // Empty fields keep the sums under their own columns, and the net result takes the last one. A
  // profit of 120.4 with a commission of 5.25 gives 120, 5.25 and a net of 115.15.
  text += CsvJoinRow({"汇总", count_text, "", "", "", fmt::format("{:.0f}", profit),
                      fmt::format("{:.2f}", commission), "", "",
                      fmt::format("净盈亏 {:.2f}", profit - commission)}) +
          "\r\n";
  return text;
}

// Every row must supply the header's fourteen fields in the same order. Free text such as the name
// and the failure reason goes through CsvTextField, and an order without a positive trade price
// shows "--" in that column.
std::string BuildHistoryOrdersCsv(const std::map<int32_t, Py_StrategyOrderPtr>& orders,
                                  const SymbolLookups& lookups) {
  std::string text = CsvJoinRow({"订单号", "代码", "名称", "开平", "买卖", "状态", "委托价", "成交价",
                                 "委托量", "已成交", "可撤", "已撤单", "委托时间", "失败原因"}) +
                     "\r\n";
  for (const auto& [id, order] : orders) {
    if (!order) continue;
    const std::string name = lookups.symbol_name ? lookups.symbol_name(order->symbol) : "-";
    text +=
        CsvJoinRow(
            {fmt::format("{}", order->orderid), CsvTextField(order->symbol), CsvTextField(name),
             OpenCloseText(order->openclose), order->buysell != 0 ? "卖" : "买",
             OrderStatusText(order->status), FormatFixedDecimals(lookups, order->symbol, order->price),
             order->trade_price > 0 ? FormatFixedDecimals(lookups, order->symbol, order->trade_price) : "--",
             fmt::format("{}", order->qty), fmt::format("{}", order->traded_qty),
             fmt::format("{}", OrderRemainingVolume(*order)), fmt::format("{}", OrderCancelledVolume(*order)),
             order->datetime, CsvTextField(OrderReasonText(*order))}) +
        "\r\n";
  }
  return text;
}

// Binary mode keeps the \r\n of the rows from being translated again, and an existing file is
// overwritten.
bool WriteCsvFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding of the Chinese
  // headers.
  out.write("\xEF\xBB\xBF", 3);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Buffered data may fail only when it reaches the disk, so the flush comes before the stream's
  // state is returned.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace quorvel::pages
