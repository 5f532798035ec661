/*
 * Feeds small JSON fragments to the snapshot mapping and compares the texts it would show. Table
 * cases check single cells of the funds and position rows by column index. Later tests cover whole
 * snapshots with absent or malformed parts, and the stricter path that collects positions for an
 * account sync.
 */
#include "quorvel/gateway/qmt/snapshot_mapping.h"

#include <gtest/gtest.h>

namespace quorvel::gateway::qmt {
namespace {

using nlohmann::json;

TEST(SnapshotMapping, FundsRowLooksUpAndDerives) {
  struct Case {
    const char* name;
    json account;
    size_t column;
    std::string shown;
  };
  // Candidate names are tried in order, so m_davailable beats cash although cash sorts first.
  // Among keys matching the same candidate the smaller one wins, cash before m_dcash. Whole
  // numbers keep their form, 5, while fractions get two decimals, 8.50.
  const Case cases[] = {
      {"total from cash and market value",
       {{"total_assets", 0}, {"m_davailable", 1000.5}, {"m_dmarketvalue", 2000}},
       1,
       "3000.50"},
      {"letter case ignored", {{"m_dBalance", 5}}, 1, "5"},
      {"first candidate wins", {{"cash", 1}, {"m_davailable", 2}}, 3, "2"},
      {"smaller key wins within a candidate", {{"cash", 1}, {"m_dcash", 2}}, 3, "1"},
      {"close profit before today profit", {{"m_dtodayprofit", 1}, {"m_dcloseprofit", 2}}, 5, "2"},
      {"absent", json::object(), 6, "—"},
      {"null", {{"m_dfrozen", nullptr}}, 6, "—"},
      {"text unchanged", {{"m_dcommission", "1.2345"}}, 7, "1.2345"},
      {"chinese key", {{"可用资金", 8.5}}, 3, "8.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapAccountFunds(c.account, nullptr).cells[c.column], c.shown);
  }
}

TEST(SnapshotMapping, PositionTexts) {
  struct Case {
    const char* name;
    json position;
    size_t column;
    std::string shown;
  };
  // A ratio of exactly 1 still counts as a fraction and shows 100.00%, while 3.4 is already a
  // percentage. With no ratio given it is derived: 12.5 / 250 = 5.00%.
  const Case cases[] = {
      {"ratio as fraction", {{"m_dProfitRatio", 0.034}}, 8, "3.40%"},
      {"ratio as percent", {{"m_dProfitRatio", 3.4}}, 8, "3.40%"},
      {"ratio one", {{"m_dProfitRatio", 1.0}}, 8, "100.00%"},
      {"ratio from profit and cost", {{"m_dPositionProfit", 12.5}, {"m_dPositionCost", 250}}, 8, "5.00%"},
      {"name skips exchange names",
       {{"m_strExchangeName", "上交所"}, {"m_strInstrumentName", "浦发银行"}},
       1,
       "浦发银行"},
      {"profit from closed and floating", {{"m_dCloseProfit", 1.5}, {"m_dFloatProfit", 2}}, 7, "3.50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MapPosition(c.position).cells[c.column], c.shown);
  }
}

TEST(SnapshotMapping, CallerCandidatesMatchInAnyCase) {
  EXPECT_EQ(TextLookup({"M_DBALANCE"}, nlohmann::json{{"m_dBalance", 5}}), "5");
}

TEST(SnapshotMapping, ShownNumbersAndSigns) {
  EXPECT_EQ(ParseShownNumber("12.5%"), 12.5);
  EXPECT_EQ(ParseShownNumber(" 3.4abc "), 3.4);
  for (const char* nothing : {"—", "-", "–", "", "abc"}) EXPECT_FALSE(ParseShownNumber(nothing)) << nothing;
  // The bare 7 is not an object and is skipped, so the summed profit is -20 + 5 = -15.
  const json positions = json::array({{{"m_dPositionProfit", -20}}, {{"m_dPositionProfit", 5}}, 7});
  const auto row = MapAccountFunds({{"m_dBalance", 100}}, &positions);
  EXPECT_EQ(row.cells[4], "-15.00");
  EXPECT_EQ(row.profit_sign, -1);
}

TEST(SnapshotMapping, SnapshotPartsAndErrors) {
  auto view = MapSnapshot(R"({"account":[{"m_dbalance":100000}],"positions":[]})");
  ASSERT_TRUE(view.funds && view.positions);
  EXPECT_EQ(view.funds->cells[1], "100000");
  EXPECT_TRUE(view.positions->empty());
  // A missing account leaves funds unset, unlike the empty positions list above, which is present
  // but empty. The stray 3 is dropped.
  view = MapSnapshot(R"({"positions":[{"m_strInstrumentID":"600000"},3]})");
  EXPECT_FALSE(view.funds);
  ASSERT_EQ(view.positions->size(), 1u);
  EXPECT_THROW(MapSnapshot("{not json"), std::exception);
}

TEST(AccountSync, CollectsOnlyPositionsWithVolumeSymbolAndCost) {
  // The first entry alone qualifies; the others have no volume, a dash for a symbol, or no cost
  // price. Its volume 100.9 is cut to 100, and the cost uses the open price: 100 x 10 = 1000.
  const auto collected =
      CollectAccountSync(R"({"account_id":7,"account":[{"m_dAvailable":"1000.5"}],"positions":[
      {"m_strInstrumentID":"600000","m_nVolume":100.9,"m_dOpenPrice":10,"m_dLastPrice":11},
      {"m_strInstrumentID":"600001","m_nVolume":0,"m_dOpenPrice":10},
      {"m_strInstrumentID":"—","m_nVolume":5,"m_dOpenPrice":10},
      {"m_strInstrumentID":"600002","m_nVolume":5}]})");
  ASSERT_TRUE(collected.ok());
  EXPECT_EQ(collected.value().account_name, "(未知)");
  EXPECT_DOUBLE_EQ(collected.value().available_cash, 1000.5);
  ASSERT_EQ(collected.value().entries.size(), 1u);
  EXPECT_EQ(collected.value().entries[0].volume, 100);
  EXPECT_DOUBLE_EQ(collected.value().cost_total, 1000.0);
  EXPECT_FALSE(CollectAccountSync(R"({"account":[1]})").ok());
}

TEST(AccountSync, StrategyIdInput) {
  EXPECT_EQ(ParseStrategyIdInput(" 12 "), 12);
  // Trailing letters are refused here, whereas ParseShownNumber ignores them. The last text
  // exceeds the 32 bits of a strategy id.
  for (const char* bad : {"12a", "0", "-3", "", "99999999999"})
    EXPECT_FALSE(ParseStrategyIdInput(bad)) << bad;
}

}  // namespace
}  // namespace quorvel::gateway::qmt
