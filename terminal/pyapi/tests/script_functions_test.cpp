// The script functions' bodies as plain C++ over the context and the reference data.
#include "pyapi/script_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <tuple>
#include <vector>

#include "net/trade_client.h"
#include "pyapi/sound_player.h"
#include "strategy/fill_rule.h"
#include "strategy/kline_cache.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "strategy/strategy_portfolio.h"
#include "strategy/window_poster.h"
#include "strategy_test_support.h"

using quorvel::net::CurrentReferenceData;
using quorvel::net::PublishReferenceData;
using quorvel::net::ReferenceData;

namespace {

using namespace quorvel;
using strategy::StrategyContext;

// Stands in for the real sound player while a test runs. Paths are kept in play order, so a test
// can check both which sound came last and how many were played.
class RecordingSounds final : public pyapi::ISoundPlayer {
 public:
  void Play(const std::string& path) override { played.push_back(path); }
  std::vector<std::string> played;
};

// Shared fixture. The context, the published reference data, the sound player and the run settings
// outlive a single test, so what SetUp installs must be taken out again in TearDown or the next
// test would see it.
class ScriptFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    strategy::StrategyRunParams params;
    params.strategy_id = 5;
    // The context receives the addresses of fixture members, which die with the fixture. TearDown
    // starts it again with empty handles before that happens. The first handle, the order client,
    // is null here; ServiceRunOrdersTest fills it.
    StrategyContext::Instance().Start(strategy::EngineHandles{nullptr, &cache_, &portfolio_, &window_},
                                      params, nullptr);
    // Seconds, unlike tick timestamps, which are milliseconds. 10:00 lies after the 9:31 ticks
    // that Trade() makes.
    StrategyContext::Instance().SetTimestamp(quorvel::strategy::testing::Wall(2024, 1, 2, 10, 0));
    portfolio_.SetTradeLineStream(nullptr);
    portfolio_.set_starting_cash(10'000'000);
    pyapi::SetSoundPlayer(&sounds_);
    // Clears an order timeout or position mode left behind by an earlier test in the same process.
    pyapi::ResetRunSettings();
    // The data set is filled first and published as a whole. Its gaps matter: only rb2505 is
    // listed as a contract, ag exists as a product alone, and sh600001 and sh600002 carry marks
    // without being in the stock map.
    auto data = std::make_shared<ReferenceData>();
    data->stockMap["sh600000"] = stStocks{"sh600000", "600000", "浦发银行", "银行", 100, 0.01};
    data->instrumentMap["rb2505"] =
        stInstrumentData{"rb2505", "螺纹钢2505", 0, "SHFE", "rb", 10, 1.0, 0.1, 0.12};
    data->productMap["ag"] = stProductData{"ag", "白银", "SHFE", 15, 1};
    data->mainInstrumentList = {"rb2505", "ru2505", "r2505"};
    data->zovStockSet["sh600001"] = true;
    data->hotTopicSets[1]["sh600001"] = true;
    data->popularityRankMap["sh600002"] = 7;
    PublishReferenceData(data);
    // The context holds a pointer to this map, so a later Trade() call changes the market the next
    // order meets without setting anything again.
    StrategyContext::Instance().SetLastTrades(&trades_);
  }
  // Pointers to fixture members are replaced here, while those members still exist. Empty
  // reference data is published so that the symbols above do not reach later tests.
  void TearDown() override {
    StrategyContext::Instance().SetLastTrades(nullptr);
    pyapi::SetSoundPlayer(nullptr);
    PublishReferenceData(std::make_shared<ReferenceData>());
    StrategyContext::Instance().Start(strategy::EngineHandles{}, strategy::StrategyRunParams{}, nullptr);
    StrategyContext::Instance().SetUniverse({});
  }

  // The market the orders meet: `symbol` last traded at `price`.
  strategy::T_TickData& Trade(const std::string& symbol, float price) {
    // A deque keeps references to its elements valid when it grows at the end. With a vector, a
    // second Trade() could reallocate and leave the pointers in trades_ dangling.
    strategy::T_TickData& tick = ticks_.emplace_back();
    tick.symbol = symbol;
    tick.timestamp = quorvel::strategy::testing::Wall(2024, 1, 2, 9, 31) * 1000;
    tick.price = price;
    tick.volume = 100;
    // A second trade of the same symbol replaces the pointer, so the newest price counts; the
    // older tick stays in ticks_ unused.
    trades_[symbol] = &tick;
    return tick;
  }

  std::deque<strategy::T_TickData> ticks_;
  strategy::DayLastTrades trades_;
  strategy::KLineCache cache_;
  strategy::StrategyPortfolio portfolio_;
  quorvel::strategy::testing::RecordingPoster window_;
  RecordingSounds sounds_;
  quorvel::strategy::testing::LogCapture log_;
};

// Of the five inputs, " rb2505 " and "rb2505" become one after trimming and the empty one is
// dropped, which leaves three symbols in sorted order.
TEST_F(ScriptFunctionsTest, SetUniverseTrimsSortsAndPostsOnce) {
  pyapi::set_universe({" rb2505 ", "rb2505", "", "sh600000", "ag2506"});
  EXPECT_EQ(pyapi::get_universe(), (std::vector<std::string>{"ag2506", "rb2505", "sh600000"}));
  const auto posted = window_.All<strategy::SymbolDataList>(strategy::kMsgUniverse);
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_EQ(posted[0].size(), 2u);  // the product-only symbol gets no record
  EXPECT_EQ(posted[0][0]->symbol, "rb2505");
  EXPECT_EQ(posted[0][0]->price_digits, 0);
  EXPECT_EQ(posted[0][1]->price_digits, 2);
  EXPECT_EQ(posted[0][1]->wide_name, u"浦发银行");
  // The positions exist as soon as the universe is set, before any order. Their multipliers come
  // from three places: the listed contract (10), the product for the unlisted ag2506 (15) and the
  // stock record (100).
  EXPECT_EQ(portfolio_.GetPosition("rb2505")->multiplier, 10);
  EXPECT_DOUBLE_EQ(portfolio_.GetPosition("rb2505")->short_margin_ratio, 0.12);
  EXPECT_EQ(portfolio_.GetPosition("ag2506")->multiplier, 15);
  EXPECT_EQ(portfolio_.GetPosition("sh600000")->multiplier, 100);
}

TEST_F(ScriptFunctionsTest, ReferenceLookupsFollowTheirRules) {
  // Each query is answered in turn and its matches are appended in list order without removing
  // repeats: "r" finds all three entries, then "rb" finds rb2505 again, which makes four.
  EXPECT_EQ(pyapi::get_main_instrument({"r", "rb"}),
            (std::vector<std::string>{"rb2505", "ru2505", "r2505", "rb2505"}));
  // An empty query matches the whole list.
  EXPECT_EQ(pyapi::get_main_instrument({""}).size(), 3u);
  // An unknown stock answers with a multiple of 1, so a size computed from it is neither zero nor
  // divided by zero.
  EXPECT_EQ(pyapi::get_stockinfo("nosuch").multiple, 1);
  EXPECT_EQ(CurrentReferenceData()->FindStock("nosuch"), nullptr);
  EXPECT_EQ(pyapi::get_instrument("rb2505").multiplier, 10);
  struct Row {
    double tick;
    int32_t digits;
  };
  // The digits are not simply the decimals written in the tick: 0.2 gives 1, but 0.1 gives 2 and
  // 0.01 gives 3. Ticks of 1, 5 and 0 give none.
  for (const Row row : {Row{0.2, 1}, Row{0.1, 2}, Row{0.01, 3}, Row{1, 0}, Row{5, 0}, Row{0, 0}}) {
    EXPECT_EQ(strategy::PriceDigitsOfTick(row.tick), row.digits) << row.tick;
  }
  // Starting again with default parameters takes away the strategy id 5 from SetUp, which is what
  // makes get_default_universe refuse.
  StrategyContext::Instance().Start(strategy::EngineHandles{}, strategy::StrategyRunParams{}, nullptr);
  EXPECT_TRUE(pyapi::get_default_universe().empty());
  EXPECT_TRUE(log_.Contains("get_default_universe: strategy_id 无效"));
}

TEST_F(ScriptFunctionsTest, SettingsRefuseBadValues) {
  pyapi::set_order_timeout_seconds(30);
  // A negative timeout is ignored, not clamped: the earlier 30 stays in force. Clamping to 0 would
  // silently switch the timeout off, since 0 is the value that disables it.
  pyapi::set_order_timeout_seconds(-5);
  EXPECT_EQ(pyapi::OrderTimeoutSeconds(), 30);
  EXPECT_TRUE(log_.Contains("set_order_timeout_seconds: 忽略负数 -5，请使用 0 关闭超时撤单"));
  pyapi::set_position_mode(1);
  // Modes 2 and -1 are both refused and leave mode 1 in place, so the last valid choice wins over
  // the last call.
  pyapi::set_position_mode(2);
  pyapi::set_position_mode(-1);
  EXPECT_EQ(pyapi::get_position_mode(), 1);
  pyapi::ResetRunSettings();
  EXPECT_EQ(pyapi::get_position_mode(), 0);
  EXPECT_EQ(pyapi::OrderTimeoutSeconds(), 0);
}

TEST_F(ScriptFunctionsTest, HistoryBarsCopiesTheLastCountBars) {
  cache_.Init();
  std::vector<stKLineData> bars;
  // Bar number idx has idx as its price, so a close read back tells which bar it is.
  for (int idx = 0; idx < 10; ++idx) {
    bars.push_back(stKLineData{quorvel::strategy::testing::Wall(2024, 1, 2, 9, 31 + idx), 1.0 * idx,
                               1.0 * idx, 1.0 * idx, 1.0 * idx, 10});
  }
  cache_.PutBars("sh600000", "1m", bars);
  // Four of the ten bars, closes 6, 7, 8 and 9, with the oldest first.
  const auto last4 = pyapi::HistoryBars("sh600000", 4, "1m");
  ASSERT_EQ(last4.size(), 4u);
  EXPECT_EQ(last4.front().close, 6.0);
  EXPECT_EQ(last4.back().close, 9.0);
  // Asking for more than the cache holds gives what there is. A count of zero or below, or an
  // unknown symbol, gives an empty result and no error.
  EXPECT_EQ(pyapi::HistoryBars("sh600000", 50, "1m").size(), 10u);
  EXPECT_TRUE(pyapi::HistoryBars("sh600000", 0, "1m").empty());
  EXPECT_TRUE(pyapi::HistoryBars("sh600000", -3, "1m").empty());
  EXPECT_TRUE(pyapi::HistoryBars("nosuch", 4, "1m").empty());
}

TEST_F(ScriptFunctionsTest, SaveZndpStocksSortsMarksAndPosts) {
  std::vector<strategy::stZndpStockData> rows(3);
  // The only row with a pool mark and a hot topic gets the lowest jgjk. After the descending sort
  // it must be last, which shows that the marks move with their row.
  rows[0].symbol = "sh600001";
  rows[0].jgjk = 1.5;
  rows[0].bullbear = 2;
  rows[1].symbol = "sh600002";
  rows[1].jgjk = 3.0;
  rows[2].symbol = "sh600003";
  rows[2].jgjk = 2.0;
  pyapi::save_zndp_stocks(rows);
  const auto posted = window_.All<strategy::ZndpStockList>(strategy::kMsgZndpStocks);
  ASSERT_EQ(posted.size(), 1u);
  ASSERT_EQ(posted[0].size(), 3u);
  EXPECT_EQ(posted[0][0]->jgjk, 3.0);
  EXPECT_EQ(posted[0][1]->jgjk, 2.0);
  EXPECT_EQ(posted[0][2]->jgjk, 1.5);
  EXPECT_EQ(posted[0][0]->popularity_rank, 7);
  EXPECT_EQ(posted[0][2]->stock_pool, 1);
  EXPECT_EQ(posted[0][2]->bullbear, 2);
  // The topic number is the index into the flags: the symbol sits in hotTopicSets[1], so only
  // element 1 is set.
  EXPECT_EQ(posted[0][2]->hot_topics, (std::array<uint8_t, 5>{0, 1, 0, 0, 0}));
  // Marking must not add the symbols it looks up to the shared published data, as operator[] on a
  // map would.
  EXPECT_EQ(CurrentReferenceData()->zovStockSet.count("sh600003"), 0u);
}

TEST_F(ScriptFunctionsTest, OrdersReportAndSound) {
  Trade("rb2505", 10.0f);
  Trade("sh600000", 10.0f);
  // Order ids continue from this value, so the buy below gets id 5, the id that the close_order
  // calls use.
  portfolio_.last_order_id = 4;
  auto lot = pyapi::buy_open("rb2505", 10.0, 300);
  ASSERT_TRUE(lot);
  EXPECT_EQ(lot->orderid, 5);
  EXPECT_EQ(sounds_.played, (std::vector<std::string>{pyapi::kBuySound}));
  EXPECT_EQ(window_.All<Py_StrategyOrder>(strategy::kMsgOrder).size(), 1u);
  EXPECT_EQ(window_.All<strategy::Position>(strategy::kMsgHoldRow).size(), 1u);
  portfolio_.ReleaseNextDayLots();

  // Asking for 400 of a lot of 300 is refused outright; the part that could be closed is not
  // closed either.
  EXPECT_FALSE(pyapi::close_order(5, 11.0, 400));
  EXPECT_TRUE(log_.Contains("close_order: 可平量不足 open_order_id=5 剩余=300 请求=400"));
  EXPECT_FALSE(pyapi::close_order(0, 11.0, 0));
  EXPECT_TRUE(log_.Contains("close_order: open_order_id 无效 (0)"));

  // The market has to move up first: a sell at 11 against a last trade of 10 would not be reached
  // and would be refused.
  Trade("rb2505", 11.0f);
  // A quantity of 0 closes all that is left of the lot, here 300.
  auto closed = pyapi::close_order(5, 11.0, 0);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->qty, 300);
  EXPECT_EQ(sounds_.played.back(), pyapi::kSellSound);
  EXPECT_EQ(window_.All<StrategyOpenCloseOrder>(strategy::kMsgOpenClosePair).size(), 1u);
  EXPECT_TRUE(pyapi::get_open_orders("").empty());

  // order_lots books without reports or sound.
  const size_t posts = window_.size();
  ASSERT_TRUE(pyapi::order_lots("sh600000", 10.0, 2));
  EXPECT_EQ(window_.size(), posts);
  // The two sounds are those of the buy and the close above.
  EXPECT_EQ(sounds_.played.size(), 2u);
}

// An order meets the market as it stands when it is placed: the last trade
// of the trading day so far. A buy at or above it, or a sell at or below it,
// fills in full at that price; any other price, and every order before the
// day's first trade, is refused with one line. Arguments the ledger cannot
// hold are refused with one line naming them; the run goes on.
TEST_F(ScriptFunctionsTest, OrdersFillAtTheLastTradeOrAreRefused) {
  pyapi::set_universe({"rb2505"});                            // multiplier 10, margin 0.1 / 0.12
  // 10.05 in single precision widens to about 10.0500002. The expected fill is read back from the
  // tick because a ledger price compared with the literal 10.05 would not be equal.
  const double stock_last = Trade("sh600000", 10.05f).price;  // ticks carry single precision
  Trade("rb2505", 3217.0f);
  // A price above 32 that single precision cannot hold: typed as shown, it is the market's.
  const double high_last = Trade("ag2506", 1537.53f).price;
  struct Row {
    const char* name;
    std::function<pyapi::OrderPtr()> order;
    const char* log_line;  // the refusal; empty: none
    double fill_price;     // 0: refused
    int32_t qty;           // 0: not checked
  };
  // The rows run in order on one ledger, so the sell_close row can close a lot only because
  // earlier rows opened rb2505 long. The value buy shows the sizing: 20000 / 10.05 is about 1990
  // shares, cut to 1900 in lots of 100; at the typed price of 50 it would be 400.
  const Row rows[] = {
      {"buy below the last trade", [] { return pyapi::order_shares("sh600000", 10.04, 100); },
       "order_shares: sh600000 买价10.04低于现价10.05，市场未到此价，已拒绝", 0, 0},
      {"sell above the last trade", [] { return pyapi::sell_open("rb2505", 3218, 1); },
       "sell_open: rb2505 卖价3218高于现价3217，市场未到此价，已拒绝", 0, 0},
      {"buy at the shown last price", [] { return pyapi::order_shares("sh600000", 10.05, 100); }, "",
       stock_last, 100},
      {"buy at the tick's own price", [=] { return pyapi::order_shares("sh600000", stock_last, 100); }, "",
       stock_last, 100},
      {"sell far below fills at the last trade", [] { return pyapi::sell_open("rb2505", 1.0, 1); }, "", 3217,
       1},
      {"buy far above fills at the last trade", [] { return pyapi::buy_open("rb2505", 99999, 2); }, "", 3217,
       2},
      {"value buy above is sized at the last trade",
       [] { return pyapi::order_value("sh600000", 50, 20'000); }, "", stock_last, 1'900},
      {"market buy", [] { return pyapi::buy_open("rb2505", 0, 1); }, "", 3217, 1},
      {"sell at the last trade", [] { return pyapi::sell_close("rb2505", 3217, 1); }, "", 3217, 1},
      {"sell at a shown price above 32", [] { return pyapi::sell_open("ag2506", 1537.53, 1); }, "", high_last,
       1},
      {"buy at a shown price above 32", [] { return pyapi::buy_open("ag2506", 1537.53, 1); }, "", high_last,
       1},
      {"no trade yet today", [] { return pyapi::buy_open("ag2507", 5000, 1); },
       "buy_open: ag2507 本交易日尚无成交，没有可成交的市场，已拒绝", 0, 0},
      {"quantity beyond 32 bits", [] { return pyapi::order_shares("sh600000", 10.0, 30'000'000'000); },
       "order_shares: 参数 shares=30000000000 超出范围，已拒绝", 0, 0},
      {"value not a number", [] { return pyapi::order_value("sh600000", 10.0, HUGE_VAL); },
       "order_value: 参数 value=inf 不是有限数，已拒绝", 0, 0},
      {"price not a number", [] { return pyapi::buy_open("rb2505", std::nan(""), 1); },
       "buy_open: 参数 price=nan 不是有限数，已拒绝", 0, 0},
      {"unknown symbol", [] { return pyapi::order_shares("xx999999", 10.0, 100); },
       "order_shares: 未知代码 xx999999，已拒绝", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken before the order, so that a refusal is shown to leave the ledger's order list as it
    // was and a fill to add exactly one entry.
    const size_t orders = portfolio_.orders.size();
    const pyapi::OrderPtr order = row.order();
    if (row.fill_price > 0) {
      ASSERT_TRUE(order);
      EXPECT_EQ(portfolio_.orders.size(), orders + 1);
      // Exact equality is meant: the order books the market's own price, not the price typed in
      // the script.
      EXPECT_EQ(order->price, row.fill_price);
      if (row.qty > 0) {
        EXPECT_EQ(order->qty, row.qty);
      }
    } else {
      EXPECT_FALSE(order);
      EXPECT_EQ(portfolio_.orders.size(), orders);
    }
    if (*row.log_line != '\0') {
      // Counted, not just searched for, so a refusal logged twice fails as well.
      EXPECT_EQ(log_.Count(row.log_line), 1u) << log_.text();
    }
  }
  EXPECT_FALSE(log_.Contains("按最新价")) << log_.text();  // fills say nothing beyond their trade lines
}

// The rule alone: exact prices in the ledger's precision, no market without a trade.
TEST(FillRuleTest, JudgesAgainstTheLastTradeOnly) {
  T_TickData traded;
  traded.timestamp = 1000;
  traded.price = 1537.53f;
  // Left at its defaults: a tick that is in the map but has not traded must be judged like a
  // symbol that is missing from the map.
  T_TickData untraded;
  const strategy::DayLastTrades trades{{"ag2506", &traded}, {"rb2505", &untraded}};
  // 1537.53f widens to 1537.530029296875, a little above the typed 1537.53. Compared directly as
  // doubles, a buy at 1537.53 would fall short of the market, yet the rows expect it to fill.
  const double booked = traded.price;
  struct Row {
    const char* symbol;
    double price;
    bool buy;
    strategy::FillVerdict verdict;
  };
  // Each price is tried on the side where it matters: 1537.52 is too low to buy but good to sell,
  // and 1537.54 the reverse. Zero and negative prices act as market orders.
  const Row rows[] = {
      {"ag2506", 1537.53, true, strategy::FillVerdict::kFill},
      {"ag2506", 1537.53, false, strategy::FillVerdict::kFill},
      {"ag2506", booked, true, strategy::FillVerdict::kFill},
      {"ag2506", booked, false, strategy::FillVerdict::kFill},
      {"ag2506", 1537.52, true, strategy::FillVerdict::kNotReached},
      {"ag2506", 1537.54, false, strategy::FillVerdict::kNotReached},
      {"ag2506", 1537.54, true, strategy::FillVerdict::kFill},
      {"ag2506", 1537.52, false, strategy::FillVerdict::kFill},
      {"ag2506", 0, true, strategy::FillVerdict::kFill},
      {"ag2506", -1, false, strategy::FillVerdict::kFill},
      {"rb2505", 3217, true, strategy::FillVerdict::kNoMarket},
      {"sh600000", 10, false, strategy::FillVerdict::kNoMarket},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.symbol << " " << row.price << (row.buy ? " buy" : " sell"));
    const strategy::FillJudgement judgement = strategy::JudgeFill(&trades, row.symbol, row.price, row.buy);
    EXPECT_EQ(judgement.verdict, row.verdict);
    if (row.verdict == strategy::FillVerdict::kFill) {
      // A fill takes the last trade even when the order offers more, so a buy at 1537.54 still
      // books 1537.530029296875.
      EXPECT_EQ(judgement.price, booked);
    }
  }
  // With no trades map at all there is no market; the pointer is checked, not assumed.
  EXPECT_EQ(strategy::JudgeFill(nullptr, "ag2506", 1537.53, true).verdict, strategy::FillVerdict::kNoMarket);
}

// A contract the data centre no longer lists takes its product's terms (the
// multiplier and a listed contract's margin ratios), said once in the log.
TEST_F(ScriptFunctionsTest, AnUnlistedContractTakesItsProductsTerms) {
  // The fixture's only rb entry is the listed rb2505, so the 10, 0.1 and 0.12 expected below are
  // that contract's terms.
  pyapi::set_universe({"rb2405"});
  const auto pos = portfolio_.GetPosition("rb2405");
  EXPECT_EQ(pos->multiplier, 10);
  EXPECT_DOUBLE_EQ(pos->short_margin_ratio, 0.12);
  EXPECT_EQ(pos->exchange, "SHFE");
  EXPECT_EQ(log_.Count("合约 rb2405 不在合约表中，按品种 rb 计算：乘数 10，保证金率 多0.1 空0.12"), 1u);
  // Its reference data answers with the same terms, never blank defaults.
  const stInstrumentData reference = pyapi::get_instrument("rb2405");
  EXPECT_EQ(reference.symbol, "rb2405");
  EXPECT_EQ(reference.multiplier, 10);
  EXPECT_DOUBLE_EQ(reference.long_margin_ratio, 0.1);
  EXPECT_DOUBLE_EQ(reference.short_margin_ratio, 0.12);
  EXPECT_EQ(pyapi::get_instrument("zz9999").multiplier, stInstrumentData{}.multiplier);  // nothing names it
  // A 2-lot short at 3270 ties up 2 x 3270 x 10 x 0.12 = 7848, not the full 65400.
  portfolio_.set_starting_cash(1'000'000);
  Trade("rb2405", 3270.0f);
  ASSERT_TRUE(pyapi::sell_open("rb2405", 3270, 2));
  EXPECT_NEAR(pos->short_margin, 7848, 1e-6);
  // Available cash loses the margin and also the fee: 65400 x 0.00025 = 16.35, which leaves
  // 992135.65.
  EXPECT_NEAR(portfolio_.available_cash, 1'000'000 - 7848 - 2 * 3270 * 10 * 0.00025, 1e-6);
}

// A code whose digits name no month is no contract of its product: it has no
// terms and is refused by every order function with one line.
TEST_F(ScriptFunctionsTest, AContractMonthThatDoesNotExistIsRefused) {
  struct Row {
    const char* symbol;
    bool exists;
  };
  // The last two digits are the month: 99, 13 and 00 do not exist, and rb27 is too short to hold
  // both year and month. 05, 06 and 12 are valid, although none of these contracts is listed.
  const Row rows[] = {{"rb2799", false}, {"rb2413", false}, {"rb2400", false}, {"rb27", false},
                      {"rb2405", true},  {"rb2412", true},  {"ag2506", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.symbol);
    const stInstrumentData terms = pyapi::get_instrument(row.symbol);
    EXPECT_EQ(terms.symbol == row.symbol, row.exists);
    // Real terms here have a multiplier of 10 or 15, so anything not above 1 means that no terms
    // were found.
    EXPECT_EQ(terms.multiplier > 1, row.exists);
    // Every symbol gets a trade, even one that does not exist, so a refusal can only come from the
    // month and not from a missing market.
    Trade(row.symbol, 3270.0f);
    const auto order = pyapi::buy_open(row.symbol, 0, 1);
    EXPECT_EQ(order != nullptr, row.exists);
    EXPECT_EQ(log_.Count(std::string("buy_open: 合约 ") + row.symbol + " 的月份不存在，已拒绝"),
              row.exists ? 0u : 1u);
  }
}

// A Hong Kong futures contract, listed or another month of a listed one,
// answers with the terms the ledger books it at, never blank ones.
TEST_F(ScriptFunctionsTest, HongKongFuturesTermsAreTheLedgers) {
  // Works on a copy of the published data, so the fixture's records stay available and the
  // snapshot already handed out is not changed.
  auto data = std::make_shared<ReferenceData>(*CurrentReferenceData());
  data->marketSymbolMap["HSIF7"] = stMarketSymbolData{2000, "HSIF7", "恒指期货", "HSI Futures", 0, 7, 1, 1};
  data->marketSymbolMap["00700"] = stMarketSymbolData{2002, "00700", "腾讯控股", "Tencent", 2, 6, 100, 0.2};
  PublishReferenceData(data);
  // HSIF7 is in the map; HSIZ6 is not and has to take its terms from HSIF7.
  for (const char* symbol : {"HSIF7", "HSIZ6"}) {
    SCOPED_TRACE(symbol);
    const stInstrumentData terms = pyapi::get_instrument(symbol);
    EXPECT_EQ(terms.symbol, symbol);
    EXPECT_EQ(terms.product, "HSI");
    EXPECT_EQ(terms.multiplier, 1);
    EXPECT_DOUBLE_EQ(terms.price_tick, 1);
    EXPECT_DOUBLE_EQ(terms.long_margin_ratio, 1);
    // Setting the universe makes the ledger create the position, whose terms are then compared
    // with what get_instrument told the script. If the two differed, a script would size its
    // orders on other terms than those booked.
    pyapi::set_universe({symbol});
    const auto pos = portfolio_.GetPosition(symbol);
    EXPECT_EQ(pos->multiplier, terms.multiplier);
    EXPECT_DOUBLE_EQ(pos->long_margin_ratio, terms.long_margin_ratio);
    EXPECT_DOUBLE_EQ(pos->short_margin_ratio, terms.short_margin_ratio);
  }
  EXPECT_TRUE(pyapi::get_instrument("00700").symbol.empty());  // a stock has no contract terms
}

TEST(UniverseInstrumentsTest, StartUpBuildsKnownSymbolsOnly) {
  auto data = std::make_shared<ReferenceData>();
  // The tick of 0.2 is what gives the one price digit expected below.
  data->instrumentMap["rb2505"] = stInstrumentData{"rb2505", "螺纹钢2505", 0, "SHFE", "rb", 10, 0.2};
  PublishReferenceData(data);
  strategy::StrategyCore::LoadUniverseInstruments({"rb2505", "nosuch"});
  const auto built = strategy::UniverseInstruments();
  // An unknown symbol is left out altogether, with no blank record in its place.
  EXPECT_EQ(built.count("nosuch"), 0u);
  ASSERT_EQ(built.count("rb2505"), 1u);
  EXPECT_EQ(built.at("rb2505")->price_digits, 1);
  PublishReferenceData(std::make_shared<ReferenceData>());
}

}  // namespace

namespace {

// The trading centre as the runner's order client: what it was asked, and its answer.
class RecordingOrderClient final : public IStrategyReq {
 public:
  struct Call {
    std::string what;
    int strategy_id;
    std::string symbol;
    double price;
    int volume;
    std::string type;
  };
  // All four order methods end here. The call is stored before the reply is built, so the id
  // counts it: the first call after a clear gets 1 + 40 = 41.
  quorvel::net::TradeReply Answer(std::string what, int id, const std::string& symbol, double price,
                                  int volume, const std::string& type) {
    calls.push_back({std::move(what), id, symbol, price, volume, type});
    quorvel::net::TradeReply reply;
    // Code 0 stands for acceptance and 1001 for a refusal. The reply carries an order id in both
    // cases, so a caller has to go by the code.
    reply.code = refuse ? 1001 : 0;
    reply.message = refuse ? "资金不足" : "";
    reply.strategy_id = id;
    reply.order_id = static_cast<int32_t>(calls.size()) + 40;
    return reply;
  }
  bool StrategyAuth(const std::string&) override { return true; }
  void SetSymbols(const std::vector<std::string>&) override {}
  quorvel::net::TradeReply BuyOpen(int id, const std::string& s, double p, int v,
                                   const std::string& t) override {
    return Answer("BuyOpen", id, s, p, v, t);
  }
  quorvel::net::TradeReply SellClose(int id, const std::string& s, double p, int v, int, const std::string& t,
                                     int) override {
    return Answer("SellClose", id, s, p, v, t);
  }
  quorvel::net::TradeReply SellOpen(int id, const std::string& s, double p, int v,
                                    const std::string& t) override {
    return Answer("SellOpen", id, s, p, v, t);
  }
  quorvel::net::TradeReply BuyClose(int id, const std::string& s, double p, int v, int, const std::string& t,
                                    int) override {
    return Answer("BuyClose", id, s, p, v, t);
  }
  // The remaining overrides only satisfy the interface. They record nothing, so an order sent
  // through one of them would show up as a missing call.
  quorvel::net::TradeReply BuyOpenLimit(const std::string&, double, int) override { return {}; }
  quorvel::net::TradeReply SellCloseLimit(const std::string&, double, int) override { return {}; }
  quorvel::net::TradeReply CancelOrder(int, int, const std::string&) override { return {}; }
  std::vector<OpenHoldInfo> QueryOpenHolds(int, const std::string&, int) override { return {}; }
  void OnConnected() override {}
  void OnDisconnected() override {}

  std::vector<Call> calls;
  bool refuse = false;
};

// The same fixture with an order client in the handles and the switch to the trading centre turned
// on.
class ServiceRunOrdersTest : public ScriptFunctionsTest {
 protected:
  void SetUp() override {
    // The base set-up must run first: it starts the context without a client, and the second Start
    // below replaces those handles.
    ScriptFunctionsTest::SetUp();
    strategy::StrategyRunParams params;
    params.strategy_id = 5;
    StrategyContext::Instance().Start(strategy::EngineHandles{&client_, &cache_, &portfolio_, &window_},
                                      params, nullptr);
    pyapi::SetOrdersToTradingCentre(true);
  }
  void TearDown() override {
    // The switch is not part of the fixture, so it is turned off here; otherwise the orders of
    // later tests would bypass the ledger.
    pyapi::SetOrdersToTradingCentre(false);
    ScriptFunctionsTest::TearDown();
  }
  RecordingOrderClient client_;
};

// A strategy the services run sends its orders to the trading centre, never
// to the simulated ledger, and no fill rule of the replay judges them.
TEST_F(ServiceRunOrdersTest, OrdersGoToTheTradingCentre) {
  // No Trade() is called, so the replay's fill rule would refuse each of these for want of a
  // market. A price of 0 goes out as "MKT" and a positive one as "LMT"; -100 shares become a
  // SellClose of 100. Zero lots, a NaN price, a quantity beyond 32 bits, order_value and
  // close_order send nothing and give null.
  const struct {
    std::function<strategy::OrderPtr()> order;
    const char* call;  // empty: nothing sent
    double price;
    int volume;
    const char* type;
  } rows[] = {
      {[] { return pyapi::buy_open("rb2505", 3600, 2); }, "BuyOpen", 3600, 2, "LMT"},
      {[] { return pyapi::sell_open("rb2505", 0, 1); }, "SellOpen", 0, 1, "MKT"},
      {[] { return pyapi::buy_close("rb2505", 3500, 1); }, "BuyClose", 3500, 1, "LMT"},
      {[] { return pyapi::sell_close("rb2505", 3500, 3); }, "SellClose", 3500, 3, "LMT"},
      {[] { return pyapi::order_shares("sh600000", 10.5, 200); }, "BuyOpen", 10.5, 200, "LMT"},
      {[] { return pyapi::order_shares("sh600000", 10.5, -100); }, "SellClose", 10.5, 100, "LMT"},
      {[] { return pyapi::order_lots("rb2505", 0, 0); }, "", 0, 0, ""},
      {[] { return pyapi::buy_open("rb2505", NAN, 1); }, "", 0, 0, ""},
      {[] { return pyapi::buy_open("rb2505", 3600, 30'000'000'000); }, "", 0, 0, ""},
      {[] { return pyapi::order_value("sh600000", 10.5, 10000); }, "", 0, 0, ""},
      {[] { return pyapi::close_order(1, 0, 1); }, "", 0, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.call);
    // Emptied for each row, which keeps the count at one and the returned order id at 41.
    client_.calls.clear();
    const strategy::OrderPtr order = row.order();
    if (row.call[0] == '\0') {
      EXPECT_EQ(order, nullptr);
      EXPECT_TRUE(client_.calls.empty());
      continue;
    }
    ASSERT_EQ(client_.calls.size(), 1u);
    EXPECT_EQ(client_.calls[0].what, row.call);
    EXPECT_EQ(client_.calls[0].strategy_id, 5);
    EXPECT_EQ(client_.calls[0].price, row.price);
    EXPECT_EQ(client_.calls[0].volume, row.volume);
    EXPECT_EQ(client_.calls[0].type, row.type);
    ASSERT_NE(order, nullptr);
    // The script's order carries the id from the centre's reply, not one counted by the ledger.
    EXPECT_EQ(order->orderid, 41);
    EXPECT_EQ(order->qty, row.volume);
  }
  EXPECT_TRUE(portfolio_.orders.empty());  // the ledger booked nothing
  // A refusal gives None.
  client_.refuse = true;
  EXPECT_EQ(pyapi::buy_open("rb2505", 3600, 1), nullptr);
}

}  // namespace
