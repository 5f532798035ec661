#pragma once
// What a tick into the last bar needs of the run before it: each indicator's
// running state after the bar before the last, tagged with the bar count it
// was taken at. A tick steps only the last bar from it; a count that no longer
// matches (new bar, history load) means a full run, which takes it afresh.

#include <array>
#include <cstddef>
#include <vector>

#include "chart/chart_records.h"

namespace quorvel::chart {

struct ChartTickCarry {
  // Simple averages of the close: the running sum at the bar before the last, per
  // line of the period's set, the MA overlay and the second MA overlay.
  struct Sma {
    size_t bars = 0;
    int period = 0;
    double sum = 0;
  };
  std::array<Sma, 24> sma;
  struct Sar {
    size_t bars = 0;
    double step = 0, maximum = 0;
    bool up = false;
    double ep = 0, af = 0;
  } sar;
  struct Rsi {
    size_t bars = 0;
    int n = 0;
    double gain = 0, loss = 0;
    size_t divergences = 0;  // found before the last pivot candidate
    int lastHigh = -1, lastLow = -1;
  } rsi;
  struct Kdj {
    size_t bars = 0;
    int n = 0, m1 = 0, m2 = 0;
    double max = 0, min = 0;  // running extremes up to the bar before the last
  } kdj;
  struct Macd {
    size_t bars = 0;
    int fast = 0, slow = 0, signal = 0;
    double fastEma = 0, slowEma = 0;
    double max = 0, min = 0;
  } macd;
  struct Atr {
    size_t bars = 0;
    int n = 0;
    double sum = 0;
  } atr;
  struct Hmm {
    size_t bars = 0;
    int states = 0, window = 0, iterations = 0;
    // Fits of the last bar already made, by its observation: a price the bar
    // saw before gives the same fit again.
    struct Fit {
      double x = 0, bull = 0, side = 0, bear = 0;
      int state = 1;
    };
    std::vector<Fit> fits;
  } hmm;
  struct Box {
    size_t bars = 0;
    double avgTR = 0;
    // Candidates ending before the last bar, scored without the height-to-price
    // test, with the true range's touch band of avgTR.
    struct Shape {
      double score = -1;
      double height = 0;
      bool bandUsed = false;  // scored past the drift test, so with the touch band
      ChartOscBox box;
    };
    std::vector<Shape> shapes;
    // Candidates ending at the last bar, by length: all a score reads but the
    // last close, which is all a tick that keeps the bar's range changes.
    struct Head {
      bool valid = false;  // long enough, inside the bars
      double upper = 0, lower = 0, height = 0, mid = 0;
      double st = 0, sy = 0, sty = 0, stt = 0;  // the slope's sums before the last bar
      int crossings = 0;                        // before the last bar
      int sideBefore = 0;                       // of the bar before the last
      std::vector<int> upBars, lowBars;
    };
    size_t headBars = 0;
    std::vector<Head> heads;
  } box;
  struct Chan {
    size_t bars = 0;
    std::vector<double> typical, stoch, fast, pre, slow, ema14, d, ad, numInner, num, denInner, den, tsi, g;
    // Signal candidates before the last bar, each list in bar order: kinds 0
    // and 1 (read the fractals) and kinds 2 and 3.
    std::vector<ChanSignal> primary, secondary;
    int last0 = -30, last1 = -30, last2 = -30, last3 = -30;
    std::vector<ChanTrendSegment> segments;  // folded runs before the open one
    ChanTrendSegment openRun;
    // The structure as it stood before the last bar: merged bars and fractals
    // up to the tail the last bar can change, the kept-fractal chain there,
    // and each Fibonacci window's extremes with its last pick.
    bool structure = false;
    size_t mergedSize = 0;
    ChanMergedBar mergedBack;
    size_t fractals = 0;
    std::vector<ChanFractal> kept;
    struct Fib {
      int period = 0;
      bool high = false;
      int last = -1;
      std::vector<FibExtreme> entries;
    };
    std::vector<Fib> fib;
  } chan;
  struct Swings {
    size_t bars = 0;
    std::vector<ChartSwingPoint> before34, before55;  // the alternating lists before the last bar
  } swings;
  // The turtle channels read highs and lows alone: the bar count of the run that made them.
  size_t turtleBars = 0;
  struct Rules {
    size_t bars = 0;
    // The alternating list of the swing points the last bar cannot reach, with
    // its length, last point and the points counted: the tick's own point may
    // replace that last one, so it is restored before each tick.
    std::vector<ChartSwingPoint> alt;
    size_t altSize = 0;
    ChartSwingPoint altBack;
    size_t points = 0;
    // Patterns that read neither the tail of the list nor the last bar, by
    // kind, and where the runs and pairs that may read them start.
    std::array<std::vector<Rule123Pattern>, 2> rule123;
    std::array<std::vector<Rule2BPattern>, 2> rule2B;
    int fixedRuns = 0;
    int fixedPairs = 0;
  } rules;
};

}  // namespace quorvel::chart
