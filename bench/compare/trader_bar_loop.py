"""A second plain-Python peer: what a trader writes to cut ticks into bars.

Written from the bar rules a strategy is promised, not from the engine: for
every tick and every period a bar that ends at its period boundary (5, 15 and
30 seconds by the clock; 1 to 120 minutes by the A-share trading minutes
09:31-11:30 and 13:01-15:00, so no bar spans the lunch break; one bar a day),
the volume counted from the change of the cumulative volume, each finished bar
handed to the strategy. No ledger: the strategy keeps its own holdings.
"""

SECOND_PERIODS = [5, 15, 30]
MINUTE_PERIODS = [1, 3, 5, 15, 30, 60, 120]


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
    open_bars = {}  # (symbol, period name) -> [end, open, high, low, close, volume]
    last_volume = {}
    day_of = {}
    for symbol, millis, price, volume in ticks:
        if price <= 0:
            continue
        now = millis // 1000
        day = now - now % 86400
        previous = last_volume.get(symbol, 0)
        moved = volume - previous if previous > 0 and volume >= previous else 0
        last_volume[symbol] = volume
        if day_of.get(symbol) != day:
            # A new day closes yesterday's day bar.
            bar = open_bars.pop((symbol, '1d'), None)
            if bar is not None:
                strategy.on_bar(symbol, '1d', bar)
            day_of[symbol] = day
        ends = []
        for seconds in SECOND_PERIODS:
            ends.append(('%ds' % seconds, now - now % seconds + seconds))
        index = trading_minute(now - day)
        if index:
            for minutes in MINUTE_PERIODS:
                last = -(-index // minutes) * minutes
                end = day + (last * 60 + (9 * 60 + 30) * 60 if last <= 120 else (last - 120) * 60 + 13 * 3600)
                ends.append(('%dm' % minutes, end))
        ends.append(('1d', day))
        for name, end in ends:
            key = (symbol, name)
            bar = open_bars.get(key)
            if bar is not None and bar[0] == end:
                if price > bar[2]:
                    bar[2] = price
                if price < bar[3]:
                    bar[3] = price
                bar[4] = price
                bar[5] += moved
            else:
                if bar is not None:
                    strategy.on_bar(symbol, name, bar)
                open_bars[key] = [end, price, price, price, price, moved]
    return strategy
