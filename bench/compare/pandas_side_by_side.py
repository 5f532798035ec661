#!/usr/bin/python3
"""Our window kernels beside Debian's pandas on the same 1,000,000 bars, in one run.

Run by hand from the build folder's parent (see bench/README.md):
    /usr/bin/python3 bench/compare/pandas_side_by_side.py --build build

Writes a fixed-seed random walk (highs, lows, closes) to a temporary file, then
runs --rounds rounds; each runs our benchmark programs on it once
(QUORVEL_BENCH_BARS, --benchmark_format=json, their rate taken back to wall
time, as pandas is timed) and then the pandas equivalents on the same arrays
once. It prints, for each computation, bars/s for both (the median round), the
minimum and the median of the per-round ratios, and each side's share of a
plain memory copy of the same array, with the load at the start and the end.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
import pandas as pd

BARS = 1_000_000


def make_walk(seed=42):
    rng = np.random.default_rng(seed)
    close = 100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.01, BARS)))
    open_ = np.concatenate(([100.0], close[:-1]))
    high = np.maximum(open_, close) * (1.0 + np.abs(rng.normal(0.0, 0.004, BARS)))
    low = np.minimum(open_, close) * (1.0 - np.abs(rng.normal(0.0, 0.004, BARS)))
    return high, low, close


def run_bench(program, pattern, bars_file, min_time, repeat):
    """Items a second of wall time of each benchmark (the last of `repeat` runs), as pandas is timed.

    Google Benchmark's items_per_second counts CPU time; on a loaded machine
    that flatters us against pandas' wall time, so the rate is taken back to
    the run's real time.
    """
    env = dict(os.environ, QUORVEL_BENCH_BARS=bars_file)
    out = subprocess.run([program, "--benchmark_format=json", f"--benchmark_filter={pattern}",
                          f"--benchmark_min_time={min_time}", f"--benchmark_repetitions={repeat}"],
                         env=env, check=True, capture_output=True, text=True).stdout
    rates = {}
    for bench in json.loads(out)["benchmarks"]:
        if "error_occurred" in bench:
            sys.exit(f"{program}: {bench['name']}: {bench.get('error_message', 'failed')}")
        if bench.get("run_type", "iteration") != "iteration":
            continue
        name = bench.get("run_name", bench["name"])
        rates[name] = bench["items_per_second"] * bench["cpu_time"] / bench["real_time"]
    return rates


def seconds(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def median(values):
    ordered = sorted(values)
    middle = len(ordered) // 2
    return ordered[middle] if len(ordered) % 2 else (ordered[middle - 1] + ordered[middle]) / 2


def wma(close, n):
    weights = np.arange(1, n + 1, dtype=float)
    out = np.full(len(close), np.nan)
    out[n - 1:] = np.convolve(close, weights[::-1], "valid") / weights.sum()
    return pd.Series(out)


def mean_deviation(values, n, chunk=50_000):
    out = np.full(len(values), np.nan)
    windows = np.lib.stride_tricks.sliding_window_view(values, n)
    for start in range(0, len(windows), chunk):
        block = windows[start:start + chunk]
        out[n - 1 + start:n - 1 + start + len(block)] = np.abs(block - block.mean(axis=1)[:, None]).mean(axis=1)
    return out


def kdj(h, l, c, n, m1, m2):
    llv = l.rolling(n, min_periods=1).min()
    hhv = h.rolling(n, min_periods=1).max()
    rsv = (c - llv) / (hhv - llv) * 100.0
    k = rsv.ewm(alpha=1.0 / m1, adjust=False).mean()
    d = k.ewm(alpha=1.0 / m2, adjust=False).mean()
    return k, d, 3 * k - 2 * d


def twenty_statements(h, l, c, o, v):
    """The formula bench's 20 statements, written in pandas."""
    r = {}
    r["M1"] = c.rolling(20).mean()
    r["M2"] = c.ewm(span=30, adjust=False).mean()
    r["M3"] = c.rolling(40).std()
    r["M4"] = h.rolling(50, min_periods=1).max()
    r["M5"] = l.rolling(60, min_periods=1).min()
    r["M6"] = v.rolling(70).sum()
    r["M7"] = c.rolling(80).mean() - c.rolling(90).mean()
    r["M8"] = c.ewm(alpha=1.0 / 100, adjust=False).mean()
    r["M9"] = c.rolling(110).std(ddof=0)
    r["M10"] = wma(c.to_numpy(), 120)
    r["M11"] = (c > o).astype(float).rolling(130, min_periods=1).sum()
    r["M12"] = c.shift(140)
    llv150 = l.rolling(150, min_periods=1).min()
    r["M13"] = (c - llv150) / (h.rolling(150, min_periods=1).max() - llv150) * 100
    prev = c.shift(1)
    true_range = pd.concat([h - l, (h - prev).abs(), (l - prev).abs()], axis=1).max(axis=1)
    r["M14"] = true_range.rolling(160).mean()
    diff = c.diff()
    up = diff.clip(lower=0).fillna(0).ewm(span=170, adjust=False).mean()
    down = (-diff).clip(lower=0).fillna(0).ewm(span=170, adjust=False).mean()
    r["M15"] = 100 - 100 / (1 + up / down)
    typical = ((h + l + c) / 3).to_numpy()
    mean180 = pd.Series(typical).rolling(180).mean()
    r["M16"] = (typical - mean180) / (0.015 * mean_deviation(typical, 180))
    ma190 = c.rolling(190).mean()
    cross = ((c > ma190) & (c.shift(1) <= ma190.shift(1))).astype(float)
    r["M17"] = (cross.rolling(190, min_periods=1).sum() > 0).astype(float)
    signal = c > h.rolling(200, min_periods=1).max().shift(1)
    last = pd.Series(np.where(signal, np.arange(len(c)), np.nan)).ffill()
    r["M18"] = np.arange(len(c)) - last
    r["M19"] = kdj(h, l, c, 220, 3, 3)[0]
    r["M20"] = c.rolling(250).std() / c.rolling(250).mean()
    return r


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the CMake build folder")
    parser.add_argument("--rounds", type=int, default=5, help="rounds, each our programs once then pandas once")
    parser.add_argument("--min-time", default="0.5", help="--benchmark_min_time for our programs")
    args = parser.parse_args()
    indicators = os.path.join(args.build, "bench", "indicators_bench")
    formula = os.path.join(args.build, "bench", "formula_bench")
    for program in (indicators, formula):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} not found: build the benchmarks first")

    high, low, close = make_walk()
    with tempfile.NamedTemporaryFile(suffix=".f64", delete=False) as f:
        f.write(np.concatenate((high, low, close)).astype("<f8").tobytes())
        bars_file = f.name

    h, l, c = pd.Series(high), pd.Series(low), pd.Series(close)
    o = c.shift(1).fillna(c.iloc[0])
    v = pd.Series(100.0 + (np.arange(BARS) % 37))

    def boll():
        mid = c.rolling(20).mean()
        sd = c.rolling(20).std()
        return mid + 2 * sd, mid, mid - 2 * sd

    def macd():
        dif = c.ewm(span=12, adjust=False).mean() - c.ewm(span=26, adjust=False).mean()
        dea = dif.ewm(span=9, adjust=False).mean()
        return dif, dea, dif - dea

    rows = [
        ("EMA 12 (kernel)", "BM_KernelEma", lambda: c.ewm(span=12, adjust=False).mean()),
        ("EMA 12 (script)", "BM_ScriptEma", lambda: c.ewm(span=12, adjust=False).mean()),
        ("MA 20", "BM_ScriptMa", lambda: c.rolling(20).mean()),
    ]
    for n in (9, 60, 250):
        rows.append((f"HHV {n}", f"BM_ScriptHhv/{n}", lambda n=n: h.rolling(n).max()))
        rows.append((f"LLV {n}", f"BM_ScriptLlv/{n}", lambda n=n: l.rolling(n).min()))
    rows += [
        ("STD 20", "BM_EvaluateStd20", lambda: c.rolling(20).std()),
        ("BOLL 20", "BM_ScriptBoll", boll),
        ("KDJ 9,3,3", "BM_ScriptKdj", lambda: kdj(h, l, c, 9, 3, 3)),
        ("MACD 12,26,9", "BM_ScriptMacd", macd),
        ("formula, 20 statements", "BM_CompileAndEvaluate20Statements/1000000",
         lambda: twenty_statements(h, l, c, o, v)),
    ]

    load_before = os.getloadavg()[0]
    ours_rounds, pandas_rounds = [], []
    try:
        for _ in range(args.rounds):
            ours = run_bench(indicators, ".", bars_file, args.min_time, 1)
            ours.update(run_bench(formula, "Std20|20Statements/1000000", bars_file, args.min_time, 1))
            ours_rounds.append(ours)
            theirs = {label: BARS / seconds(fn) for label, _, fn in rows}
            theirs["copy"] = BARS / min(seconds(lambda: c.to_numpy().copy()) for _ in range(4))
            pandas_rounds.append(theirs)
    finally:
        os.unlink(bars_file)

    copy_ours = median([r["BM_MemoryCopy"] for r in ours_rounds])
    copy_pandas = median([r["copy"] for r in pandas_rounds])
    print(f"{BARS:,} bars; {args.rounds} rounds; load average {load_before:.1f} at the start, "
          f"{os.getloadavg()[0]:.1f} at the end / {os.cpu_count()} CPUs; pandas {pd.__version__}, numpy {np.__version__}")
    print(f"memory copy: ours {copy_ours / 1e6:,.0f} M bars/s, numpy {copy_pandas / 1e6:,.0f} M bars/s")
    header = (f"{'computation':<24}{'ours M/s':>10}{'pandas M/s':>12}{'min ratio':>11}{'median':>8}"
              f"{'ours/copy':>11}{'pandas/copy':>13}")
    print(header)
    print("-" * len(header))
    for label, bench, _ in rows:
        mine = median([r[bench] for r in ours_rounds])
        theirs = median([r[label] for r in pandas_rounds])
        ratios = [o[bench] / p[label] for o, p in zip(ours_rounds, pandas_rounds)]
        print(f"{label:<24}{mine / 1e6:>10.1f}{theirs / 1e6:>12.1f}{min(ratios):>10.1f}x{median(ratios):>7.1f}x"
              f"{mine / copy_ours:>11.3f}{theirs / copy_pandas:>13.3f}")

if __name__ == "__main__":
    main()
