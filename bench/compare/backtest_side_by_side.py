#!/usr/bin/python3
"""A year's backtest through quorvel-backtest beside a plain Python loop over the same ticks.

The ticks are the ones the engine replays: a first run of quorvel-backtest with a
handle_tick strategy writes them to a file (not timed), the loops' local copy, which
each loop reads within its time as the engine fetches its ticks within its own. Then, in one run, each
case goes through the engine (the whole program, wall time) and through the
loop below, which does what the engine does for a strategy: bars of the same
eleven periods for every symbol, each finished bar handed to the strategy, the
ledger marked at every tick, orders filled at their price with commission, and
through a second peer, `trader_bar_loop.py`, written apart from the engine from
the bar rules alone (every period, the same ticks, no ledger). Each round runs
the three back to back for each case; the ratios are taken within a round.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import trader_bar_loop  # noqa: E402

PERIODS = [5, 15, 30, 60, 180, 300, 900, 1800, 3600, 7200, 86400]
STOCKS = ['sh600000', 'sh600519']
FAST = 5
SLOW = 20

DUMP_STRATEGY = '''
STOCKS = {stocks!r}


def init(context):
    set_universe(STOCKS)
    g.out = open({path!r}, 'w')


def handle_tick(context, tick):
    g.out.write('%s,%d,%r,%d\\n' % (tick.symbol, tick.timestamp, tick.price, tick.volume))


def after_trading(context):
    g.out.flush()
'''

HASH_STRATEGY = '''
def init(context):
    set_universe({stocks!r})
    g.h = 0


def handle_bar(context, data):
    k = data.kdata
    g.h = hash((g.h, data.symbol, data.type, k.open, k.high, k.low, k.close, k.volume))
'''

NOOP_STRATEGY = '''
def init(context):
    set_universe({stocks!r})


def handle_bar(context, data):
    pass
'''


# ---- the plain Python loop, as a Python user would write it ----


class Ledger:
    def __init__(self, cash):
        self.cash = cash
        self.positions = {}  # symbol -> [qty, avg_price, last_price]
        self.commission = 0.0
        self.orders = 0

    def mark(self, symbol, price):
        position = self.positions.get(symbol)
        if position is not None:
            position[2] = price

    def total_value(self):
        return self.cash + sum(p[0] * p[2] for p in self.positions.values())

    def order(self, symbol, price, qty):
        fee = max(abs(qty) * price * 0.0003, 5.0)
        position = self.positions.setdefault(symbol, [0, 0.0, price])
        if qty > 0:
            position[1] = (position[0] * position[1] + qty * price) / (position[0] + qty)
        position[0] += qty
        self.cash -= qty * price + fee
        self.commission += fee
        self.orders += 1


def ma(values, n):
    return sum(values[-n:]) / n


def ma_crossover(ledger, symbol, period, history):
    if period != 60 or len(history) < SLOW + 1:
        return
    closes = [bar[4] for bar in history[-(SLOW + 1):]]
    fast_now, slow_now = ma(closes, FAST), ma(closes, SLOW)
    fast_before, slow_before = ma(closes[:-1], FAST), ma(closes[:-1], SLOW)
    price = closes[-1]
    held = ledger.positions.get(symbol, [0])[0]
    if fast_before <= slow_before and fast_now > slow_now:
        ledger.order(symbol, price, 100)
    elif fast_before >= slow_before and fast_now < slow_now and held > 0:
        ledger.order(symbol, price, -held)


def no_op(ledger, symbol, period, history):
    pass


class Folder:
    """The hash of every finished bar's open, high, low, close and volume, in the loop's own terms."""

    def __init__(self):
        self.h = 0

    def __call__(self, ledger, symbol, period, history):
        bar = history[-1]
        self.h = hash((self.h, symbol, period, bar[1], bar[2], bar[3], bar[4], bar[5]))


class HashTrader:
    def __init__(self):
        self.h = 0

    def on_bar(self, symbol, period, bar):
        self.h = hash((self.h, symbol, period, bar[1], bar[2], bar[3], bar[4], bar[5]))


def python_loop(ticks, handle_bar):
    ledger = Ledger(1000000.0)
    bars = {}
    history = {}
    last_volume = {}
    for symbol, timestamp, price, volume in ticks:
        second = timestamp // 1000
        delta = volume - last_volume.get(symbol, volume)
        if delta < 0:
            delta = volume
        last_volume[symbol] = volume
        for period in PERIODS:
            start = second - second % period
            key = (symbol, period)
            bar = bars.get(key)
            if bar is None or bar[0] != start:
                if bar is not None:
                    closed = history.setdefault(key, [])
                    closed.append(bar)
                    handle_bar(ledger, symbol, period, closed)
                bars[key] = [start, price, price, price, price, delta]
            else:
                if price > bar[2]:
                    bar[2] = price
                if price < bar[3]:
                    bar[3] = price
                bar[4] = price
                bar[5] += delta
        ledger.mark(symbol, price)
    return ledger


# ---- the run ----


def run_engine(args, strategy_path, build=None):
    command = [os.path.join(build or args.build, 'bin', 'quorvel-backtest'), strategy_path, '--start', args.start,
               '--end', args.end, '--ticks-server', args.ticks_server, '--data-center', args.data_center]
    started = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - started
    if done.returncode != 0:
        sys.exit('quorvel-backtest failed: ' + done.stderr[-2000:])
    replay = re.findall(r'本地回测完成，用时 ([0-9.]+)s', done.stderr)
    return wall, float(replay[-1]) if replay else float('nan')


def dump_ticks(args, folder):
    path = os.path.join(folder, 'ticks.csv')
    strategy = os.path.join(folder, 'dump_ticks.py')
    with open(strategy, 'w') as out:
        out.write(DUMP_STRATEGY.format(stocks=STOCKS, path=path))
    run_engine(args, strategy)
    return path


def read_ticks(path):
    """The loops' own source, as a user's loop reads its local copy: each tick once, parsed as it goes."""
    with open(path) as rows:
        for row in rows:
            symbol, timestamp, price, volume = row.split(',')
            yield symbol, int(timestamp), float(price), int(volume)


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def timed(work):
    started = time.perf_counter()
    work()
    return time.perf_counter() - started


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--build', default='build')
    parser.add_argument('--start', default='2024-01-02')
    parser.add_argument('--end', default='2024-12-31')
    parser.add_argument('--ticks-server', default='127.0.0.1:8090')
    parser.add_argument('--data-center', default='127.0.0.1:19000')
    parser.add_argument('--rounds', type=int, default=5,
                        help='rounds; each runs the program and both loops back to back for every case')
    parser.add_argument('--old-build', default='',
                        help="an earlier build folder: its quorvel-backtest also runs each case, after ours, each round")
    parser.add_argument('--ticks-in-memory', action='store_true',
                        help='hand the loops the ticks parsed before their time starts (not as a user runs them)')
    args = parser.parse_args()
    source_dir = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    print('load average: %.2f %.2f %.2f' % os.getloadavg())
    with tempfile.TemporaryDirectory(prefix='backtest_side_by_side_') as folder:
        ticks_path = dump_ticks(args, folder)
        with open(ticks_path) as rows:
            count = sum(1 for _ in rows)
        print('%d ticks of %s, %s .. %s; the loops read them %s' %
              (count, ' '.join(STOCKS), args.start, args.end,
               'parsed beforehand' if args.ticks_in_memory else 'from their file, timed'))
        in_memory = list(read_ticks(ticks_path)) if args.ticks_in_memory else None
        noop = os.path.join(folder, 'noop.py')
        with open(noop, 'w') as out:
            out.write(NOOP_STRATEGY.format(stocks=STOCKS))
        hashing = os.path.join(folder, 'hash_bars.py')
        with open(hashing, 'w') as out:
            out.write(HASH_STRATEGY.format(stocks=STOCKS))
        cases = [('ma_crossover.py', os.path.join(source_dir, 'terminal/pyapi/examples/ma_crossover.py'),
                  lambda: ma_crossover, trader_bar_loop.Trader),
                 ('no-op handle_bar', noop, lambda: no_op, trader_bar_loop.Idle),
                 ('hash of every bar', hashing, Folder, HashTrader)]
        # case -> list of (engine wall s, engine replay s, project loop s, independent loop s, earlier
        # build's wall s, its replay s), one a round.
        rounds = {name: [] for name, _, _, _ in cases}
        print('each round (engine wall s, replay s; project loop s; independent loop s;%s load):' %
              (' earlier build wall s, replay s;' if args.old_build else ''))
        for round_idx in range(args.rounds):
            for name, strategy, handle_bar, trader in cases:
                # Within a round the sides alternate, so a change of load hits both.
                wall, replay = run_engine(args, strategy)
                # Each loop reads the ticks from its file within its time, as the engine fetches them
                # within its own; --ticks-in-memory gives the loops them parsed beforehand instead.
                source = (lambda: in_memory) if in_memory is not None else (lambda: read_ticks(ticks_path))
                loop_s = timed(lambda: python_loop(source(), handle_bar()))
                apart_s = timed(lambda: trader_bar_loop.run(source(), trader()))
                old = run_engine(args, strategy, args.old_build) if args.old_build else (float('nan'),) * 2
                rounds[name].append((wall, replay, loop_s, apart_s) + old)
                print('  %-18s round %d: %6.2f %6.2f; %6.2f; %6.2f;%s %.2f' %
                      (name, round_idx + 1, wall, replay, loop_s, apart_s,
                       ' %6.2f %6.2f;' % old if args.old_build else '', os.getloadavg()[0]))
        print('per-round ratios, peer s / engine s (min / median of %d rounds):' % args.rounds)
        print('%-18s %-14s %17s %17s' % ('case', 'peer', 'over wall', 'over replay'))
        for name, _, _, _ in cases:
            peers = [('project loop', 2, 2), ('independent', 3, 3)]
            if args.old_build:
                peers.append(('earlier build', 4, 5))  # its wall over ours, its replay over ours
            for peer, column, replay_column in peers:
                over_wall = [row[column] / row[0] for row in rounds[name]]
                over_replay = [row[replay_column] / row[1] for row in rounds[name]]
                print('%-18s %-14s %7.2fx / %6.2fx %7.2fx / %6.2fx' %
                      (name, peer, min(over_wall), median(over_wall), min(over_replay), median(over_replay)))
    print('over wall: the peer\'s time over the program\'s wall time (start, history and the tick server\'s '
          'replies included); over replay: over the engine\'s own replay time')
    print('load average at the end: %.2f %.2f %.2f' % os.getloadavg())


if __name__ == '__main__':
    main()
