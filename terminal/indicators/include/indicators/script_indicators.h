#pragma once
// The classic indicator functions that strategy scripts call by their upper-case
// names. Each carries its own loop: seeds differ from the native kernels on purpose
// (script MACD's HIST is not doubled); a flat window gives every caller the same
// answer (series/flat_window.h: KDJ 50, CCI 0, RSI 50).
//
// Conventions: N comes from the array named in each comment; all array arguments
// must have the same size; window lengths, periods and smoothing factors must be
// >= 1. Warm-up entries (before the first computed index) are NaN, except RSI's,
// which are 0. Failures come back as a Result whose message the binding raises.

#include "indicators/series_arg.h"

namespace quorvel::indicators::script {

struct KdjLines {
  Series k, d, j;
};
struct SkdLines {
  Series k, d;
};
struct BollBands {
  Series upper, middle, lower;
};
struct MacdLines {
  Series dif, dea, hist;
};

// N = close. Every index computed; RSV of a flat window is 0.
zov::Result<KdjLines> KDJ(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n, int m1,
                          int m2);
// N = high. From n - 1; D from n + m - 2. A flat window gives NaN, which carries into later K.
zov::Result<SkdLines> SKD(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n, int m);
zov::Result<Series> MA(const SeriesArg& values, int n);
zov::Result<Series> EMA(const SeriesArg& values, int n);
// Sample deviation (divisor n - 1, or 1 when n < 2).
zov::Result<BollBands> BOLL(const SeriesArg& values, int n, double k);
// DIF from index 1, DEA and HIST from `signal`; HIST = DIF - DEA.
zov::Result<MacdLines> MACD(const SeriesArg& values, int fast, int slow, int signal);
zov::Result<Series> OBV(const SeriesArg& close, const SeriesArg& volume);
// (HH - close) / (HH - LL) x 100; NaN for a flat window.
zov::Result<Series> LWR(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n);
// Wilder RSI seeded with plain means; entries before n are 0; 100 when there is no
// loss, 50 when there is neither gain nor loss.
zov::Result<Series> RSI(const SeriesArg& values, int n);
// 0 when the mean deviation is 0.
zov::Result<Series> CCI(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n);
// Parabolic stop-and-reverse from high and low; index 0 is NaN. Needs
// 0 < step <= maximum.
zov::Result<Series> SAR(const SeriesArg& high, const SeriesArg& low, double step, double maximum);
// (close - LL) / (HH - LL) x 100; NaN for a flat window.
zov::Result<Series> RSV(const SeriesArg& high, const SeriesArg& low, const SeriesArg& close, int n);
zov::Result<Series> LLV(const SeriesArg& values, int n);
zov::Result<Series> HHV(const SeriesArg& values, int n);
zov::Result<Series> MTM(const SeriesArg& values, int n);

}  // namespace quorvel::indicators::script
