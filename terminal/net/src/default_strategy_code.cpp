// The sample strategy every new strategy starts with.
#include <string>
#include <vector>

#include "net/strategy_center_client.h"

namespace {

// Must match the token in the sample below character for character, or the universe is not filled
// in.
constexpr const char* kUniversePlaceholder = "__DEFAULT_UNIVERSE__";

// A raw string, so quotes and line breaks reach the Python code as written, indentation included,
// and the text begins with a blank line. The 1m handler asks for 200 closes because its longest
// average spans 150. It opens a position only when the short and the middle group of averages
// agree, but closes one as soon as the short group no longer supports it. handle_data works only
// in second 0 of a minute and skips symbols with fewer than 360 closes, enough for its 240-bar
// average.
constexpr const char* kSampleStrategy = R"PY(
from datetime import datetime
import talib


def init(context):
    print('策略初始化', context)
    set_benchmark('SA405')
    # 其他可选的品种池:
    # all_stocks = get_all_main_instrument()        # 全部主力合约
    # all_stocks = get_hotspot_stocks_id()          # 人气股票
    # all_stocks = get_hs300_stocks()               # 沪深300成分股
    # all_stocks = ['HSI2406', 'MHI2406']           # 恒指期货
    # all_stocks = ['sh600000', 'sz000001']         # 固定股票列表
    all_stocks = __DEFAULT_UNIVERSE__
    set_universe(all_stocks)
    # for symbol in all_stocks:
    #     print(get_instrument(symbol))


def before_trading(context):
    print('盘前处理', context)


def after_trading(context):
    print('盘后处理', context)


def open_auction(context):
    print('开盘集合竞价', context)


def close_auction(context):
    print('收盘集合竞价', context)


def EMA2060(closes):
    ema20 = talib.EMA(closes, timeperiod=20)
    ema60 = talib.EMA(closes, timeperiod=60)
    if ema20[-1] > ema60[-1]:
        return 1
    if ema20[-1] < ema60[-1]:
        return -1
    return 0


def EMA60144(closes):
    ema60 = talib.EMA(closes, timeperiod=60)
    ema144 = talib.EMA(closes, timeperiod=144)
    if ema60[-1] > ema144[-1]:
        return 1
    if ema60[-1] < ema144[-1]:
        return -1
    return 0


def EMA144240(closes):
    ema144 = talib.EMA(closes, timeperiod=144)
    ema240 = talib.EMA(closes, timeperiod=240)
    if ema144[-1] > ema240[-1]:
        return 1
    if ema144[-1] < ema240[-1]:
        return -1
    return 0


def handle_bar_1m(context, data):
    closes = history_bars(data.symbol, 200, '1m', 'close')
    if closes is None or len(closes) < 200:
        return
    log('bar', data.symbol, data.datetime, data.close)

    ema5 = talib.EMA(closes, timeperiod=5)
    ema10 = talib.EMA(closes, timeperiod=10)
    ema15 = talib.EMA(closes, timeperiod=15)
    ema25 = talib.EMA(closes, timeperiod=25)
    ema30 = talib.EMA(closes, timeperiod=30)
    ema60 = talib.EMA(closes, timeperiod=60)
    ema90 = talib.EMA(closes, timeperiod=90)
    ema150 = talib.EMA(closes, timeperiod=150)

    # 5分钟视角: 短期均线组排列
    long_5m = ema5[-1] > ema10[-1] > ema15[-1] > ema25[-1]
    short_5m = ema5[-1] < ema10[-1] < ema15[-1] < ema25[-1]
    # 30分钟视角: 中期均线组排列
    long_30m = ema30[-1] > ema60[-1] > ema90[-1] > ema150[-1]
    short_30m = ema30[-1] < ema60[-1] < ema90[-1] < ema150[-1]

    long_pos = get_position(data.symbol, 0)
    short_pos = get_position(data.symbol, 1)
    long_qty = long_pos.sellable_qty if long_pos is not None else 0
    short_qty = short_pos.sellable_qty if short_pos is not None else 0

    if long_5m and long_30m:
        if short_qty > 0:
            buy_close(data.symbol, data.close, 1)
        if long_qty == 0:
            buy_open(data.symbol, data.close, 1)
    elif short_5m and short_30m:
        if long_qty > 0:
            sell_close(data.symbol, data.close, 1)
        if short_qty == 0:
            sell_open(data.symbol, data.close, 1)
    else:
        if long_qty > 0 and not long_5m:
            sell_close(data.symbol, data.close, 1)
        if short_qty > 0 and not short_5m:
            buy_close(data.symbol, data.close, 1)


def handle_tick(context, data):
    print('tick', data)


def handle_bar(context, data):
    print('bar', data)
    if data.period == '1m':
        handle_bar_1m(context, data)


def handle_data(context):
    now = datetime.now()
    if now.second != 0:
        return
    zndpstock_list = []
    for symbol in context.universe:
        closes = history_bars(symbol, 480, '5m', 'close')
        volumes = history_bars(symbol, 480, '5m', 'volume')
        if closes is None or len(closes) < 360:
            continue
        obv = talib.OBV(closes, volumes)
        obv_ma = talib.SMA(obv, timeperiod=60)
        ma144 = talib.SMA(closes, timeperiod=144)
        ma240 = talib.SMA(closes, timeperiod=240)

        stock = ZndpStockData()
        stock.symbol = symbol
        stock.jgjk = int(round(obv[-1] - obv_ma[-1]))
        stock.bullbear = 1 if ma144[-1] > ma240[-1] else 2
        stock.diff = 1 if closes[-1] > ma144[-1] else 0
        zndpstock_list.append(stock)
    save_zndp_stocks(zndpstock_list)
)PY";

}  // namespace

// Writes the symbols as a Python list literal in the given order, duplicates included: SA405 and
// rb2410 become ['SA405', 'rb2410'], and an empty vector becomes [], which is still valid Python.
std::string FormatPythonStringList(const std::vector<std::string>& symbols) {
  if (symbols.empty()) return "[]";
  std::string text = "[";
  for (size_t idx = 0; idx < symbols.size(); ++idx) {
    // The separator goes before each element but the first, so none trails at the end.
    if (idx > 0) text += ", ";
    text += '\'';
    for (char c : symbols[idx]) {
      // A single quote inside a symbol would end the Python literal early, so a'b is written as
      // 'a\'b'.
      if (c == '\'') text += '\\';
      text += c;
    }
    text += '\'';
  }
  text += ']';
  return text;
}

// Works on a fresh copy of the sample, so each call starts from the untouched template. With an
// empty universe the line reads all_stocks = [].
std::string BuildDefaultStrategyCode(const std::vector<std::string>& universe) {
  std::string code = kSampleStrategy;
  // Finds the first occurrence only, which is enough because the sample holds the token once; a
  // second one would stay in the code as an undefined Python name.
  const size_t at = code.find(kUniversePlaceholder);
  if (at != std::string::npos) {
    // The length is that of the token being removed, 20 characters, and not of the list put in its
    // place. The constant is a pointer, so sizeof would give the pointer's size instead.
    code.replace(at, std::char_traits<char>::length(kUniversePlaceholder), FormatPythonStringList(universe));
  }
  return code;
}
