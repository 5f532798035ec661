// The interpreter host, the registry and the classes, through real loads.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>

#include "formula/formula_program.h"
#include "pyapi/script_functions.h"
#include "python_test_support.h"
#include "strategy/local_backtest_manager.h"
#include "strategy/symbol_data.h"
#include "strategy/window_poster.h"

namespace quorvel::pyapi::testing {
namespace {

using quorvel::strategy::Py_stKLineData;
using quorvel::strategy::T_TickData;

// The order here is part of the test: the registry test compares it with the iteration order of
// the script's globals, so a name added to the registry belongs at the same place in this list.
const std::vector<std::string> kFunctionNames = {"set_starting_cash",
                                                 "set_available_cash",
                                                 "set_benchmark",
                                                 "get_benchmark",
                                                 "set_order_timeout_seconds",
                                                 "get_stockinfo",
                                                 "set_universe",
                                                 "get_universe",
                                                 "get_default_universe",
                                                 "get_zov_stocks",
                                                 "get_hs300_stocks",
                                                 "get_hotspot_stocks",
                                                 "get_hotspot_stocks_id",
                                                 "get_main_instrument",
                                                 "get_all_main_instrument",
                                                 "get_all_main_instrument_2nd",
                                                 "get_main_instrument_2nd",
                                                 "get_instrument",
                                                 "get_market_symbols_list",
                                                 "order_shares",
                                                 "order_lots",
                                                 "order_value",
                                                 "order_target_value",
                                                 "order_percent",
                                                 "order_target_percent",
                                                 "buy_open",
                                                 "sell_close",
                                                 "sell_open",
                                                 "buy_close",
                                                 "set_position_mode",
                                                 "get_position_mode",
                                                 "POSITION_MODE_FIFO",
                                                 "POSITION_MODE_LOT",
                                                 "close_order",
                                                 "get_open_orders",
                                                 "history_bars",
                                                 "last_k_line_data",
                                                 "save_zndp_stocks",
                                                 "EWT",
                                                 "KDJ",
                                                 "SKD",
                                                 "MA",
                                                 "EMA",
                                                 "BOLL",
                                                 "MACD",
                                                 "OBV",
                                                 "LWR",
                                                 "RSI",
                                                 "RSI_DIVERGENCE",
                                                 "CCI",
                                                 "SAR",
                                                 "RSV",
                                                 "LLV",
                                                 "HHV",
                                                 "MTM",
                                                 "ADX",
                                                 "ATR",
                                                 "HMM",
                                                 "WAVE_SWING",
                                                 "TREND_CHANNEL",
                                                 "OSC_BOX"};

class PythonHostTest : public ::testing::Test {
 protected:
  void SetUp() override { Host(); }
  // One capture serves the whole test, so a count takes in what all runs of that test have logged.
  // Tests with two runs therefore expect 2 where a single run gives 1.
  quorvel::strategy::testing::LogCapture log_;
};

TEST_F(PythonHostTest, RegistryInstallsTheNamesInOrderWithBareEnumMembers) {
  ScriptRun run("pass");
  run.Load();
  // Pins the length of the list above, so adding or dropping a name means changing this number
  // too.
  ASSERT_EQ(kFunctionNames.size(), 61u);
  std::string listed;
  // Builds the text 'a','b', and so on with a comma after the last name. Python accepts the
  // trailing comma in both the set and the list literal made from it below.
  for (const auto& name : kFunctionNames) listed += "'" + name + "',";
  // A Python dict iterates in insertion order, so filtering globals() by the set and comparing
  // with the list checks two things at once: every name is present, and they were installed in
  // this order.
  EXPECT_EQ(Eval("[n for n in globals() if n in {" + listed + "}] == [" + listed + "]"), "True");
  // Walks a fixed tuple rather than globals(), so this checks that all twelve trend names are
  // reachable without their enum's prefix, but says nothing about their order.
  EXPECT_EQ(
      Eval("[n for n in ('RangeBound','UpwardTrend','DownwardTrend','NoSignal','BreakWaveAHighest',"
           "'BreakWaveBLowest','BreakWaveCHighest','BreakWaveALowest','BreakWaveBHighest','BreakWaveCLowest',"
           "'UpwardTrendRangeBound','DownwardTrendRangeBound') if n in globals()].__len__()"),
      "12");
  // The two position modes print as plain 0 and 1. An enum member would print in the longer form
  // that the class test expects of UpwardTrend.
  EXPECT_EQ(Eval("(POSITION_MODE_FIFO, POSITION_MODE_LOT, type(g).__name__, type(log).__name__)"),
            "(0, 1, 'StrategyGlobal', 'StrategyLog')");
  // Both standard streams are log objects, which is how a script's print() ends up among the log
  // lines that other tests count.
  EXPECT_EQ(Eval("(type(__import__('sys').stdout).__name__, type(__import__('sys').stderr).__name__)"),
            "('StrategyLog', 'StrategyLogStderr')");
  // With neither '' nor '.' on sys.path, an import in a script is not looked up in whatever
  // directory the process happens to run from.
  EXPECT_EQ(Eval("[p for p in __import__('sys').path if p in ('', '.')]"), "[]");
}

TEST_F(PythonHostTest, ArgumentsConvertAsDeclared) {
  ScriptRun run("pass");
  run.Load();
  struct Row {
    const char* call;
    const char* expected;
  };
  const Row rows[] = {
      {"KDJ(h, l, c, n=9)", "TypeError"},         {"order_shares(600000, 10.0, 100)", "TypeError"},
      {"set_universe('sh600000')", "TypeError"},  {"MA([1, 2, 'x'], 2)", "TypeError"},
      {"MA(h.reshape(2, 2), 2)", "RuntimeError"}, {"ADX(h, l, c, period=1)", "RuntimeError"},
      {"StrategyOrder()", "TypeError"},           {"g.__class__().x.__class__", "AttributeError"},
  };
  // Exec gives an empty string on success, so a failed setup stops the test here. The array h
  // holds integers, while l and c become float arrays through the subtraction.
  ASSERT_EQ(Exec("import numpy as np\nh = np.array([3, 4, 5, 6])\nl = h - 1.0\nc = h - 0.5"), "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // Eval reports an exception as "raised " plus its type and message. The prefix is 7
    // characters, so for TypeError the first 7 + 9 = 16 are compared and the message is left free.
    // A call that succeeds yields other text and fails the row.
    EXPECT_EQ(Eval(std::string("(lambda: (lambda f: f())(lambda: ") + row.call + "))() and 'ok'")
                  .substr(0, 7 + std::string(row.expected).size()),
              std::string("raised ") + row.expected);
  }
  // Integer input is accepted and converted; the result is float64 whatever the dtype of the
  // argument.
  EXPECT_EQ(Eval("MA(np.array([1, 2, 3], dtype=np.int64), 2).dtype"), "float64");
  // The generated signature carries the argument names, types and defaults, so a change to any
  // default shows up here.
  EXPECT_NE(Eval("RSI_DIVERGENCE.__doc__")
                .find("period: int = 14, left: int = 5, right: int = 5, min_gap: int = 5, "
                      "max_gap: int = 60, require_confirm: bool = False"),
            std::string::npos);
  EXPECT_NE(Eval("KDJ.__doc__").find("Calculate KDJ indicator"), std::string::npos);
  // Closing an order id that does not exist gives None and raises nothing, and the list of open
  // orders stays an empty list.
  EXPECT_EQ(Eval("close_order(5, 10.0) is None and get_open_orders() == []"), "True");
  // A negative threshold is not refused: it reads back as 0.0.
  EXPECT_EQ(Eval("str(TJWTracker(reversal_threshold=-1).reversal_threshold)"), "0.0");
}

// Bad arguments go through the functions' own refusal (None or an empty
// result, one line naming the argument), never a raw binding error.
TEST_F(PythonHostTest, BadArgumentsAreRefusedNotRaised) {
  ScriptRun run("pass");
  run.Load();
  struct Row {
    const char* call;
    const char* result;
    const char* log_line;
  };
  // The two oversized integers get different messages: 30000000000 is above the 32-bit limit of
  // 2147483647 and is reported as out of range, while 2 ** 70 does not fit in 64 bits either and
  // is reported as not a usable integer. A float is refused for a whole-number argument even when
  // it is whole, as 100.0 is.
  const Row rows[] = {
      {"order_shares('sh600000', 10.0, 30000000000)", "None",
       "order_shares: 参数 shares=30000000000 超出范围"},
      {"order_shares('sh600000', 10.0, 100.0)", "None", "order_shares: 参数 shares=100.0 不是可用的整数"},
      {"order_lots('sh600000', 10.0, float('nan'))", "None", "order_lots: 参数 lots=nan 不是可用的整数"},
      {"buy_open('rb2505', 3000.0, 2 ** 70)", "None",
       "buy_open: 参数 qty=1180591620717411303424 不是可用的整数"},
      {"order_value('sh600000', 10.0, float('inf'))", "None", "order_value: 参数 value=inf 不是有限数"},
      {"order_target_value('sh600000', 'x', 10.0)", "None",
       "order_target_value: 参数 value='x' 不是可用的整数"},
      {"close_order(1, 10.0, 1.5)", "None", "close_order: 参数 qty=1.5 不是可用的整数"},
      {"history_bars('sh600000', 5, '1m', 'closing').size", "0",
       "history_bars: 参数 fields 中的字段 closing 无效"},
      {"history_bars('sh600000', 2.5, '1m', 'close').size", "0",
       "history_bars: 参数 count=2.5 不是可用的整数"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // The order functions answer None, while history_bars answers an array of size 0, so a script
    // can go on using the result without a check for None.
    EXPECT_EQ(Eval(row.call), row.result);
    // Exactly one line per refusal: neither silent nor repeated. The text includes the function,
    // the argument and the value or field at fault.
    EXPECT_EQ(log_.Count(row.log_line), 1u) << log_.text();
  }
}

TEST_F(PythonHostTest, ClassesShowTheirTextFormsAndRefuseStrangers) {
  ScriptRun run("pass");
  run.Load();
  EXPECT_EQ(Eval("str(UpwardTrend)"), "TJWTrend.UpwardTrend");
  // Members compare equal to plain integers and can be built from them, so a script may store or
  // compare the numbers: TJWTrend(2) is DownwardTrend and BreakWaveCLowest is 6.
  EXPECT_EQ(
      Eval("(TJWTrend(2) == DownwardTrend, UpwardTrend == 1, int(BreakWaveCLowest), repr(UpwardTrend))"),
      "(True, True, 6, '<TJWTrend.UpwardTrend: 1>')");
  // Searching backwards from position 0 can only match at the start, so this is a test that the
  // text begins with the message.
  EXPECT_EQ(
      Eval("StrategyOrder()").rfind("raised TypeError: __main__.StrategyOrder: No constructor defined!", 0),
      0u);
  // Py_StrategyOrder, unlike StrategyOrder above, can be constructed by a script, and starts with
  // every number at 0 and every text empty.
  EXPECT_EQ(Eval("str(Py_StrategyOrder())"),
            "Order(orderid=0,timestamp=0,symbol=,openclose=,buysell=0,qty=0,price=0,status=0)");
  ASSERT_EQ(Exec("z = ZndpStockData()\nz.jgjk = 1.5"), "");
  EXPECT_EQ(Eval("z.jgjk"), "1.5");
  // The script passes z (1.5) and then y (3.0), and changes z only after the call. The first step
  // checks the order of what was saved, the second whether the saved entry is tied to the script's
  // object.
  ASSERT_EQ(Exec("y = ZndpStockData()\ny.jgjk = 3.0\nsave_zndp_stocks([z, y])\nz.jgjk = 9.0"), "");
  // The one save call must reach the window as a single message carrying both stocks, not one
  // message for each.
  const auto saved = run.window.All<quorvel::strategy::ZndpStockList>(quorvel::strategy::kMsgZndpStocks);
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_EQ(saved[0].size(), 2u);
  // The larger jgjk comes first although it was passed second, so the saved list does not follow
  // the script's order.
  EXPECT_EQ(saved[0][0]->jgjk, 3.0);
  EXPECT_EQ(saved[0][1]->jgjk, 1.5);  // a copy: the later change does not reach it
  // The stock object is strict about both the type of a field and the names it has. The g object
  // is the opposite and takes any new attribute, since it is where scripts keep their state.
  EXPECT_NE(Exec("z.bullbear = 'x'"), "");
  EXPECT_NE(Exec("z.other = 1"), "");
  EXPECT_EQ(Exec("g.anything = 1"), "");
  // An unknown code gives a Stock with empty texts and default numbers instead of None or an
  // error, so a script has to look at the fields to tell that nothing was found.
  EXPECT_EQ(Eval("str(get_stockinfo('nosuch'))"),
            "Stock(symbol=,name=,code=,industry=,multiplier=1,price_tick=0.01)");
}

TEST_F(PythonHostTest, CallbacksGetSnapshotsAndKeepStateOnG) {
  // What init stores on context must be gone by handle_bar, while what it stores on g must still
  // be there. The script records both in g.seen, because g is also what Eval can read after the
  // call.
  ScriptRun run(
      "def init(context):\n"
      "    context.note = 1\n"
      "    g.kept = 2\n"
      "    set_starting_cash(100000.0)\n"
      "    set_universe(['sh600000'])\n"
      "def handle_tick(context, tick):\n"
      "    g.tick_text = str(tick)\n"
      "def handle_bar(context, bar):\n"
      "    g.seen = (hasattr(context, 'note'), g.kept, str(context.current_dt), "
      "str(context.portfolio).split(',')[0])\n"
      "    g.position = str(context.portfolio.positions['sh600000'])\n"
      "    g.distinct = context.portfolio.positions['sh600000'] is not "
      "context.portfolio.positions['sh600000']\n");
  run.Load();
  T_TickData tick;
  tick.symbol = "sh600000";
  // Tick timestamps are in milliseconds, while Wall gives seconds: 09:30 is 1704187800, which
  // becomes the 1704187800000 expected in the text below.
  tick.timestamp = quorvel::strategy::testing::Wall(2024, 1, 2, 9, 30) * 1000;
  // The price is a float, whose nearest value to 10.1 is slightly off. The text form has to print
  // 10.1 without the stray digits.
  tick.price = 10.1f;
  Host().CallHandleTick(tick);
  EXPECT_EQ(Eval("g.tick_text"),
            "Tick(timestamp=1704187800000,symbol=sh600000,price=10.1,volume=0,position=0,a1_v=0,a1_p=0,b1_p="
            "0,b1_v=0)");
  // The context's clock takes seconds, unlike the tick. It is set before the bar call because
  // current_dt is read inside the handler.
  StrategyContext::Instance().SetTimestamp(quorvel::strategy::testing::Wall(2024, 1, 2, 9, 30));
  Py_stKLineData bar;
  bar.symbol = "sh600000";
  bar.type = "1m";
  Host().CallBarHandlers(bar);
  EXPECT_EQ(Eval("g.seen"), "(False, 2, '2024-01-02 09:30:00', 'Portfolio(starting_cash=100000')");
  // Nothing was bought, yet looking up the symbol gives an empty position and no KeyError, so
  // scripts can read total_qty without testing for the key.
  EXPECT_EQ(
      Eval("g.position"),
      "Position(symbol=sh600000,buysell=B,total_qty=0,avg_price=0,market_value=0,sellable_qty=0,open_pnl=0,"
      "position=0.00)");
  // Two lookups of the same symbol give two objects, so a script must not compare positions by
  // identity.
  EXPECT_EQ(Eval("g.distinct"), "True");
}

// Callbacks reuse their context and bar objects only while the script keeps
// none: what a script keeps, or reads after an order, is what its call saw.
TEST_F(PythonHostTest, ReusedCallbackObjectsKeepWhatEachCallSaw) {
  // The handler keeps only bars that close above 10.5, so kept and dropped objects alternate. It
  // also marks each context, which shows whether an attribute survives into the next call.
  ScriptRun run(
      "def init(context):\n"
      "    set_starting_cash(100000.0)\n"
      "    set_universe(['sh600000'])\n"
      "    g.bars = []\n"
      "    g.marks = []\n"
      "def handle_bar(context, bar):\n"
      "    g.marks.append(hasattr(context, 'mark'))\n"
      "    context.mark = 1\n"
      "    if bar.kdata.close > 10.5:\n"
      "        g.bars.append(bar)\n"
      "def handle_data(context):\n"
      "    g.kept = context\n"
      "    order_shares('sh600000', 10.0, 100)\n"
      "    g.cash_in_call = context.portfolio.available_cash\n");
  run.Load();
  T_TickData tick;
  tick.symbol = "sh600000";
  tick.timestamp = quorvel::strategy::testing::Wall(2024, 1, 2, 9, 30) * 1000;
  tick.price = 10.0f;
  StrategyContext::Instance().SetTimestamp(quorvel::strategy::testing::Wall(2024, 1, 2, 9, 30));
  Py_stKLineData bar;
  bar.symbol = "sh600000";
  bar.type = "1m";
  // The same C++ bar is changed and passed three times. The first is kept, the second is free for
  // reuse and the third is kept again: had the kept object been refilled, its 11.0 would read 10.0
  // or 12.0.
  for (const double close : {11.0, 10.0, 12.0}) {
    bar.kdata.close = close;
    Host().CallBarHandlers(bar);
  }
  EXPECT_EQ(Eval("[b.kdata.close for b in g.bars]"), "[11.0, 12.0]");
  // The mark is gone at each new call, even though the script kept no context, so a reused context
  // must have its added attributes cleared.
  EXPECT_EQ(Eval("g.marks"), "[False, False, False]");
  run.core.Portfolio().GetPosition("sh600000")->last_price = 10.0;     // a symbol the run has prices for
  // The map holds a pointer to the tick and the context is given a pointer to the map, so both
  // must stay alive until the pointer is cleared at the end of the test.
  const quorvel::strategy::DayLastTrades trades{{"sh600000", &tick}};  // the market the order meets
  quorvel::strategy::StrategyContext::Instance().SetLastTrades(&trades);
  Host().CallHandleData();
  // The call's own order shows in the cash it reads next, and a kept context
  // keeps what its call saw last.
  EXPECT_EQ(Eval("g.cash_in_call"), "98995.0");
  EXPECT_EQ(Eval("g.kept.portfolio.available_cash"), "98995.0");
  // This call runs handle_data again, so g.kept now refers to the second call's context and the
  // check below no longer reads the first one.
  Host().CallHandleData();
  EXPECT_EQ(Eval("g.kept.portfolio.available_cash < 100000.0"), "True");  // the first order filled
  // The context is a singleton that outlives this test, while the map is a local, so the pointer
  // is cleared before the map goes out of scope.
  quorvel::strategy::StrategyContext::Instance().SetLastTrades(nullptr);
}

// A bar's fields are read in place: each its own value and type, read-only,
// and a bar the script kept still reads what its call saw.
TEST_F(PythonHostTest, ABarsFieldsReadAsTheirValues) {
  ScriptRun run(
      "def init(context):\n"
      "    g.rows = []\n"
      "    g.kept = []\n"
      "def handle_bar(context, bar):\n"
      "    k = bar.kdata\n"
      "    g.rows.append((k.timestamp, k.open, k.close, k.high, k.low, k.volume, k.position))\n"
      "    g.kept.append(k)\n"
      "    try:\n"
      "        k.close = 0\n"
      "        g.set = True\n"
      "    except AttributeError:\n"
      "        g.set = False\n");
  run.Load();
  Py_stKLineData bar;
  bar.symbol = "sh600000";
  bar.type = "5m";
  // The initializer runs timestamp, open, close, high, low, volume, position, with close ahead of
  // high. The fields all differ, so a mixed-up offset would show; volume is the largest 32-bit
  // integer.
  bar.kdata = stKLineData{1704159300, 10.25, 10.5, 10.75, 10.125, 2147483647, -3};
  Host().CallBarHandlers(bar);
  // Values that a careless conversion would lose: the sign of -0.0, the smallest positive double
  // 5e-324 and the lowest 32-bit integer. The last is written as a subtraction because 2147483648
  // does not fit an int before the minus sign applies.
  bar.kdata = stKLineData{-1, -0.0, 1e308, 5e-324, 0, -2147483647 - 1, 0};
  Host().CallBarHandlers(bar);
  EXPECT_EQ(Eval("g.rows"),
            "[(1704159300, 10.25, 10.5, 10.75, 10.125, 2147483647, -3), (-1, -0.0, 1e+308, 5e-324, 0.0, "
            "-2147483648, 0)]");
  // Volume and position are Python ints on a bar, unlike the float64 arrays that history_bars
  // gives for volume.
  EXPECT_EQ(Eval("[type(v).__name__ for v in g.rows[0]]"),
            "['int', 'float', 'float', 'float', 'float', 'int', 'int']");
  EXPECT_EQ(Eval("g.set"), "False");
  // The second call came after the first bar's kdata was kept, so 10.5 in first place shows that
  // the kept object was not refilled with 1e308.
  EXPECT_EQ(Eval("[k.close for k in g.kept]"), "[10.5, 1e+308]");
  EXPECT_EQ(Eval("str(g.kept[0])"),
            "KLine(timestamp=1704159300,open=10.25,close=10.5,high=10.75,low=10.125,volume=2147483647,"
            "position=-3)");
}

TEST_F(PythonHostTest, HistoryBarsReturnsTheBarsThatExist) {
  ScriptRun run("pass");
  std::vector<stKLineData> bars;
  for (int idx = 0; idx < 10; ++idx) {
    // Ten one-minute bars from 09:31 to 09:40. Each price rises by 1 per bar, so a value tells
    // which bar it came from. Position is left to its default.
    bars.push_back(stKLineData{quorvel::strategy::testing::Wall(2024, 1, 2, 9, 31 + idx), 10.0 + idx,
                               10.5 + idx, 11.0 + idx, 9.5 + idx, 100 + idx});
  }
  run.core.Cache().Init();
  run.core.Cache().PutBars("sh600000", "1m", bars);
  run.Load();
  // The last four bars, oldest first: indexes 6 to 9 close at 10.5 + 6 = 16.5 up to 19.5.
  EXPECT_EQ(Eval("history_bars('sh600000', 4, '1m', 'close').tolist()"), "[16.5, 17.5, 18.5, 19.5]");
  EXPECT_EQ(Eval("[a.dtype.name for a in history_bars('sh600000', 3, '1m', ['time', 'volume', 'datetime'])]"),
            "['int64', 'float64', 'int64']");
  // The names time and datetime stand for one column, and asking for both gives the same array
  // object twice, so writing to one changes the other.
  EXPECT_EQ(
      Eval("(lambda t: t[0] is t[2])(history_bars('sh600000', 3, '1m', ['time', 'volume', 'datetime']))"),
      "True");
  // Asking for 20 bars when 10 exist gives the 10, without padding. A list with a single name
  // gives the array itself, not a tuple of one.
  EXPECT_EQ(Eval("history_bars('sh600000', 20, '1m', ['close']).size"), "10");
  // With a count of 0, even two fields give one empty float64 array instead of a tuple, so a
  // script that unpacks the result must check the count first.
  EXPECT_EQ(Eval("history_bars('sh600000', 0, '1m', ['close', 'open']).dtype.name"), "float64");
  EXPECT_EQ(Eval("history_bars('sh600000', -1, '1m', 'close').size"), "0");
  // An empty field list gives an empty tuple, in contrast to the empty arrays above.
  EXPECT_EQ(Eval("history_bars('nosuch', 5, '1m', []) "), "()");
  // A symbol without bars gives a zeroed bar, not None, so 0.0 has to be read as no data.
  EXPECT_EQ(Eval("last_k_line_data('nosuch', '1m').close"), "0.0");
}

// Each field's array is the script's own copy: writable, and unchanged by a
// later call or by new bars (the columns behind it are reused between calls).
TEST_F(PythonHostTest, HistoryBarArraysAreTheScriptsOwnCopies) {
  ScriptRun run("pass");
  std::vector<stKLineData> bars;
  for (int idx = 0; idx < 6; ++idx) {
    stKLineData bar{quorvel::strategy::testing::Wall(2024, 1, 2, 9, 31 + idx),
                    10.0 + idx,
                    10.5 + idx,
                    11.0 + idx,
                    9.5 + idx,
                    100 + idx};
    // Position is set apart from volume (7 and up against 100 and up), so reading the wrong column
    // would show.
    bar.position = 7 + idx;
    bars.push_back(bar);
  }
  run.core.Cache().Init();
  run.core.Cache().PutBars("sh600000", "1m", bars);
  // A second symbol with a single bar, shorter than the first, so that a call for it in between
  // would overwrite or shrink any shared column.
  run.core.Cache().PutBars("sh600519", "1m", {bars[0]});
  run.Load();
  const struct {
    const char* field;
    const char* values;
  } cases[] = {
      {"open", "[13.0, 14.0, 15.0]"},
      {"close", "[13.5, 14.5, 15.5]"},
      {"high", "[14.0, 15.0, 16.0]"},
      {"low", "[12.5, 13.5, 14.5]"},
      {"volume", "[103.0, 104.0, 105.0]"},
      {"position", "[10.0, 11.0, 12.0]"},
      {"unknown_is_close", "[13.5, 14.5, 15.5]"},
  };
  for (const auto& row : cases) {
    // The last row's label is not passed as a field: the row asks for the list ['close'], which
    // must read the same as the plain name. The other rows pass their label as a quoted string.
    const std::string field =
        std::string(row.field) == "unknown_is_close" ? "['close']" : "'" + std::string(row.field) + "'";
    EXPECT_EQ(Eval("history_bars('sh600000', 3, '1m', " + field + ").tolist()"), row.values) << row.field;
  }
  EXPECT_EQ(Eval("history_bars('sh600000', 2, '1m', 'datetime').tolist() == [" +
                 std::to_string(bars[4].timestamp) + ", " + std::to_string(bars[5].timestamp) + "]"),
            "True");
  // The script writes into its first result, then asks for another symbol and for the same one
  // again. The -1.0 must stay in g.first and must not turn up in g.again, and g.first must not
  // pick up values from the calls after it.
  ASSERT_EQ(Exec("g.first = history_bars('sh600000', 3, '1m', ['close', 'time'])\n"
                 "g.first[0][0] = -1.0\n"
                 "g.other = history_bars('sh600519', 3, '1m', 'close')\n"
                 "g.again = history_bars('sh600000', 3, '1m', 'close')\n"),
            "");
  EXPECT_EQ(Eval("[g.first[0].flags.writeable, g.first[0].flags.owndata, g.first[0].flags.c_contiguous]"),
            "[True, True, True]");
  EXPECT_EQ(Eval("g.first[0].tolist()"), "[-1.0, 14.5, 15.5]");
  EXPECT_EQ(Eval("g.other.tolist()"), "[10.5]");
  EXPECT_EQ(Eval("g.again.tolist()"), "[13.5, 14.5, 15.5]");
  stKLineData next = bars.back();
  // One minute later than the last bar, so the bar is new and follows the six already in the
  // cache.
  next.timestamp += 60;
  next.close = 99.0;
  run.core.Cache().PutBars("sh600000", "1m", {next});
  // The array taken earlier stays as it was, while a fresh call sees the new bar: 15.5 is the old
  // last close and 99.0 the added one.
  EXPECT_EQ(Eval("g.again.tolist()"), "[13.5, 14.5, 15.5]");
  EXPECT_EQ(Eval("history_bars('sh600000', 2, '1m', 'close').tolist()"), "[15.5, 99.0]");
}

// An indicator's result is a float64 array of its own, as a copy made by numpy is.
TEST_F(PythonHostTest, IndicatorResultsAreArraysOfTheirOwn) {
  ScriptRun run("import numpy as np\nvalues = np.array([1.0, 2.0, 4.0, 8.0])\n");
  run.Load();
  // The empty slice is included because a result without elements must also be a real array that
  // owns its data, with the same flags as the others.
  for (const char* call : {"MA(values, 2)", "EMA(values, 2)", "MA(values[:0], 2)"}) {
    SCOPED_TRACE(call);
    const std::string made =
        std::string("(lambda a: [a.dtype.name, a.ndim, a.flags.owndata, a.flags.writeable, ") +
        "a.flags.c_contiguous, a.flags.f_contiguous, a.flags.aligned, a.base is None])(" + call + ")";
    EXPECT_EQ(Eval(made), "['float64', 1, True, True, True, True, True, True]");
  }
  // The first value is skipped because a mean over 2 has no full window there. The rest are
  // (1+2)/2, (2+4)/2 and (4+8)/2.
  EXPECT_EQ(Eval("MA(values, 2)[1:].tolist()"), "[1.5, 3.0, 6.0]");
  EXPECT_EQ(Eval("MA(values, 2) is not MA(values, 2)"), "True");
}

// RSI has two rules under one name: the scripts' (and the chart pane's) is
// Wilder's, seeded with the plain means of the first n changes, zeros before
// them; the formula language's smooths both sides from bar 0 with the EMA
// rule (2 / (n + 1)). The same closes read differently, each by its own rule.
TEST_F(PythonHostTest, ScriptAndFormulaRsiEachFollowTheirOwnRule) {
  std::vector<double> closes;
  // A repeatable zigzag with both rises and falls: the first closes are 10, 10.66 and 10.22, so
  // the changes start at +0.66 and -0.44. Both sides being above zero keeps the result away from
  // the 100 special case.
  for (int i = 0; i < 40; ++i) closes.push_back(10 + (i * 7 % 11) * 0.1 - (i % 5) * 0.05 + i * 0.01);
  constexpr int kN = 14;
  // Wilder's, worked out here.
  double gain = 0;
  double loss = 0;
  // Changes 1 to 14 form the seed. Each is added by size to one of the two sums, and dividing by
  // 14 afterwards turns the sums into means.
  for (int j = 1; j <= kN; ++j) {
    const double d = closes[j] - closes[j - 1];
    (d > 0 ? gain : loss) += std::abs(d);
  }
  gain /= kN;
  loss /= kN;
  for (size_t i = kN + 1; i < closes.size(); ++i) {
    const double d = closes[i] - closes[i - 1];
    // From change 15 on, the old mean weighs 13/14 and the new change 1/14. The side that did not
    // move gets 0 but still decays.
    gain = (gain * (kN - 1) + std::max(d, 0.0)) / kN;
    loss = (loss * (kN - 1) + std::max(-d, 0.0)) / kN;
  }
  // Without any loss the ratio would divide by zero, so the result is set to 100. Equal gain and
  // loss give 100 - 100 / 2 = 50.
  const double wilder = loss == 0 ? 100 : 100 - 100 / (gain / loss + 1);
  // The formula language's, worked out here.
  const double alpha = 2.0 / (kN + 1);
  double up = 0;
  double down = 0;
  // This rule has no seed: both sides start at 0 and smooth from the first change. With n = 14
  // alpha is 2 / 15, so the first rise of 0.66 gives up = 0.088 and down = 0.
  for (size_t i = 1; i < closes.size(); ++i) {
    const double d = closes[i] - closes[i - 1];
    up = up * (1 - alpha) + std::max(d, 0.0) * alpha;
    down = down * (1 - alpha) + std::max(-d, 0.0) * alpha;
  }
  const double ema_rule = down == 0 ? 100 : 100 - 100 / (1 + up / down);
  ASSERT_GT(std::abs(wilder - ema_rule), 0.5);  // the fixture tells the rules apart

  std::string list;
  // The {} format writes the shortest text that reads back as the same double, so numpy works on
  // exactly the closes used here.
  for (double c : closes) list += fmt::format("{}{}", list.empty() ? "" : ", ", c);
  ScriptRun run("import numpy as np\ncloses = np.array([" + list + "])\n");
  run.Load();
  EXPECT_EQ(Eval("'%.6f' % RSI(closes, 14)[-1]"), fmt::format("{:.6f}", wilder));

  auto program = formula_engine::CreateFormulaProgram();
  ASSERT_TRUE(formula_engine::CompileFormula(program.get(), "A : RSI(C, 14);"));
  formula_engine::FormulaInput input;
  input.close = closes;
  formula_engine::FormulaOutput output;
  formula_engine::EvaluateFormula(program.get(), input, output);
  // Checked before the lookup below, because operator[] would add an empty line for a missing name
  // and back() must not be called on an empty vector.
  ASSERT_EQ(output.lines.count("A"), 1u);
  EXPECT_NEAR(output.lines["A"].back(), ema_rule, 1e-9);
}

// A callback the script rebinds is the one the next bar calls.
TEST_F(PythonHostTest, AReboundCallbackIsTheOneCalled) {
  // The script changes its own handler in two ways, through a global statement and through
  // globals(), and both must take effect from the next bar.
  ScriptRun run(
      "def init(context):\n"
      "    g.calls = []\n"
      "def handle_bar(context, bar):\n"
      "    global handle_bar\n"
      "    g.calls.append('first ' + bar.type)\n"
      "    handle_bar = second\n"
      "def second(context, bar):\n"
      "    g.calls.append('second ' + bar.type)\n"
      "    if len(g.calls) == 3:\n"
      "        globals()['handle_bar'] = lambda context, bar: g.calls.append('third ' + bar.type)\n");
  run.Load();
  Py_stKLineData bar;
  bar.symbol = "sh600000";
  // The type 5s comes up twice on purpose: its first bar goes to the first handler and its second
  // to the replacement, so a handler remembered per bar type would be caught. The third bar makes
  // the list three long and installs the lambda for the fourth.
  for (const char* type : {"5s", "15s", "5s", "1m"}) {
    bar.type = type;
    Host().CallBarHandlers(bar);
  }
  EXPECT_EQ(Eval("g.calls"), "['first 5s', 'second 15s', 'second 5s', 'third 1m']");
}

TEST_F(PythonHostTest, ASyntaxErrorIsOneLoadReportAndNoInit) {
  ScriptRun run("def init(context):\n    g.ran = 1\ndef oops(:\n");
  run.Load();
  // The traceback once, naming the strategy's file; the failure's place with its column.
  EXPECT_EQ(log_.Count("加载策略代码(含 import)\n  File \"strategy_7.py\", line 3"), 1u) << log_.text();
  EXPECT_TRUE(log_.Contains("SyntaxError"));
  EXPECT_EQ(Host().LastFailure(), "strategy_7.py:3:10: SyntaxError: invalid syntax");
  // A failed load also asks the run to abort. The check after it shows that init did not run,
  // although its definition stands above the faulty line.
  EXPECT_TRUE(StrategyContext::Instance().AbortRequested());
  EXPECT_EQ(Eval("hasattr(g, 'ran')"), "False");

  // On its strategy thread the run still ends and tells its owner.
  ScriptRun threaded("def oops(:\n");
  std::promise<void> finished;
  threaded.core.SetRunFinishedHandler([&] { finished.set_value(); });
  ASSERT_TRUE(threaded.core.Start(StrategyContext::Instance().RunParams(), nullptr).ok());
  // The wait has a limit so that a run which does not report its end fails the test instead of
  // hanging it.
  EXPECT_EQ(finished.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  threaded.core.Stop();
  // One report from the load on the test's thread and one from the strategy thread, both in the
  // same capture.
  EXPECT_EQ(log_.Count("[strategy_log L3] 加载策略代码(含 import)\n"), 2u);
}

TEST_F(PythonHostTest, EachLoadStartsFromACleanNamespace) {
  {
    // The script sets an attribute on g, hides the built-in MA and leaves a handler and a helper
    // behind. The braces end this run before the second one is created.
    ScriptRun first("def handle_tick(context, tick):\n    pass\ng.first = 1\nMA = None\nhelper = 3\n");
    first.Load();
    EXPECT_TRUE(Host().HasCallback("handle_tick"));
  }
  // The check runs as top-level code during the load, so it sees the namespace as the script finds
  // it at its start: MA is callable again and the rest is gone.
  ScriptRun second(
      "g.saw = (hasattr(g, 'first'), 'handle_tick' in globals(), 'helper' in globals(), callable(MA))\n");
  second.Load();
  EXPECT_FALSE(Host().HasCallback("handle_tick"));
  EXPECT_EQ(Eval("g.saw"), "(False, False, False, True)");
}

TEST_F(PythonHostTest, BarEventsAndTicksAreWantedOnlyByScriptsWithTheirHandler) {
  struct Row {
    const char* source;
    bool wants_bars;
    bool wants_ticks;
  };
  // A handler counts only if the script's top-level code leaves a callable under that name. None
  // does not count, and neither does a handler that init installs. Any of the period handlers,
  // such as handle_5s, is enough to want bars.
  const Row rows[] = {
      {"def handle_tick(context, tick):\n    pass\n", false, true},
      {"handle_bar = None\nhandle_1m = None\nhandle_tick = None\n", false, false},
      {"def handle_bar(context, bar):\n    pass\n", true, false},
      {"def handle_5s(context, bar):\n    pass\n", true, false},
      {"def handle_1d(context, bar):\n    pass\n", true, false},
      {"def init(context):\n    globals()['handle_tick'] = lambda context, tick: None\n", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    ScriptRun run(row.source);
    run.Load();
    EXPECT_EQ(Host().WantsBars(), row.wants_bars);
    EXPECT_EQ(Host().WantsTicks(), row.wants_ticks);
  }
}

TEST_F(PythonHostTest, ARaisingHandleDataIsReportedWithItsTraceback) {
  ScriptRun run(
      "def init(context):\n"
      "    set_universe(['sh600000'])\n"
      "def handle_data(context):\n"
      "    raise ValueError('bad minute')\n");
  T_TickData tick;
  tick.symbol = "sh600000";
  tick.timestamp = quorvel::strategy::testing::Wall(2024, 1, 2, 9, 31) * 1000;
  tick.price = 10;
  // The ticks must be in place before Load, because the replay that reaches handle_data takes
  // place within that call.
  run.ticks->ticks = {tick};
  run.Load();
  EXPECT_TRUE(log_.Contains("回测 handle_data\nTraceback (most recent call last):"));
  EXPECT_TRUE(log_.Contains("ValueError: bad minute"));
  EXPECT_TRUE(
      log_.Contains("【系统】策略在「回测 handle_data」发生异常。请根据上方 traceback 修改策略代码。"));
}

TEST_F(PythonHostTest, TwoRunsOnTheirOwnStrategyThreadsShareTheInterpreter) {
  // The runs follow each other, each started, awaited and stopped before the next, so the second
  // shows that the interpreter is still usable after a strategy thread has ended.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ScriptRun run("g.x = 1\nprint('round')\n");
    std::promise<void> finished;
    run.core.SetRunFinishedHandler([&] { finished.set_value(); });
    StrategyRunParams params = StrategyContext::Instance().RunParams();
    ASSERT_TRUE(run.core.Start(params, nullptr).ok());
    ASSERT_EQ(finished.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    run.core.Stop();
  }
  EXPECT_EQ(log_.Count("[strategy_log L1] round"), 2u);
}

// A stop that comes before the load (while the interpreter starts, say)
// keeps the script from starting: nothing would break into its loop later.
TEST_F(PythonHostTest, AStopAskedBeforeTheLoadRunsNoScript) {
  ScriptRun run("ran = True\nwhile True:\n    pass\n");
  StrategyContext::Instance().RequestAbort();
  // The load runs on another thread so that this one can give up after 10 seconds if the endless
  // loop does start.
  auto load = std::async(std::launch::async, [&] { run.Load(); });
  const bool returned = load.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  // If the script did start, it has to be broken into here: the future from std::async waits for
  // its task when destroyed, so the test would otherwise hang instead of failing.
  if (!returned) {
    Host().InterruptScript();
    load.wait();
  }
  EXPECT_TRUE(returned) << "the script ran although the stop came first";
  // If the script did not run, the name ran is undefined and Eval reports an error text, which is
  // also different from True.
  EXPECT_NE(Eval("ran"), "True");
  EXPECT_TRUE(log_.Contains("回测已在加载前被要求停止")) << log_.text();
}

// The terminal's stop button on a strategy that loops in Python: the loop is
// broken into and the run ends within the 10 s exit limit, as interrupted.
TEST_F(PythonHostTest, AStopEndsAStrategyLoopingInPython) {
  struct Row {
    const char* name;
    const char* source;
  };
  // The loops sit at different stages. The first needs a universe and a tick to get as far as
  // handle_data, while the other two already block in init or in the module's own code.
  const Row rows[] = {
      {"loop in handle_data",
       "def init(context):\n    set_universe(['sh600000'])\n"
       "def handle_data(context):\n    while True:\n        pass\n"},
      {"loop in init", "def init(context):\n    while True:\n        pass\n"},
      {"loop at the module's top", "n = 0\nwhile True:\n    n += 1\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    quorvel::strategy::LocalBacktestManager manager;
    manager.SetScriptHost(&Host());
    // The manager creates the core itself, so the test's single tick, inside the date range given
    // to Start, is put in through this setup function.
    manager.SetCoreSetup([](StrategyCore& core) {
      auto ticks = std::make_shared<StubTickSource>();
      T_TickData tick;
      tick.symbol = "sh600000";
      tick.timestamp = quorvel::strategy::testing::Wall(2024, 1, 2, 9, 31) * 1000;
      tick.price = 10;
      ticks->ticks = {tick};
      core.SetReplayTickSource(ticks);
      core.Portfolio().SetTradeLineStream(nullptr);
    });
    quorvel::strategy::testing::RecordingPoster window;
    std::string error;
    ASSERT_TRUE(manager.Start(&window, 21, row.source, 1'000'000, "20240102", "20240103", 0, false, "", "",
                              L"/usr", error))
        << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // into the loop
    // Still running after a second shows that the script is stuck in its loop and did not fail or
    // finish on its own, so the stop below is what ends it.
    ASSERT_TRUE(manager.IsRunning());
    // Taken before the request, so the measured time covers both asking for the stop and waiting
    // for it.
    const auto asked = std::chrono::steady_clock::now();
    manager.RequestStop();
    EXPECT_TRUE(manager.StopAndWait(10'000));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_TRUE(log_.Contains("被中断：回测正在停止")) << log_.text();
    EXPECT_FALSE(log_.Contains("KeyboardInterrupt")) << log_.text();  // a stop, not a strategy error
  }
  EXPECT_TRUE(log_.Contains("本地回测因异常/停止中断"));  // the replay's own end line
}

}  // namespace
}  // namespace quorvel::pyapi::testing
