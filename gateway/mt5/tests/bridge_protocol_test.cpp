#include "quorvel/gateway/mt5/bridge_protocol.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace quorvel::gateway::mt5 {
namespace {

TEST(BridgeCommands, LinesAsWritten) {
  EXPECT_EQ(
      BuildOrderCommand(true, "EURUSD", 0.01, 0.0, "", 7, 0.0, 0.0),
      R"({"action":"buy","external_id":7,"order_type":"market","price":0.0,"sl":0.0,"symbol":"EURUSD","tp":0.0,"volume":0.01})");
  EXPECT_EQ(
      BuildOrderCommand(false, "XAUUSD", 1.0, 2650.5, "limit", 8, 2600.0, 2700.0),
      R"({"action":"sell","external_id":8,"order_type":"limit","price":2650.5,"sl":2600.0,"symbol":"XAUUSD","tp":2700.0,"volume":1.0})");
  EXPECT_EQ(BuildCloseCommand("123", 0.0, 3),
            R"({"action":"close","external_id":3,"ticket":"123","volume":0.0})");
  EXPECT_EQ(BuildCancelCommand("00042", 4), R"({"action":"cancel","external_id":4,"ticket":"00042"})");
  EXPECT_EQ(BuildSubscribeCommand({"EURUSD", "欧元"}),
            R"({"action":"subscribe","symbols":["EURUSD","欧元"]})");
}

TEST(BridgeCommands, LotsToHundredths) {
  const std::pair<double, int32_t> rows[] = {{0.125, 13}, {0.004, 0}, {-0.125, -13}, {1.0, 100}, {3e9, 0}};
  for (const auto& [lots, expected] : rows) {
    SCOPED_TRACE(lots);
    EXPECT_EQ(LotsToHundredths(lots), expected);
  }
}

TEST(BridgeJson, ValueCoercion) {
  const auto m = nlohmann::json::parse(
      R"({"s":"x","i":12,"f":1.5,"n":null,"b":true,"a":[1],"ss":"12","sf":"12.9","big":4294967298,"fl":12.9,"bad":"x1"})");
  EXPECT_EQ(GetJsonString(m, "s"), "x");
  EXPECT_EQ(GetJsonString(m, "i"), "12");
  EXPECT_EQ(GetJsonString(m, "f"), "1.5");
  for (const char* key : {"n", "b", "a", "missing"}) EXPECT_EQ(GetJsonString(m, key), "") << key;
  EXPECT_DOUBLE_EQ(GetJsonDouble(m, "sf"), 12.9);
  EXPECT_DOUBLE_EQ(GetJsonDouble(m, "bad"), 0.0);
  EXPECT_DOUBLE_EQ(GetJsonDouble(m, "b"), 0.0);
  EXPECT_EQ(GetJsonInt(m, "ss"), 12);
  EXPECT_EQ(GetJsonInt(m, "fl"), 12);
  EXPECT_EQ(GetJsonInt(m, "big"), 2);
  EXPECT_EQ(GetJsonInt(m, "bad"), 0);
  EXPECT_EQ(GetJsonInt(m, "n"), 0);
}

TEST(LineSplitter, ReassemblesLines) {
  struct Row {
    const char* name;
    std::vector<std::string> reads;
    std::vector<std::string> lines;
  } rows[] = {
      {"line over two reads", {"@MT5:{\"ty", "pe\":1}\nnext"}, {"@MT5:{\"type\":1}"}},
      {"CRLF loses the CR", {"a\r\nb\r\n"}, {"a", "b"}},
      {"empty lines dropped", {"\n\r\n\nx\n"}, {"x"}},
      {"last fragment dropped", {"done\npartial"}, {"done"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LineSplitter splitter;
    std::vector<std::string> got;
    for (const auto& read : row.reads)
      splitter.Feed(read, [&](std::string_view line) { got.emplace_back(line); });
    EXPECT_EQ(got, row.lines);
  }
}

TEST(LineSplitter, LongLineInFiveReadsComesOnce) {
  const std::string line = "@MT5:{\"type\":\"snapshot\",\"pad\":\"" + std::string(4960, 'x') + "\"}";
  ASSERT_GE(line.size(), 4990u);
  const std::string stream = line + "\n";
  LineSplitter splitter;
  std::vector<std::string> got;
  const size_t step = stream.size() / 5 + 1;
  for (size_t at = 0; at < stream.size(); at += step) {
    splitter.Feed(std::string_view(stream).substr(at, step),
                  [&](std::string_view l) { got.emplace_back(l); });
  }
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], line);
}

}  // namespace
}  // namespace quorvel::gateway::mt5
