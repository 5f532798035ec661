// Formula text as a user types it: lexer, parser, checks, then evaluation
// over a small fixed bar series.

#include <cmath>
#include <vector>

#include "formula/formula_program.h"
#include "fuzz_support.h"

namespace {

// The series is built on the first call and shared, read-only, by all later runs, so a given input
// always meets the same bars.
const std::vector<formula_engine::KLineBar>& Bars() {
  static const std::vector<formula_engine::KLineBar> bars = [] {
    std::vector<formula_engine::KLineBar> out;
    const int64_t start = 1733101200;  // 2024-12-02 09:00 +08:00
    for (int idx = 0; idx < 40; ++idx) {
      formula_engine::KLineBar bar;
      bar.symbol = "rb2501";
      bar.time = start + idx * 60;
      const double base = 3500 + 20 * std::sin(idx / 3.0);
      bar.open = base;
      // Every third bar falls by 4 and the others rise by 5. Bar 0 opens at 3500 and closes at
      // 3496, between its low of 3492 and high of 3509, so each bar is consistent.
      bar.close = base + (idx % 3 == 0 ? -4 : 5);
      bar.high = base + 9;
      bar.low = base - 8;
      bar.volume = 100 + idx * 7;
      bar.amount = bar.volume * base * 10;
      bar.buyVolume = bar.volume / 2;
      bar.sellVolume = bar.volume - bar.buyVolume;
      bar.tradeCount = idx;
      out.push_back(bar);
    }
    return out;
  }();
  return bars;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace formula_engine;
  // Returning -1 tells libFuzzer to keep the input out of its corpus, while 0 accepts it.
  if (size > 4096) return -1;  // formulas are short; long inputs only slow the search
  FormulaProgramPtr program = CreateFormulaProgram();
  SetFormulaName(program.get(), "fuzz");
  std::string error;
  if (!CompileFormula(program.get(), std::string(quorvel::fuzz::AsText(data, size)), &error)) return 0;
  // One compiled program is evaluated for three periods in turn, each with new input and output,
  // so anything an evaluation leaves in the program meets the next one.
  for (int period : {0, 5, 99}) {
    FormulaInput input;
    BuildFormulaBarSeries(Bars(), period, &input);
    FormulaOutput output;
    EvaluateFormula(program.get(), input, output);
  }
  DestroyFormulaProgram(program);
  return 0;
}
