// The window's rules without a window: view texts and colours, list
// membership, the poller's change test, close-all, status tips, the title,
// the configuration search and the settings file.

#include "quorvel/gateway/sp/sp_views.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "quorvel/gateway/sp/sp_close_all.h"
#include "quorvel/gateway/sp/sp_settings_document.h"
#include "quorvel/gateway/sp/sp_status.h"

namespace quorvel::gateway::sp {
namespace {

namespace fs = std::filesystem;

// Fills both qty and volume_total from `total`. The counts are not checked against each other, so
// a test can build an overfilled order such as 4 of 3. Price, times and message keep their
// defaults, so two orders differ only in the arguments.
stStrategyOrder Order(int sid, int oid, int status, int traded, int total) {
  stStrategyOrder o;
  o.strategy_id = sid;
  o.order_id = oid;
  o.order_status = static_cast<uint8_t>(status);
  o.volume_traded = traded;
  o.volume_total = total;
  o.qty = total;
  o.buy_sell = 'B';
  o.symbol = "HSIH5";
  return o;
}

// `cost` is the amount for the whole position, not for one lot: 200 over 2 lots means an average
// of 100. The account number and reported profit stay at their defaults, and tests that need them
// set them afterwards.
SpPositionRow Position(const std::string& symbol, char side, int qty, double cost, double multiplier = 0) {
  SpPositionRow row;
  row.prod_code = symbol;
  row.side = side;
  row.net_qty = qty;
  row.cost_amount = cost;
  row.multiplier = multiplier;
  return row;
}

// A price of 0 stands for "no such price" and clears the matching has_ flag. Quote("L", 21050, 0,
// 21060) therefore has a last price and an ask but no bid.
SpQuoteSnap Quote(const std::string& symbol, double last, double bid = 0, double ask = 0) {
  SpQuoteSnap q;
  q.symbol = symbol;
  q.last_price = last;
  q.has_last = last > 0;
  q.bid = bid;
  q.has_bid = bid > 0;
  q.ask = ask;
  q.has_ask = ask > 0;
  q.decimals = 2;
  return q;
}

// A directory of its own for one test. Process id plus counter keeps names apart between processes
// and between instances in one process, and the destructor deletes the whole tree, so paths
// returned by Write must not be used after the object is gone.
class TempDir {
 public:
  TempDir()
      : path_(fs::temp_directory_path() /
              ("sp-views-" + std::to_string(::getpid()) + "-" + std::to_string(++n_))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  // Creates missing parent folders, so a name like "A/config/x.yml" works, and replaces the
  // content of an existing file. The temporary stream closes at the end of its statement, so the
  // text is written out before the path is returned.
  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    return file;
  }
  const fs::path& path() const { return path_; }

 private:
  static inline int n_ = 0;
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, the same as an empty file. Callers
// compare with non-empty text, so a missing file still fails their check.
std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- positions and funds

TEST(SpPositionViewTest, LongAndShortValuedAgainstTheLastPrice) {
  const SpQuoteSnap quote = Quote("HSIH5", 105);
  // Cost 200 over 2 lots gives the average 100.0000. At a last price of 105 the value is 2 * 105 =
  // 210.00, without the multiplier, and the profit is (105 - 100) * 2 * 50 = 500.00.
  const auto long_row = BuildPositionRow(Position("HSIH5", 'B', 2, 200, 50), &quote);
  EXPECT_EQ(long_row.texts[4], "100.0000");
  EXPECT_EQ(long_row.texts[5], "105.00");
  EXPECT_EQ(long_row.texts[6], "210.00");
  EXPECT_EQ(long_row.texts[7], "500.00");
  // The short row below expects this same colour for -500.00, so the sign of the profit alone does
  // not decide it.
  EXPECT_EQ(long_row.profit_colour, (SpColour{0xFD, 0x48, 0x47}));
  EXPECT_EQ(long_row.side_colour, kBuyColour);
  const auto short_row = BuildPositionRow(Position("HSIH5", 'S', 2, 200, 50), &quote);
  EXPECT_EQ(short_row.texts[7], "-500.00");
  EXPECT_EQ(short_row.profit_colour, (SpColour{0xFD, 0x48, 0x47}));  // a loss on a short row
  EXPECT_EQ(short_row.side_colour, kSellColour);
}

TEST(SpPositionViewTest, WithoutQuoteAndFlatRows) {
  SpPositionRow row = Position("MHIH5", 'B', 3, 300, 10);
  // The reported profit matters only as the fallback: with no quote there is no last price to
  // compute one from.
  row.profit_loss = -12.5;
  // With a null quote the price column shows a dash, the value column falls back to the cost
  // amount of 300.00, and the profit is the reported -12.50.
  const auto view = BuildPositionRow(row, nullptr);
  EXPECT_EQ(view.texts[5], "—");
  EXPECT_EQ(view.texts[6], "300.00");
  EXPECT_EQ(view.texts[7], "-12.50");
  EXPECT_EQ(view.profit_colour, kSellColour);
  // Quantity 0 must not be used as the divisor for the average price; the column shows 0.0000
  // instead.
  EXPECT_EQ(BuildPositionRow(Position("X", 0, 0, 0), nullptr).texts[4], "0.0000");
  EXPECT_EQ(BuildPositionRow(Position("X", 0, 0, 0), nullptr).texts[1], "—");
  SpQuoteSnap many = Quote("X", 1.123456789);
  // Nine decimals are asked for but four are shown, so 1.123456789 becomes 1.1235.
  many.decimals = 9;
  EXPECT_EQ(FormatLastPrice(&many), "1.1235");
}

TEST(SpFundsViewTest, MarginLevelAndClosedProfitColour) {
  SpAccountFundsSnapshot funds;
  // Until info_valid is set the amounts count as unknown and show as a dash, not as zero.
  EXPECT_EQ(BuildFundsRow(funds).texts[0], "—");
  funds.info_valid = true;
  funds.amounts[0] = 1000;
  funds.amounts[1] = 900;
  // Too small to show at two decimals. It must get no colour either, or a figure that reads 0.00
  // would look like a gain.
  funds.amounts[4] = 0.0000001;
  // This amount is the divisor of the margin level, so 0 has to give a dash. With 400 further
  // down, the level is 1000 / 400 = 250.00%.
  funds.amounts[12] = 0;
  auto view = BuildFundsRow(funds);
  EXPECT_EQ(view.texts[6], "—");
  EXPECT_EQ(view.texts[0], "900.00");
  EXPECT_EQ(view.texts[3], "0.00");
  EXPECT_FALSE(view.closed_profit_colour.valid);
  funds.amounts[12] = 400;
  funds.amounts[4] = -3;
  view = BuildFundsRow(funds);
  EXPECT_EQ(view.texts[6], "250.00%");
  EXPECT_EQ(view.closed_profit_colour, (SpColour{120, 235, 210}));
  funds.amounts[4] = 3;
  EXPECT_EQ(BuildFundsRow(funds).closed_profit_colour, (SpColour{255, 130, 120}));
}

// ---- orders

TEST(SpOrderViewTest, TextTables) {
  // Each code goes through both functions, so a row also shows what happens to a code the other
  // table knows and this one does not: it comes out as its decimal number. 'B' is a side but
  // prints "66" as open/close, and 'T' prints "84" as a side.
  struct Case {
    int32_t code;
    const char* side;
    const char* open_close;
  } cases[] = {{0, "买", "开"},     {'B', "买", "66"},   {1, "卖", "平"},
               {'T', "84", "平今"}, {'Y', "89", "平昨"}, {'M', "77", "强平"},
               {'C', "67", "平"},   {4, "4", "平"},      {9, "9", "9"}};
  for (const auto& c : cases) {
    EXPECT_EQ(OrderSideText(c.code), c.side) << c.code;
    EXPECT_EQ(OpenCloseText(c.code), c.open_close) << c.code;
  }
  // 53 is the character '5', so a status sent as a digit character is understood as well as a
  // plain number. The unknown 77 falls back to its decimal text.
  EXPECT_EQ(OrderStatusText(53), "已撤单");
  EXPECT_EQ(OrderStatusText(6), "拒单");
  EXPECT_EQ(OrderStatusText(77), "77");
  EXPECT_EQ(SideColour('s'), kSellColour);
  EXPECT_FALSE(SideColour('X').valid);
}

TEST(SpOrderViewTest, CancelledAndPartlyFilledOrdersLandInTheirLists) {
  // The four orders cover cancelled with no fill, 1 of 3 filled and still working, completely
  // filled, and cancelled after 1 of 3. The last must count both as cancelled and as a trade.
  const auto cancelled = Order(7, 1, 5, 0, 2);
  const auto partial = Order(7, 2, 2, 1, 3);
  const auto filled = Order(7, 3, 3, 2, 2);
  const auto cancelled_partly = Order(7, 4, 5, 1, 3);
  const SpOrderLists split = SplitOrders({cancelled, partial, filled, cancelled_partly});
  ASSERT_EQ(split.working.size(), 1u);
  EXPECT_EQ(split.working[0].order_id, 2);

  // Keeps the list order, so the checks below cover sorting as well as membership.
  auto ids = [](const std::vector<stStrategyOrder>& list) {
    std::vector<int> out;
    for (const auto& o : list) out.push_back(o.order_id);
    return out;
  };
  struct Case {
    int filter;
    std::vector<int> all;
  } cases[] = {
      {kFilterAll, {2, 1, 3, 4}}, {kFilterWorking, {2}}, {kFilterFilled, {3}}, {kFilterCancelled, {1, 4}}};
  for (const auto& c : cases) {
    // The filter narrows only the `all` list; the working and trade lists must be the same under
    // each filter. Unfiltered, the working order 2 comes first and the finished ones follow in
    // their given order 1, 3, 4.
    const SpOrderViews views = BuildOrderViews(split.working, split.finished, c.filter);
    EXPECT_EQ(ids(views.all), c.all) << c.filter;
    EXPECT_EQ(ids(views.working), std::vector<int>{2});
    EXPECT_EQ(ids(views.trades), (std::vector<int>{3, 4}));  // the unfilled cancel is no trade row
  }
}

TEST(SpColumnWidthTest, AColumnGrowsToItsWidestFigureAndNeverShrinks) {
  // Stands in for a font: 10 units for each byte. "1000000.00" has 10 bytes, so it needs 100 plus
  // the padding of 16 = 116. "10.00" needs 66, which is below the current 100, so the width stays.
  const auto measure = [](const std::string& text) { return static_cast<int>(text.size()) * 10; };
  struct Case {
    std::vector<std::string> texts;
    int width;
  } cases[] = {{{}, 100}, {{"—", "10.00"}, 100}, {{"1000000.00"}, 116}, {{"1.00", "-1234567.89", "9"}, 126}};
  for (const auto& c : cases) EXPECT_EQ(FitColumnWidth(100, c.texts, measure, 16), c.width) << c.width;
}

// "剩余" is what is left of the order: 0 once it is filled.
TEST(SpOrderViewTest, RemainingColumnIsTheOrderLessItsFills) {
  // Remaining is total less traded, but not below 0: the overfilled 4 of 3 shows "0", not "-1". A
  // cancelled order keeps its unfilled rest, so 1 of 3 shows "2".
  struct Case {
    int status, traded, total;
    const char* remaining;
  } cases[] = {{1, 0, 3, "3"}, {2, 1, 3, "2"}, {3, 3, 3, "0"}, {5, 1, 3, "2"}, {3, 4, 3, "0"}};
  for (const auto& c : cases) {
    const SpListRowView view = BuildOrderRow(Order(7, 1, c.status, c.traded, c.total));
    // Has to be an ASSERT, since the checks below index into the texts.
    ASSERT_EQ(view.texts.size(), 13u);
    EXPECT_EQ(view.texts[7], std::to_string(c.total)) << c.traded << "/" << c.total;  // 数量
    EXPECT_EQ(view.texts[8], std::to_string(c.traded));                               // 已成交
    EXPECT_EQ(view.texts[9], c.remaining) << c.traded << "/" << c.total;              // 剩余
  }
}

TEST(SpOrderViewTest, ListsCompareInAnyOrderOnShownFieldsOnly) {
  std::vector<stStrategyOrder> a = {Order(1, 1, 1, 0, 2), Order(1, 2, 1, 0, 2)};
  // The same two orders in reverse, so the comparison must match them up and not go position by
  // position.
  std::vector<stStrategyOrder> b = {a[1], a[0]};
  EXPECT_TRUE(OrderListsEqual(a, b));
  b[0].create_time = 99;  // not shown
  EXPECT_TRUE(OrderListsEqual(a, b));
  b[0].status_msg = "x";
  EXPECT_FALSE(OrderListsEqual(a, b));
  // Starts again from an equal list; otherwise the changed message would hide what the price and
  // fill checks test.
  b = a;
  // Prices are compared with a tolerance, so rounding noise of this size does not count as a
  // change.
  b[1].price += 1e-9;
  EXPECT_TRUE(OrderListsEqual(a, b));
  b[1].volume_traded = 1;
  EXPECT_FALSE(OrderListsEqual(a, b));
  EXPECT_FALSE(OrderListsEqual(a, {a[0]}));

  std::vector<SpPositionRow> p = {Position("A", 'B', 1, 10, 5)};
  std::vector<SpPositionRow> q = p;
  q[0].multiplier = 7;  // not compared
  EXPECT_TRUE(PositionRowsEqual(p, q));
  q[0].account_no = "other";
  EXPECT_FALSE(PositionRowsEqual(p, q));
}

// ---- close-all

TEST(SpCloseAllTest, NinePositionsListEightAndCountAll) {
  std::vector<SpPositionRow> rows;
  // Lots run from 1 to 9, 45 in total. Each cost is 100 for each lot, so the average is 100.00 on
  // all rows and the lines can be predicted.
  for (int i = 0; i < 9; ++i) rows.push_back(Position("S" + std::to_string(i), 'B', i + 1, 100.0 * (i + 1)));
  // With no displayed quotes and no lookup function, the closing price falls back to the average
  // cost.
  const CloseAllPlan plan = PlanCloseAll(rows, {}, nullptr, "");
  ASSERT_EQ(plan.items.size(), 9u);
  const std::string question = CloseAllQuestion(plan.items);
  EXPECT_NE(question.find("将对 9 笔持仓发起平仓委托，合计 45 手："), std::string::npos) << question;
  EXPECT_NE(question.find("  S7  多平  8 手 @ 100.00\n"), std::string::npos);
  // S8 is the ninth position. It is missing from the listed lines but is still in the plan and in
  // the 45 lots of the headline.
  EXPECT_EQ(question.find("  S8  多平"), std::string::npos);
  EXPECT_NE(question.find("  … 另有 1 笔\n"), std::string::npos);
}

TEST(SpCloseAllTest, PriceChoiceAndSkips) {
  std::map<std::string, SpQuoteSnap> displayed = {{"L", Quote("L", 21050, 0, 21060)},
                                                  {"S", Quote("S", 30, 29, 31)}};
  // The second source of quotes, for symbols that are not displayed yet. It knows only P, which
  // has a bid and an ask but no last price.
  auto pending = [](const std::string& symbol) -> std::optional<SpQuoteSnap> {
    if (symbol == "P") return Quote("P", 0, 55, 56);
    return std::nullopt;
  };
  // The zero costs matter: with a cost, Z would get its average price as a fallback and not be
  // skipped. The row without a symbol and the row with quantity 0 drop out silently, so the log
  // names only Z.
  const std::vector<SpPositionRow> rows = {Position("L", 'B', 1, 0), Position("S", 'S', 2, 0),
                                           Position("P", 'B', 1, 0), Position("Z", 'S', 1, 0),
                                           Position("", 'B', 1, 10), Position("F", 'B', 0, 10)};
  const CloseAllPlan plan = PlanCloseAll(rows, displayed, pending, "");
  ASSERT_EQ(plan.items.size(), 3u);
  EXPECT_DOUBLE_EQ(plan.items[0].price, 21050);  // long, bid 0: last
  EXPECT_DOUBLE_EQ(plan.items[1].price, 31);     // short: ask
  EXPECT_DOUBLE_EQ(plan.items[2].price, 55);     // pending map only
  EXPECT_EQ(plan.log_lines, std::vector<std::string>{"[全平] 跳过 Z：无有效平仓价格"});
}

TEST(SpCloseAllTest, OnlyTheCurrentAccountIsClosed) {
  SpPositionRow mine = Position("A", 'B', 1, 10);
  mine.account_no = "ACC1";
  SpPositionRow other = Position("B", 'S', 1, 10);
  other.account_no = "ACC2";
  // Both rows have a usable cost price, so the account number is the only reason for B to be left
  // out. The skip is logged, not silent.
  const CloseAllPlan plan = PlanCloseAll({mine, other}, {}, nullptr, "ACC1");
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_EQ(plan.items[0].symbol, "A");
  ASSERT_EQ(plan.log_lines.size(), 1u);
  EXPECT_NE(plan.log_lines[0].find("跳过 B"), std::string::npos);
}

TEST(SpCloseAllTest, OneOfTwoRefused) {
  // The second field is true for a long position. Closing turns the side round, so long A is sent
  // as 'S' and short B as 'B', both with 'C' for close.
  const std::vector<CloseAllItem> items = {{"A", true, 2, 10}, {"B", false, 1, 20}};
  std::vector<std::tuple<std::string, int32_t, int32_t>> sent;
  // The callback reports a refusal by returning false and filling in `error`; that text ends up in
  // the failure line for the order.
  const CloseAllResult result = SubmitCloseAll(
      items, [&](const std::string& s, int32_t side, int32_t oc, int32_t, double, std::string& error) {
        sent.emplace_back(s, side, oc);
        if (s == "B") {
          error = "未登录";
          return false;
        }
        return true;
      });
  EXPECT_EQ(sent, (std::vector<std::tuple<std::string, int32_t, int32_t>>{{"A", 'S', 'C'}, {"B", 'B', 'C'}}));
  EXPECT_EQ(result.log_lines,
            (std::vector<std::string>{"[全平] 已发送卖平 A 2 手 @ 10.00", "[全平失败] B 1手: 未登录",
                                      "[全平] 已提交 1 笔平仓委托（失败 1 笔）"}));
  // Both orders are refused here, and the two log lines show that the first refusal does not stop
  // the second order from being tried.
  const CloseAllResult none =
      SubmitCloseAll(items, [](auto&&, auto, auto, auto, auto, std::string&) { return false; });
  EXPECT_EQ(none.submitted, 0);
  EXPECT_EQ(none.log_lines.size(), 2u);  // no summary: the window shows a message instead
}

// ---- status, tips, title, configuration search

TEST(SpStatusTest, TipsWithoutAFile) {
  const SpStatusInfo info = LoadSpStatusInfo("");
  const SpTipContent tip = BuildTradingCentreTip(info, "未连接");
  EXPECT_EQ(tip.title, "量化交易中心");
  EXPECT_EQ(tip.statusColour, (SpColour{0x8C, 0x8C, 0x91}));
  // Without a file the five rows remain with empty values, and the row naming the configuration
  // file is left out altogether.
  ASSERT_EQ(tip.rows.size(), 5u);
  for (const auto& row : tip.rows) {
    EXPECT_TRUE(row.value.empty()) << row.label;
    EXPECT_NE(row.label, "配置");
  }
  EXPECT_EQ(StatusTextColour("启动中"), kHighlightColour);
  EXPECT_EQ(StatusTextColour("已连接"), kSellColour);
  EXPECT_EQ(SpWindowTitle(""), "香港期货交易网关 · SP · investor —");
}

TEST(SpStatusTest, FileValues) {
  TempDir dir;
  // The dashed `sp-trade` is a plain number here, not a section, so the reader has to pass over it
  // and take its values from `sp_trade`.
  const auto file =
      dir.Write("hk.yml",
                "trading_center: {server: ws://127.0.0.1:1, investor_id: 1001}\n"
                "sp-trade: 3\n"
                "sp_trade: {port: 8080, user_id: U1, accounts: [{account_no: A9, broker_id: B7}]}\n"
                "message_center: {server: m, enabled: false}\n"
                "datafeed: {server: q}\n");
  const SpStatusInfo info = LoadSpStatusInfo(file.string());
  // No host is set, so the text is built from the port alone.
  EXPECT_EQ(info.spAccessText, "SP 端口 8080");
  EXPECT_EQ(info.spAccount, "A9");
  EXPECT_EQ(info.brokerId, "B7");
  EXPECT_FALSE(info.messageEnabled);
  EXPECT_EQ(BuildMessageCentreTip(info, "已连接").rows[2].value, "investorstatus.1001");
  EXPECT_EQ(BuildMessageCentreTip(info, "已连接").rows[1].value, "否");
  EXPECT_EQ(BuildStrategyCentreTip(info, "x").rows.back().label, "行情源");
  EXPECT_EQ(BuildTradingCentreTip(info, "x").rows.back().value, "hk.yml");
  EXPECT_EQ(SpWindowTitle(file.string()), "香港期货交易网关 · SP · investor 1001");
  // The investor it runs as: the command line's id wins over the file's.
  EXPECT_EQ(SpWindowTitle(file.string(), 31), "香港期货交易网关 · SP · investor 31");
  EXPECT_EQ(SpWindowTitle("", 31), "香港期货交易网关 · SP · investor 31");
  // An id of 0 counts as not given, and the file's id is used.
  EXPECT_EQ(SpWindowTitle(file.string(), 0), "香港期货交易网关 · SP · investor 1001");

  // One unusable value must not spoil the rest: the investor id is no number and comes out empty,
  // while the message server is still read. A host without a port gives no access text.
  const auto bad = dir.Write(
      "bad.yml", "trading_center: {investor_id: abc}\nsp_trade: {host: h}\nmessage_center: {server: m2}\n");
  const SpStatusInfo bad_info = LoadSpStatusInfo(bad.string());
  EXPECT_EQ(bad_info.investorIdText, "");
  EXPECT_EQ(bad_info.spAccessText, "");
  EXPECT_EQ(bad_info.messageServer, "m2");
  EXPECT_EQ(SpWindowTitle(bad.string()), "香港期货交易网关 · SP · investor —");
  const auto broken = dir.Write("broken.yml", "a: [\n");
  // When the YAML does not parse, even the path stays empty, as if no file had been named.
  EXPECT_EQ(LoadSpStatusInfo(broken.string()).configPathText, "");
}

TEST(SpStatusTest, ConfigSearch) {
  TempDir dir;
  const fs::path exe = dir.path() / "A" / "B" / "C";
  fs::create_directories(exe);
  const auto cwd = fs::current_path();
  // The search also looks in the current directory, so the test moves into its own folder to keep
  // stray files out of the result.
  fs::current_path(dir.path());
  EXPECT_EQ(ResolveSpConfigPath("", exe.string()), "");
  dir.Write("A/B/config/hk-futures-gateway.yml", "x: 1\n");
  EXPECT_EQ(ResolveSpConfigPath("", exe.string()), "");  // one level up is not looked at
  // Two levels above the folder passed in: from A/B/C that is A, so A/config is the place
  // searched.
  const auto upper = dir.Write("A/config/hk-futures-gateway.yml", "x: 1\n");
  EXPECT_EQ(ResolveSpConfigPath("", exe.string()), upper.string());
  // A stored path naming a deleted file is passed over.
  EXPECT_EQ(ResolveSpConfigPath((dir.path() / "gone.yml").string(), exe.string()), upper.string());
  const auto stored = dir.Write("stored.yml", "x: 1\n");
  // A stored path that exists wins over the file found near the executable.
  EXPECT_EQ(ResolveSpConfigPath(stored.string(), exe.string()), stored.string());
  dir.Write("sp-dorvan.yml", "x: 1\n");
  EXPECT_EQ(ResolveSpConfigPath("", exe.string()), upper.string());  // the newer name first
  dir.Write("hk-futures-gateway.yml", "x: 1\n");
  // A file in the current directory comes before the one under A/config, and it is returned as a
  // relative name.
  EXPECT_EQ(ResolveSpConfigPath("", exe.string()), "hk-futures-gateway.yml");
  // Must come before `dir` is destroyed, or the process would be left in a deleted directory. The
  // checks above are EXPECTs, so a failing one does not skip this step.
  fs::current_path(cwd);
}

// ---- settings file

TEST(SpSettingsDocumentTest, UnderscoredSectionBecomesDashedWithItsAccounts) {
  TempDir dir;
  const auto file =
      dir.Write("hk.yml",
                "custom: {keep: 1}\n"
                "sp_trade: {host: h1, port: 9000, brokers: {spst: {host: x}}, accounts: [{account_no: A1}]}\n"
                "message_center: {server: m, token: T0}\n");
  SpSettingsDocument doc;
  doc.Load(file.string());
  SpSettingsValues v = doc.Values();
  EXPECT_EQ(v.sp_host, "h1");
  EXPECT_EQ(v.sp_port, 9000);
  EXPECT_EQ(v.token, "T0");
  // The section has no `enabled` key and still counts as on, while the feed, which has no section
  // at all, counts as off.
  EXPECT_TRUE(v.message_enabled);
  EXPECT_FALSE(v.feed_enabled);
  // Windows line ends, padding, a comment line and a blank line, as a text box might deliver them;
  // only A and B may reach the file.
  v.symbols_text = "A\r\n  B  \n#c\n\n";
  ASSERT_TRUE(doc.Apply(v));
  ASSERT_EQ(doc.Write(file.string()), SpSettingsWrite::kOk);
  // Parses the file again from disk, so the checks see what was really written and not the
  // document's state in memory.
  const YAML::Node saved = YAML::LoadFile(file.string());
  // The two sections are treated differently: `sp_trade` is moved to its dashed name, while
  // `message_center` stays and a `message-center` is added beside it, with `token` stored as
  // `apikey`.
  EXPECT_FALSE(saved["sp_trade"].IsDefined());
  EXPECT_EQ(saved["sp-trade"]["host"].as<std::string>(), "h1");
  // The settings values do not carry this key; it survives because the whole section moves across.
  EXPECT_EQ(saved["sp-trade"]["brokers"]["spst"]["host"].as<std::string>(), "x");
  EXPECT_EQ(saved["sp-trade"]["accounts"][0]["account_no"].as<std::string>(), "A1");
  EXPECT_EQ(saved["message-center"]["apikey"].as<std::string>(), "T0");
  EXPECT_FALSE(saved["message-center"]["token"].IsDefined());
  EXPECT_EQ(saved["message_center"]["token"].as<std::string>(), "T0");  // left untouched
  EXPECT_EQ(saved["custom"]["keep"].as<int>(), 1);
  EXPECT_EQ(saved["datafeed"]["symbols"].as<std::vector<std::string>>(),
            (std::vector<std::string>{"A", "B"}));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // it holds the password and keys
}

TEST(SpSettingsDocumentTest, RefusalsAndBackups) {
  TempDir dir;
  // Read-only: never replaced.
  const auto ro = dir.Write("ro.yml", "trading_center: {server: a}\n");
  ::chmod(ro.c_str(), 0444);
  // One document serves all three files in turn, so each Load must replace what the previous one
  // left behind.
  SpSettingsDocument doc;
  doc.Load(ro.string());
  ASSERT_TRUE(doc.Apply(doc.Values()));
  EXPECT_EQ(doc.Write(ro.string()), SpSettingsWrite::kCannotOpen);
  EXPECT_EQ(Read(ro), "trading_center: {server: a}\n");
  // A list at the top level is never overwritten.
  const auto list = dir.Write("list.yml", "- a\n- b\n");
  doc.Load(list.string());
  // Settings need a map at the top level. Apply refuses the list, and a Write made in spite of
  // that must fail as well and leave the file alone.
  EXPECT_FALSE(doc.Apply(doc.Values()));
  EXPECT_EQ(doc.Write(list.string()), SpSettingsWrite::kEmitFailed);
  EXPECT_EQ(Read(list), "- a\n- b\n");
  // A file that did not parse is kept beside the new one.
  const auto broken = dir.Write("broken.yml", "a: [\n");
  doc.Load(broken.string());
  EXPECT_TRUE(doc.parse_failed());
  ASSERT_TRUE(doc.Apply(doc.Values()));
  ASSERT_EQ(doc.Write(broken.string()), SpSettingsWrite::kOk);
  EXPECT_EQ(Read(dir.path() / "broken.yml.bak"), "a: [\n");
  // Nothing could be read from the broken file, so the new one is built from the defaults and
  // still has its sections.
  EXPECT_TRUE(YAML::LoadFile(broken.string())["trading_center"].IsMap());
}

TEST(SpSettingsDocumentTest, DefaultsAndSymbolLines) {
  SpSettingsDocument doc;
  // An empty path is a valid start and gives the defaults, not an error.
  doc.Load("");
  const SpSettingsValues v = doc.Values();
  EXPECT_EQ(v.investor_id, 10000);
  EXPECT_EQ(v.sp_port, 8080);
  EXPECT_TRUE(v.strategy_enabled);
  EXPECT_EQ(v.reconnect_interval, 5);
  EXPECT_EQ(SplitSymbols("A\r\n  B  \n#c\n\n"), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(SplitSymbols("  \n# x\n").empty());
  // Tabs and carriage returns are trimmed at both ends along with spaces.
  EXPECT_EQ(TrimSymbolLine("\t x \t\r"), "x");
}

}  // namespace
}  // namespace quorvel::gateway::sp
