# 双均线交叉：一分钟K线上 5 周期均线上穿 20 周期均线买入，下穿卖出可卖的持仓。
from datetime import datetime

STOCKS = ['sh600000', 'sh600519']
FAST = 5
SLOW = 20


def init(context):
    print('双均线策略初始化', datetime.now().year > 2000)
    set_benchmark('sh000300')
    set_universe(STOCKS)


def before_trading(context):
    print('开盘前', context.current_dt)


def after_trading(context):
    print('收盘后', context.current_dt, '总资产', context.portfolio.total_value)


def handle_bar_1m(context, data):
    closes = history_bars(data.symbol, SLOW + 1, '1m', 'close')
    if len(closes) < SLOW + 1:
        return
    fast = MA(closes, FAST)
    slow = MA(closes, SLOW)
    price = data.kdata.close
    position = context.portfolio.positions.get(data.symbol)
    sellable = position.sellable_qty if position is not None else 0
    if fast[-2] <= slow[-2] and fast[-1] > slow[-1]:
        order_shares(data.symbol, price, 100)
    elif fast[-2] >= slow[-2] and fast[-1] < slow[-1] and sellable > 0:
        order_shares(data.symbol, price, -sellable)


def handle_bar(context, data):
    if data.type == '1m':
        handle_bar_1m(context, data)
