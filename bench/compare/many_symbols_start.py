#!/usr/bin/python3
"""Many symbols at once: the time a backtest spends before its first tick, its cost per tick and its peak memory.

Runs quorvel-backtest with a strategy of N stocks over a range (default a month) against
a sandbox, for each N of `--symbols` (default 50; a list such as 1,10,50,200 runs each),
and prints, for each round: the wall time from the program's start to the first tick (the
first `handle_data` call, which comes with the first tick of the first day), the wall time
of the whole run, the replay's own time (the "本地回测完成，用时" line), the peak resident
memory (the child's maximum RSS) and that peak per symbol. One more run per N counts the
ticks replayed (a `handle_tick` that counts), for the cost per tick: the replay's time over
the ticks. With more than one N a table ends the output: per N the minima of the rounds,
the cost per tick and its ratio to the first N's. A last case, one stock for one day with
a no-op strategy, gives the start-up cost beyond the replay: wall time minus the replay's
own time.

    build/bin/quorvel-sandbox --data sandbox/data --host 127.0.0.X &
    /usr/bin/python3 bench/compare/many_symbols_start.py --build build --symbols 1,10,50,200 \\
        --ticks-server 127.0.0.X:8090 --data-center 127.0.0.X:19000 --repeat 3
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

FIRST_TICK_STRATEGY = '''
import time
STOCKS = {stocks!r}


def init(context):
    set_universe(STOCKS)
    g.seen = False


def handle_data(context):
    if not g.seen:
        g.seen = True
        with open({path!r}, 'w') as out:
            out.write(repr(time.time()))
'''

NOOP_STRATEGY = '''
def init(context):
    set_universe({stocks!r})


def handle_bar(context, data):
    pass
'''

COUNT_STRATEGY = '''
def init(context):
    set_universe({stocks!r})
    g.ticks = 0


def handle_tick(context, tick):
    g.ticks += 1


def after_trading(context):
    with open({path!r}, 'w') as out:
        out.write(repr(g.ticks))
'''

REPLAY = re.compile(r'本地回测完成，用时 ([0-9.]+)s')


def stocks(count):
    names = []
    for idx in range(count):
        names.append('sh%06d' % (600000 + idx * 3) if idx % 2 == 0 else 'sz%06d' % (1 + idx * 3))
    return names


def run_measured(args, strategy_path, start, end):
    """Like run(), with the child's peak RSS (MB) from wait4."""
    command = [os.path.join(args.build, 'bin', 'quorvel-backtest'), strategy_path, '--start', start, '--end',
               end, '--ticks-server', args.ticks_server, '--data-center', args.data_center]
    with tempfile.TemporaryFile() as out:
        began = time.time()
        child = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.time() - began
        out.seek(0)
        text = out.read().decode(errors='replace')
    if status != 0:
        sys.exit('quorvel-backtest failed: ' + text[-2000:])
    match = REPLAY.search(text)
    replay = float(match.group(1)) if match else float('nan')
    return began, wall, replay, usage.ru_maxrss / 1024.0


def symbol_counts(text):
    counts = [int(part) for part in text.split(',') if part.strip()]
    if not counts or min(counts) < 1:
        raise argparse.ArgumentTypeError('a list of stock counts, each at least 1: ' + text)
    return counts


def measure(args, folder, count):
    """Rounds of `count` stocks; the minima and the ticks replayed."""
    mark = os.path.join(folder, 'first_tick')
    many = os.path.join(folder, 'many.py')
    with open(many, 'w') as f:
        f.write(FIRST_TICK_STRATEGY.format(stocks=stocks(count), path=mark))
    print('%d stocks %s..%s' % (count, args.start, args.end))
    print('round  to-first-tick    wall   replay  peak MB  MB/symbol')
    firsts, replays, peaks = [], [], []
    for round_ in range(args.repeat):
        began, wall, replay, peak = run_measured(args, many, args.start, args.end)
        with open(mark) as f:
            first = float(f.read()) - began
        os.remove(mark)
        firsts.append(first)
        replays.append(replay)
        peaks.append(peak)
        print('%5d  %12.3fs  %6.2fs  %6.3fs  %7.1f  %8.2f' % (round_, first, wall, replay, peak, peak / count))
    print('min to first tick %.3fs, min peak %.1f MB' % (min(firsts), min(peaks)))
    counted = os.path.join(folder, 'ticks')
    counter = os.path.join(folder, 'count.py')
    with open(counter, 'w') as f:
        f.write(COUNT_STRATEGY.format(stocks=stocks(count), path=counted))
    run_measured(args, counter, args.start, args.end)
    with open(counted) as f:
        ticks = int(f.read())
    os.remove(counted)
    print('%d ticks replayed' % ticks)
    return min(firsts), min(replays), min(peaks), ticks


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default='build')
    parser.add_argument('--start', default='2024-03-01')
    parser.add_argument('--end', default='2024-03-31')
    parser.add_argument('--symbols', type=symbol_counts, default=[50],
                        help='stocks in the universe, or a comma-separated list of counts run in turn')
    parser.add_argument('--ticks-server', default='127.0.0.1:8090')
    parser.add_argument('--data-center', default='127.0.0.1:19000')
    parser.add_argument('--repeat', type=int, default=3)
    args = parser.parse_args()
    print('load average: %.2f %.2f %.2f' % os.getloadavg())

    with tempfile.TemporaryDirectory() as folder:
        rows = [(count,) + measure(args, folder, count) for count in args.symbols]
        if len(rows) > 1:
            print('minima of %d rounds, %s..%s' % (args.repeat, args.start, args.end))
            print('symbols      ticks  to-first-tick   replay  us/tick  vs %-4d  peak MB  MB/symbol' % rows[0][0])
            base = rows[0][2] / rows[0][4] if rows[0][4] else float('nan')
            for count, first, replay, peak, ticks in rows:
                per_tick = replay / ticks if ticks else float('nan')
                print('%7d  %9d  %12.3fs  %6.3fs  %7.3f  %6.2fx  %7.1f  %9.2f' %
                      (count, ticks, first, replay, per_tick * 1e6, per_tick / base, peak, peak / count))
        print('load average: %.2f %.2f %.2f' % os.getloadavg())

        one = os.path.join(folder, 'one.py')
        with open(one, 'w') as f:
            f.write(NOOP_STRATEGY.format(stocks=['sh600000']))
        print('one stock, one day (%s), no-op' % args.start)
        beyond = []
        for round_ in range(args.repeat):
            _, wall, replay, peak = run_measured(args, one, args.start, args.start)
            beyond.append(wall - replay)
            print('%5d  wall %.3fs  replay %.3fs  beyond the replay %.3fs  peak %.1f MB' % (round_, wall, replay,
                                                                                           wall - replay, peak))
        print('min beyond the replay %.3fs' % min(beyond))


if __name__ == '__main__':
    main()
