# 逐笔行情：每个交易日打印每个品种的第一笔和最后一笔 Tick，价格首次突破开盘价 1% 时买入 100 股。
STOCKS = ['sh600000']


def init(context):
    set_universe(STOCKS)
    g.first_price = {}
    g.bought = set()
    g.last_tick = {}


def before_trading(context):
    g.first_price = {}


def handle_tick(context, tick):
    if tick.symbol not in g.first_price:
        g.first_price[tick.symbol] = tick.price
        print('首笔', tick)
    g.last_tick[tick.symbol] = tick
    if tick.symbol not in g.bought and tick.price > g.first_price[tick.symbol] * 1.01:
        order_shares(tick.symbol, tick.price, 100)
        g.bought.add(tick.symbol)


def after_trading(context):
    for symbol, tick in sorted(g.last_tick.items()):
        print('末笔', tick)
