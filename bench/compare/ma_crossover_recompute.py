#!/usr/bin/python3
"""The shipped ma_crossover.py recomputed with pandas from the same ticks, beside the program.

A first run of quorvel-backtest with a handle_tick strategy writes the ticks the
engine replays and the one-minute closes it preloads to a file. Then this script
builds the one-minute bars along the A-share sessions itself, takes the 5/20
crossover from pandas rolling means, fills each order by the rule a trader is
promised (a buy at or above the last trade, a sell at or below it, fills at the
last trade; otherwise refused), books commission, stamp tax and the next-day
rule, and compares every trade line and the result block with the program's
own run of examples/ma_crossover.py. Exit 0 when they are equal.

    /usr/bin/python3 bench/compare/ma_crossover_recompute.py --build build \
        --ticks-server 127.0.0.1:8090 --data-center 127.0.0.1:19000
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np
import pandas as pd

STOCKS = ['sh600000', 'sh600519']
FAST = 5
SLOW = 20
CASH = 1_000_000.0
FEE = 0.00025
MIN_FEE = 5.0
STAMP = 0.001
BREAK = 30 * 60  # a pause this long ends a session

DUMP_STRATEGY = '''
STOCKS = {stocks!r}


def init(context):
    set_universe(STOCKS)
    g.out = open({path!r}, 'w')
    g.first = True


def before_trading(context):
    if g.first:
        g.first = False
        for symbol in STOCKS:
            times, closes = history_bars(symbol, 30, '1m', ['datetime', 'close'])
            for t, c in zip(times, closes):
                g.out.write('H,%s,%d,%r\\n' % (symbol, t, c))


def handle_tick(context, tick):
    g.out.write('T,%s,%d,%r\\n' % (tick.symbol, tick.timestamp, tick.price))


def after_trading(context):
    g.out.write('E,,%d,\\n' % context.timestamp)
    g.out.flush()
'''


def f32(value):
    return struct.unpack('f', struct.pack('f', value))[0]


def shown(price):
    for digits in range(1, 10):
        text = '%.*g' % (digits, price)
        if f32(float(text)) == price:
            return float(text)
    return price


def session_minute_ends():
    ends = set()
    for start, stop in ((9 * 3600 + 1800, 11 * 3600 + 1800), (13 * 3600, 15 * 3600)):
        ends.update(range(start + 60, stop + 1, 60))
    return ends


MINUTE_ENDS = session_minute_ends()


def bar_end(time_s):
    day = time_s - time_s % 86400
    minute = (time_s - day) // 60 * 60
    for key in (minute + 60, minute, minute + 120, minute + 360):
        if key in MINUTE_ENDS:
            return day + key
    return 0


def stamp(time_s):
    return pd.Timestamp(time_s, unit='s').strftime('%Y-%m-%d %H:%M:%S')


class Book:
    def __init__(self):
        self.cash = CASH
        self.lots = {s: [] for s in STOCKS}  # [qty, price, sellable]
        self.close_pnl = 0.0
        self.fees = 0.0
        self.orders = 0
        self.lines = []

    def sellable(self, symbol):
        return sum(lot[0] for lot in self.lots[symbol] if lot[2])

    def buy(self, time_s, symbol, price, qty):
        cost = qty * price
        fee = max(MIN_FEE, cost * FEE)
        if self.cash - cost - fee < -1e-6:
            return
        self.cash -= cost + fee
        self.fees += fee
        self.orders += 1
        self.lots[symbol].append([qty, price, False])
        self.lines.append('%s [%s] 买入 %s %d股' % (stamp(time_s), symbol, '%g' % price, qty))

    def sell(self, time_s, symbol, price, qty):
        left = qty
        lots = self.lots[symbol]
        while left > 0 and lots and lots[0][2]:
            take = min(left, lots[0][0])
            self.cash += take * lots[0][1] + take * (price - lots[0][1])
            self.close_pnl += take * (price - lots[0][1])
            lots[0][0] -= take
            left -= take
            if lots[0][0] == 0:
                lots.pop(0)
        sold = qty - left
        if sold <= 0:
            return
        fee = max(MIN_FEE, qty * price * FEE) + qty * price * STAMP
        self.cash -= fee
        self.fees += fee
        self.orders += 1
        self.lines.append('%s [%s] 卖出 %s %d股' % (stamp(time_s), symbol, '%g' % price, sold))


def recompute(dump):
    rows = pd.read_csv(dump, header=None, names=['kind', 'symbol', 'time', 'price'], dtype={'symbol': str})
    history = {s: list(rows[(rows.kind == 'H') & (rows.symbol == s)].price.astype(float)) for s in STOCKS}
    book = Book()
    finished = {s: list(history[s]) for s in STOCKS}  # closes of finished bars
    current = {s: None for s in STOCKS}  # [bar end, close]
    last = {}
    marks = {}

    def on_bar(symbol, bar_close, time_s):
        closes = finished[symbol] + ([current[symbol][1]] if current[symbol] else [])
        closes = np.array(closes[-(SLOW + 1):])
        if len(closes) < SLOW + 1:
            return
        fast = pd.Series(closes).rolling(FAST).mean().to_numpy()
        slow = pd.Series(closes).rolling(SLOW).mean().to_numpy()
        sellable = book.sellable(symbol)
        market = last.get(symbol)
        if market is None:
            return
        if fast[-2] <= slow[-2] and fast[-1] > slow[-1]:
            if bar_close >= min(market, shown(market)):
                book.buy(time_s, symbol, market, 100)
        elif fast[-2] >= slow[-2] and fast[-1] < slow[-1] and sellable > 0:
            if bar_close <= max(market, shown(market)):
                book.sell(time_s, symbol, market, sellable)

    def finish(ends_by, clock):
        done = []
        for symbol in STOCKS:
            bar = current[symbol]
            if bar and bar[0] <= ends_by:
                finished[symbol].append(bar[1])
                current[symbol] = None
                done.append((symbol, bar))
        if not done:
            return clock
        session_end = max(bar[0] for _, bar in done)
        clock = max(clock, session_end)
        for symbol, bar in done:
            on_bar(symbol, bar[1], clock)
        return clock

    ticks = rows[rows.kind != 'H']
    clock = 0
    last_second = 0
    for kind, symbol, time_ms, price in ticks.itertuples(index=False):
        if kind == 'E':
            clock = finish(float('inf'), clock)
            for s in STOCKS:
                if s in last:
                    marks[s] = last[s]
            for lots in book.lots.values():
                for lot in lots:
                    lot[2] = True
            last = {}
            last_second = 0
            continue
        time_s = int(time_ms) // 1000
        if last_second and time_s - last_second >= BREAK:
            clock = finish((last_second + 59) // 60 * 60, clock)
        last_second = max(last_second, time_s)
        clock = max(clock, time_s)
        last[symbol] = float(price)
        end = bar_end(time_s)
        if end == 0:
            continue
        bar = current[symbol]
        if bar is None or bar[0] != end:
            if bar is not None:
                finished[symbol].append(bar[1])
            current[symbol] = [end, float(price)]
            if bar is not None:
                on_bar(symbol, bar[1], clock)
        else:
            bar[1] = float(price)
    total = book.cash + sum(sum(lot[0] for lot in book.lots[s]) * marks.get(s, 0) for s in STOCKS)
    block = ['交易日数: %d' % (ticks.kind == 'E').sum(), '初始资金: %.2f' % CASH, '总资产: %.2f' % total,
             '平仓盈亏: %.2f' % book.close_pnl, '手续费: %.2f' % book.fees, '委托笔数: %d' % book.orders]
    return book.lines, block


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', default='build')
    parser.add_argument('--ticks-server', default='127.0.0.1:8090')
    parser.add_argument('--data-center', default='127.0.0.1:19000')
    parser.add_argument('--start', default='2024-01-02')
    parser.add_argument('--end', default='2024-01-31')
    args = parser.parse_args()
    program = os.path.join(args.build, 'bin', 'quorvel-backtest')
    example = os.path.join(os.path.dirname(__file__), '..', '..', 'terminal', 'pyapi', 'examples', 'ma_crossover.py')
    common = ['--start', args.start, '--end', args.end, '--ticks-server', args.ticks_server,
              '--data-center', args.data_center]
    with tempfile.TemporaryDirectory() as folder:
        dump = os.path.join(folder, 'ticks.csv')
        strategy = os.path.join(folder, 'dump.py')
        with open(strategy, 'w') as out:
            out.write(DUMP_STRATEGY.format(stocks=STOCKS, path=dump))
        subprocess.run([program, strategy] + common, check=True, capture_output=True, env=dict(os.environ, NO_COLOR='1'))
        ran = subprocess.run([program, example] + common, check=True, capture_output=True, text=True,
                             env=dict(os.environ, NO_COLOR='1'))
        lines, block = recompute(dump)
    out = ran.stdout.splitlines()
    marker = out.index('---- 回测结果 ----')
    program_lines, program_block = out[:marker], out[marker + 1:]
    same = True
    for idx in range(max(len(lines), len(program_lines))):
        mine = lines[idx] if idx < len(lines) else '-'
        theirs = program_lines[idx] if idx < len(program_lines) else '-'
        if mine != theirs:
            print('trade %d: program %r, recomputed %r' % (idx + 1, theirs, mine))
            same = False
            break
    if block != program_block:
        print('result: program %r, recomputed %r' % (program_block, block))
        same = False
    print('%d trades, %s: %s' % (len(lines), 'equal' if same else 'DIFFERENT', ' | '.join(block)))
    return 0 if same else 1


if __name__ == '__main__':
    sys.exit(main())
