# A strategy that could only earn by hindsight: every 15-minute bar of rb2701 it
# buys at the day's lowest price so far, then sells at the day's highest. Judged
# against the last trade when placed, such orders fill only when the market
# stands there, so over a month it shows no systematic profit:
#     build/bin/quorvel-backtest bench/compare/low_high_so_far.py --start 2026-03-01 --end 2026-03-31 \
#         --ticks-server H:P --data-center H:P
def init(context):
    set_universe(['rb2701'])
    g.long = False

def handle_bar(context, bar):
    if bar.type != '15m' or bar.symbol != 'rb2701':
        return
    day = last_k_line_data('rb2701', '1d')
    if not g.long:
        if buy_open('rb2701', day.low, 1) is not None:
            g.long = True
    else:
        if sell_close('rb2701', day.high, 1) is not None:
            g.long = False
