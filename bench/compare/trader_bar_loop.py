"""A plain-Python peer: what a trader writes to cut ticks into bars.

Written from the bar rules a strategy is promised, not from the engine: one
builder per period (5, 15 and 30 seconds by the clock; 1 to 120 minutes along
the A-share trading minutes 09:31-11:30 and 13:01-15:00, so no bar spans the
lunch break; one bar a day), each a dict of the open bar per symbol, updated
in place; volume from the change of the cumulative volume; each finished bar
handed to the strategy. Nothing is formatted or allocated per tick but a new
bar. No ledger: the strategy keeps its own holdings.
"""

SECOND_PERIODS = [('5s', 5), ('15s', 15), ('30s', 30)]
MINUTE_PERIODS = [('1m', 1), ('3m', 3), ('5m', 5), ('15m', 15), ('30m', 30), ('60m', 60), ('120m', 120)]
MORNING_OPEN = (9 * 60 + 30) * 60
AFTERNOON_OPEN = 13 * 3600


def trading_minute(second_of_day):
    """Index 1..240 of the trading minute a tick belongs to, or 0 outside the sessions."""
    minute = second_of_day // 60 + 1  # the minute that ends after this tick
    if minute < 9 * 60 + 31:
        # The opening auction joins the first bar, as long as it is the morning.
        return 1 if minute > 9 * 60 + 15 else 0
    if minute <= 11 * 60 + 30:
        return minute - (9 * 60 + 30)
    if minute == 11 * 60 + 31:
        return 120  # a tick at 11:30:xx closes the morning
    if minute < 13 * 60 + 1:
        return 0
    if minute <= 15 * 60:
        return minute - 13 * 60 + 120
    if minute == 15 * 60 + 1:
        return 240  # a tick at 15:00:xx closes the day
    return 0


class Trader:
    """A 5/20 moving-average crossover on one-minute closes, 100 shares a signal."""

    def __init__(self, fast=5, slow=20):
        self.fast = fast
        self.slow = slow
        self.closes = {}
        self.held = {}
        self.trades = []

    def on_bar(self, symbol, period, bar):
        if period != '1m':
            return
        closes = self.closes.setdefault(symbol, [])
        closes.append(bar[4])
        if len(closes) < self.slow + 1:
            return
        window = closes[-(self.slow + 1):]
        fast_now = sum(window[-self.fast:]) / self.fast
        slow_now = sum(window[1:]) / self.slow
        fast_before = sum(window[-self.fast - 1:-1]) / self.fast
        slow_before = sum(window[:-1]) / self.slow
        held = self.held.get(symbol, 0)
        if fast_before <= slow_before and fast_now > slow_now:
            self.held[symbol] = held + 100
            self.trades.append((symbol, bar[0], bar[4], 100))
        elif fast_before >= slow_before and fast_now < slow_now and held > 0:
            self.held[symbol] = 0
            self.trades.append((symbol, bar[0], bar[4], -held))


class Idle:
    def on_bar(self, symbol, period, bar):
        pass


def run(ticks, strategy):
    """ticks: (symbol, milliseconds on the market's clock, price, cumulative volume), in time order."""
    on_bar = strategy.on_bar
    # (name, open bar per symbol, seconds or minutes); a bar is [end, open, high, low, close, volume].
    by_clock = [(name, {}, seconds) for name, seconds in SECOND_PERIODS]
    by_minute = [(name, {}, minutes) for name, minutes in MINUTE_PERIODS]
    by_day = {}
    last_volume = {}
    for symbol, millis, price, volume in ticks:
        if price <= 0:
            continue
        now = millis // 1000
        day = now - now % 86400
        previous = last_volume.get(symbol, 0)
        moved = volume - previous if 0 < previous <= volume else 0
        last_volume[symbol] = volume

        bar = by_day.get(symbol)
        if bar is not None and bar[0] == day:
            if price > bar[2]:
                bar[2] = price
            if price < bar[3]:
                bar[3] = price
            bar[4] = price
            bar[5] += moved
        else:
            if bar is not None:
                on_bar(symbol, '1d', bar)
            by_day[symbol] = [day, price, price, price, price, moved]

        for name, bars, seconds in by_clock:
            end = now - now % seconds + seconds
            bar = bars.get(symbol)
            if bar is not None and bar[0] == end:
                if price > bar[2]:
                    bar[2] = price
                if price < bar[3]:
                    bar[3] = price
                bar[4] = price
                bar[5] += moved
            else:
                if bar is not None:
                    on_bar(symbol, name, bar)
                bars[symbol] = [end, price, price, price, price, moved]

        index = trading_minute(now - day)
        if not index:
            continue
        for name, bars, minutes in by_minute:
            last = -(-index // minutes) * minutes
            end = day + (MORNING_OPEN + last * 60 if last <= 120 else AFTERNOON_OPEN + (last - 120) * 60)
            bar = bars.get(symbol)
            if bar is not None and bar[0] == end:
                if price > bar[2]:
                    bar[2] = price
                if price < bar[3]:
                    bar[3] = price
                bar[4] = price
                bar[5] += moved
            else:
                if bar is not None:
                    on_bar(symbol, name, bar)
                bars[symbol] = [end, price, price, price, price, moved]

    # The run's end finishes every open bar.
    for name, bars, _ in by_clock + by_minute:
        for symbol, bar in bars.items():
            on_bar(symbol, name, bar)
    for symbol, bar in by_day.items():
        on_bar(symbol, '1d', bar)
    return strategy


def _self_check():
    """Two symbols over one morning minute and a lunch gap: the bars a strategy is promised."""
    got = []

    class Keep:
        def on_bar(self, symbol, period, bar):
            if period in ('1m', '120m', '1d'):
                got.append((symbol, period, list(bar)))

    day = 86400 * 20000
    ticks = [('a', (day + 9 * 3600 + 30 * 60 + 5) * 1000, 10.0, 100),
             ('b', (day + 9 * 3600 + 30 * 60 + 6) * 1000, 20.0, 50),
             ('a', (day + 9 * 3600 + 30 * 60 + 40) * 1000, 11.0, 130),
             ('a', (day + 13 * 3600 + 0 * 60 + 10) * 1000, 9.0, 160)]
    run(ticks, Keep())
    first_minute = day + MORNING_OPEN + 60
    expected = [
        ('a', '1m', [first_minute, 10.0, 11.0, 10.0, 11.0, 30]),
        ('a', '1m', [day + AFTERNOON_OPEN + 60, 9.0, 9.0, 9.0, 9.0, 30]),
        ('b', '1m', [first_minute, 20.0, 20.0, 20.0, 20.0, 0]),
        ('a', '120m', [day + MORNING_OPEN + 7200, 10.0, 11.0, 10.0, 11.0, 30]),
        ('a', '120m', [day + AFTERNOON_OPEN + 7200, 9.0, 9.0, 9.0, 9.0, 30]),
        ('b', '120m', [day + MORNING_OPEN + 7200, 20.0, 20.0, 20.0, 20.0, 0]),
        ('a', '1d', [day, 10.0, 11.0, 9.0, 9.0, 60]),
        ('b', '1d', [day, 20.0, 20.0, 20.0, 20.0, 0]),
    ]
    if sorted(got) != sorted(expected):
        raise SystemExit('trader_bar_loop: wrong bars\n got %r\nwant %r' % (sorted(got), sorted(expected)))
    print('trader_bar_loop: bars as promised')


if __name__ == '__main__':
    _self_check()
