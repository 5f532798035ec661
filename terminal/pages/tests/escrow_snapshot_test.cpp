// The trade-escrow account snapshot: the JSON contract with its type rules,
// and the panel applying snapshots in time order.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "pages/escrow/account_snapshot.h"
#include "pages/escrow/investor_log.h"
#include "pages/frame/page_model.h"
#include "pages/logs/conpty_log_view.h"
#include "pages_test_support.h"
#include "quorvel/net/push_records.h"
#include "zov/uikit/list_ui.h"

namespace quorvel::pages {
namespace {

using namespace zov::uikit;

// Follows account snapshots and investor logs from raw input to what the page shows.
// ParseAccountSnapshot and the text formatters are checked as plain functions; after that, JSON is
// handed to ApplyLiveAccountSnapshot on a headless page, which updates the labels, the lists and
// the order ticket. A watched account comes first, and the timestamp of the last applied snapshot
// decides whether a later one is accepted. Log lines pass a similar gate: the investor whose log
// view is open decides which batches reach the view, and the view has to be flushed before its
// lines can be read.
TEST(AccountSnapshotTest, ReadsTheContractWithItsTypeRules) {
  auto full = ParseAccountSnapshot(R"({"timestamp":100,"market":"futures",
      "account":[{"m_dBalance":1000.5,"m_dAvailable":800,"m_dFrozenMargin":1,"m_dFrozenCash":2}],
      "positions":[{"m_strInstrumentID":"sh600000","m_nVolume":300,"m_nCanUseVolume":true,"m_dProfitRate":0.0123}],
      "orders":[{"m_strInstrumentID":"sh600000","m_nDirection":48,"m_nOrderStatus":55}]})");
  ASSERT_TRUE(full.ok()) << full.message();
  EXPECT_DOUBLE_EQ(full->timestamp, 100);
  EXPECT_TRUE(full->futures);
  ASSERT_TRUE(full->funds.has_value());
  // The amounts come from the first element of the "account" array; the table below shows that a
  // bare object there yields no funds.
  EXPECT_DOUBLE_EQ(full->funds->available, 800);
  ASSERT_EQ(full->positions.size(), 1u);
  EXPECT_EQ(full->positions[0].can_use, 1);  // true reads as 1
  // Order statuses are character codes: 55 is '7', which reads as partly filled.
  EXPECT_EQ(SnapshotOrderStatusText(full->orders[0].status), "部分成交");

  // Separates tolerated input from rejected input. An account of the wrong shape or with no
  // element merely leaves the funds unset, and one empty object counts as funds present. A null or
  // wrongly typed value in a field that is read fails the whole parse.
  struct Case {
    const char* name;
    const char* json;
    bool ok;
    bool funds;
  } cases[] = {
      {"account as an object", R"({"account":{"m_dBalance":1}})", true, false},
      {"empty account", R"({"account":[]})", true, false},
      {"account of one empty object", R"({"account":[{}]})", true, true},
      {"null volume", R"({"positions":[{"m_nVolume":null}]})", false, false},
      {"text where a number is read", R"({"timestamp":"100"})", false, false},
      {"number where a text is read", R"({"market":1})", false, false},
      {"root not an object", R"([1,2])", false, false},
      {"syntax error", R"({"timestamp":)", false, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    auto parsed = ParseAccountSnapshot(row.json);
    EXPECT_EQ(parsed.ok(), row.ok);
    if (parsed.ok()) {
      // The value exists on success alone, so a failed row must not reach this.
      EXPECT_EQ(parsed->funds.has_value(), row.funds);
    }
    if (!parsed.ok()) {
      EXPECT_FALSE(parsed.message().empty());
    }
  }
}

TEST(AccountSnapshotTest, StatusesAndInsertTimes) {
  EXPECT_EQ(SnapshotOrderStatusText('0'), "未报");
  EXPECT_EQ(SnapshotOrderStatusText('5'), "全部成交");
  // ':' is code 58, directly after '9'. The next code, 59, falls outside the table and gives "--".
  EXPECT_EQ(SnapshotOrderStatusText(':'), "拒单");
  EXPECT_EQ(SnapshotOrderStatusText(59), "--");
  // Eight digits gain dashes and six digits gain colons. A date that already has dashes is kept,
  // and the joining space stays even when the time is empty; "--" appears when both are empty.
  EXPECT_EQ(FormatOrderInsertTime("20240105", "093000"), "2024-01-05 09:30:00");
  EXPECT_EQ(FormatOrderInsertTime("2024-01-05", ""), "2024-01-05 ");
  EXPECT_EQ(FormatOrderInsertTime("", ""), "--");
}

class EscrowSnapshotPanelTest : public testing::PagesTest {
 protected:
  // The control must exist, since the result of Find is used unchecked.
  std::string Text(const char* name) { return Find(name)->GetText(); }
  int Rows(const char* name) { return dynamic_cast<CListUI*>(Find(name))->GetCount(); }
};

TEST_F(EscrowSnapshotPanelTest, SnapshotsApplyInTimeOrderAndAFailureSaysWhy) {
  Open();
  frame_->SwitchTopPage(kTopPageStrategy);
  frame_->SwitchStrategyPage(kPageTradeEscrow);
  // Watching takes the channel and shows the panel at once, with placeholders until the first
  // snapshot arrives.
  pages_->escrow().WatchSnapshotAccount("880001", 5);
  EXPECT_TRUE(channels_.held.count("accountsnapshot.880001"));
  EXPECT_TRUE(Find("panel.tradeescrow.snapshot")->IsVisible());
  EXPECT_EQ(Text("label.tradeescrow.snapshot.time"), "暂无数据");
  EXPECT_EQ(Text("label.tradeescrow.balance"), "--");

  pages_->Escrow().ApplyLiveAccountSnapshot(
      1,
      R"({"timestamp":100,"account":[{"m_dBalance":5000,"m_dAvailable":4000.5}],
      "positions":[{"m_strInstrumentID":"sh600000","m_strDirection":"多","m_nVolume":300,"m_nCanUseVolume":200,
                    "m_dProfitRate":0.0123}],
      "orders":[{"m_strInstrumentID":"sh600000","m_nOrderStatus":53,"m_strInsertDate":"20240105","m_strInsertTime":"093000"}]})");
  EXPECT_EQ(Text("label.tradeescrow.balance"), "5000.00");
  EXPECT_EQ(Text("label.tradeescrow.available"), "4000.50");
  // The available amount also feeds the order ticket, which sizes and checks buys against it.
  EXPECT_DOUBLE_EQ(pages_->escrow().escrow_ticket().funds, 4000.5);
  EXPECT_EQ(Rows("list.tradeescrow.positions"), 1);
  EXPECT_EQ(Text("label.tradeescrow.pos.count"), "1 条");
  EXPECT_EQ(Text("label.tradeescrow.ord.count"), "1 条");
  auto* order_row =
      dynamic_cast<CContainerUI*>(dynamic_cast<CListUI*>(Find("list.tradeescrow.orders"))->GetItemAt(0));
  // The order carries no m_nDirection, and its side cell then reads as a sell.
  EXPECT_EQ(order_row->GetItemAt(2)->GetText(), "卖");
  // 53 is the character code of '5', fully filled.
  EXPECT_EQ(order_row->GetItemAt(6)->GetText(), "全部成交");
  EXPECT_EQ(order_row->GetItemAt(7)->GetText(), "2024-01-05 09:30:00");
  auto* position_row =
      dynamic_cast<CContainerUI*>(dynamic_cast<CListUI*>(Find("list.tradeescrow.positions"))->GetItemAt(0));
  // The rate arrives as a ratio: 0.0123 times 100, with two decimals, is 1.23%.
  EXPECT_EQ(position_row->GetItemAt(8)->GetText(), "1.23%");

  // An older push is dropped; one without a time is applied.
  pages_->Escrow().ApplyLiveAccountSnapshot(1, R"({"timestamp":99,"account":[{"m_dBalance":1}]})");
  // 99 is below the applied 100, so the balance of 1 must not show.
  EXPECT_EQ(Text("label.tradeescrow.balance"), "5000.00");
  pages_->Escrow().ApplyLiveAccountSnapshot(1, R"({"market":"futures","account":{"m_dBalance":1}})");
  // With no timestamp the order check is passed over. Its account is an object and not an array,
  // so there are no funds and the labels return to "--" instead of keeping 5000.00.
  EXPECT_EQ(Text("label.tradeescrow.balance"), "--");
  EXPECT_EQ(Text("label.tradeescrow.available"), "--");
  // The futures market swaps two captions; the next snapshot names no market and restores the
  // first of them.
  EXPECT_EQ(Text("label.tradeescrow.marketvalue.caption"), "保证金");
  EXPECT_EQ(Text("label.tradeescrow.initbalance.caption"), "上日结存");
  pages_->Escrow().ApplyLiveAccountSnapshot(1, R"({"timestamp":101,"account":[{}]})");
  // An empty account object means funds that are all zero, shown as "0.00", as opposed to "--" for
  // no funds at all.
  EXPECT_EQ(Text("label.tradeescrow.balance"), "0.00");
  EXPECT_EQ(Text("label.tradeescrow.marketvalue.caption"), "持仓市值");

  pages_->Escrow().ApplyLiveAccountSnapshot(1, R"({"timestamp":102,"positions":[{"m_nVolume":null}]})");
  // rfind with position 0 tests for a prefix, so whatever follows "解析失败 " is left open. The
  // figures are cleared too, so old amounts do not stand beside a failure.
  EXPECT_EQ(Text("label.tradeescrow.snapshot.time").rfind("解析失败 ", 0), 0u);
  EXPECT_EQ(Text("label.tradeescrow.balance"), "--");

  // Another investor: no channel, the panel hidden.
  pages_->escrow().UnwatchSnapshotAccount();
  EXPECT_FALSE(channels_.held.count("accountsnapshot.880001"));
  EXPECT_FALSE(Find("panel.tradeescrow.snapshot")->IsVisible());
  EXPECT_EQ(pages_->Escrow().TradeEscrowAccountId(), "");
}

TEST_F(EscrowSnapshotPanelTest, TheTicketsSellableFollowsTheSnapshot) {
  Open();
  pages_->escrow().WatchSnapshotAccount("880001", 5);
  // The ticket's code has no market prefix while the snapshot says sh600000; the two must still be
  // matched.
  pages_->escrow().escrow_ticket().symbol = "600000";
  pages_->escrow().escrow_ticket().sellable = 900;
  pages_->Escrow().ApplyLiveAccountSnapshot(
      1, R"({"timestamp":5,"positions":[{"m_strInstrumentID":"sh600000","m_nCanUseVolume":400}]})");
  EXPECT_EQ(pages_->escrow().escrow_ticket().sellable, 400);
  // Stamped 6 so that it is newer than 5 and gets applied. A code missing from the positions has
  // nothing to sell, so 400 drops to 0.
  pages_->Escrow().ApplyLiveAccountSnapshot(1, R"({"timestamp":6,"positions":[]})");
  EXPECT_EQ(pages_->escrow().escrow_ticket().sellable, 0);
}

}  // namespace
}  // namespace quorvel::pages

namespace quorvel::pages {
namespace {

TEST(InvestorLogTest, KnownLevelsBecomeLines) {
  std::vector<stStrategyLog> entries = {{1704159000, 1, "启动"}, {1704159001, 5, "跳过"}, {0, 3, "断开"}};
  // 1704159000 is 01:30 UTC, shown as 09:30 China time. Level 5 is left out, a time of 0 becomes
  // "--", and line breaks stand between lines but not after the last.
  EXPECT_EQ(FormatInvestorLogText(entries), "2024-01-02 09:30:00 [info] 启动\n-- [error] 断开");
  // When no entry has a known level, the text is empty.
  EXPECT_EQ(FormatInvestorLogText({{1, 9, "x"}}), "");
}

class InvestorLogPageTest : public testing::PagesTest {
 protected:
  // Flushes first, because appended lines wait for the flush before they show in the view. Each
  // line comes back as "level|text", and a missing view gives an empty list.
  std::vector<std::string> Lines() {
    pages_->Logs().FlushStrategyLogViews();
    std::vector<std::string> lines;
    if (auto* view = dynamic_cast<CConPTYLogView*>(Find("label.stgylog.tradeescrow"))) {
      for (const LogLine& line : view->lines()) lines.push_back(fmt::format("{}|{}", line.level, line.plain));
    }
    return lines;
  }
};

TEST_F(InvestorLogPageTest, OnlyTheFollowedInvestorsLinesArrive) {
  // Added before the page opens so that the hint can name the account beside the id.
  AddInvestor(12, "ctp", "880012");
  Open();
  pages_->escrow().OpenInvestorLogView(12);
  pages_->escrow().OpenInvestorLogView(12);
  // Opening the same investor's view again asks for the channel again.
  EXPECT_EQ(std::count(channels_.calls.begin(), channels_.calls.end(), "+investorlog.12"), 2);
  EXPECT_EQ(Find("label.tradeescrow.log.hint")->GetText(), "投资人 12 · 880012");

  auto batch = std::make_shared<quorvel::net::T_UpdateStrategyLog>();
  batch->id = 12;
  batch->logs = {{1704159000, 1, "a"}, {1704159000, 5, "b"}, {1704159000, 3, "c"}};
  pages_->Escrow().AppendInvestorLog(batch);
  // A copy of the batch itself, not of the pointer, so that changing the id leaves the first batch
  // addressed to 12.
  auto other = std::make_shared<quorvel::net::T_UpdateStrategyLog>(*batch);
  other->id = 13;
  pages_->Escrow().AppendInvestorLog(other);
  std::vector<std::string> lines = Lines();
  // Two of six lines: level 5 is dropped from the batch for 12, and the whole batch for 13 is
  // ignored.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "1|a");  // [info]
  EXPECT_EQ(lines[1], "3|c");  // [error]

  // Stored lines of an investor no longer followed are dropped.
  auto stored = std::make_shared<stStrategyLog>(stStrategyLog{1704159000, 1, "旧"});
  pages_->escrow().OpenInvestorLogView(14);
  EXPECT_TRUE(channels_.held.count("investorlog.14"));
  // Following 14 gives up 12 entirely, even though 12 was opened twice.
  EXPECT_FALSE(channels_.held.count("investorlog.12"));
  // Returns true although nothing is shown: lines for an investor no longer followed count as
  // handled.
  EXPECT_TRUE(pages_->Escrow().AppendStoredInvestorLogs(12, {stored}));
  // Empty for two reasons: the late lines for 12 were dropped, and the switch to 14 cleared what
  // 12 had shown.
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(pages_->Escrow().AppendStoredInvestorLogs(14, {stored}));
  EXPECT_EQ(Lines().size(), 1u);
}

}  // namespace
}  // namespace quorvel::pages
