/*
 * Evaluates one function call of a formula. The name is looked up in a table that also gives the
 * least number of arguments; a helper object then supplies the arguments, and five family
 * functions are asked in turn until one returns a result. Numeric work goes to the kernels, while
 * drawing functions append items to the output and return NaN for each bar. Texts do not travel as
 * series but are asked for bar by bar. Arguments may draw too, so their order of evaluation shows
 * in the order of the items.
 */
#include "builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <limits>
#include <optional>

#include "formula/evaluator.h"
#include "series_kernels.h"

namespace formula_engine::detail {
namespace {

using kernels::IsTrue;

// NaN is the one value unequal to itself; a build with fast-math options could fold this test to
// false.
bool IsNaN(double v) {
  return v != v;
}

enum class Fn {
  If,
  Iff,
  Ref,
  Ma,
  Ema,
  Sma,
  Wma,
  Dma,
  Hhv,
  Llv,
  Sum,
  Std,
  Stdp,
  Abs,
  Max,
  Min,
  Cross,
  CrossUp,
  CrossDn,
  BarsLast,
  Count,
  Every,
  Exist,
  Filter,
  Rsi,
  Atr,
  Cci,
  Obv,
  Kdj,
  Sqrt,
  Log,
  Exp,
  Round,
  Floor,
  Ceiling,
  StickLine,
  DrawText,
  DrawTextFix,
  DrawNumber,
  DrawIcon,
  Finance,
  Const,
  StrCat,
  Con2Str,
};

struct FnInfo {
  Fn fn;
  std::size_t min_args;
};

// The table is built once and never changed, so the returned pointer stays valid; null means an
// unknown name. A minimum of 0 lets a call through with arguments missing, and those read as NaN:
// MAX(C) gives C back, ABS() gives NaN on each bar.
const FnInfo* FindFunction(const std::string& name) {
  static const std::unordered_map<std::string, FnInfo> kTable = {
      {"IF", {Fn::If, 3}},
      {"IFF", {Fn::Iff, 3}},
      {"REF", {Fn::Ref, 2}},
      {"MA", {Fn::Ma, 2}},
      {"EMA", {Fn::Ema, 2}},
      {"SMA", {Fn::Sma, 3}},
      {"WMA", {Fn::Wma, 2}},
      {"DMA", {Fn::Dma, 2}},
      {"HHV", {Fn::Hhv, 2}},
      {"LLV", {Fn::Llv, 2}},
      {"SUM", {Fn::Sum, 2}},
      {"STD", {Fn::Std, 2}},
      {"STDP", {Fn::Stdp, 2}},
      {"ABS", {Fn::Abs, 0}},
      {"MAX", {Fn::Max, 0}},
      {"MIN", {Fn::Min, 0}},
      {"CROSS", {Fn::Cross, 0}},
      {"CROSSUP", {Fn::CrossUp, 0}},
      {"CROSSDN", {Fn::CrossDn, 0}},
      {"BARSLAST", {Fn::BarsLast, 0}},
      {"COUNT", {Fn::Count, 2}},
      {"EVERY", {Fn::Every, 2}},
      {"EXIST", {Fn::Exist, 2}},
      {"FILTER", {Fn::Filter, 2}},
      {"RSI", {Fn::Rsi, 2}},
      {"ATR", {Fn::Atr, 2}},
      {"CCI", {Fn::Cci, 2}},
      {"OBV", {Fn::Obv, 0}},
      {"KDJ", {Fn::Kdj, 3}},
      {"SQRT", {Fn::Sqrt, 0}},
      {"LOG", {Fn::Log, 0}},
      {"EXP", {Fn::Exp, 0}},
      {"ROUND", {Fn::Round, 1}},
      {"FLOOR", {Fn::Floor, 0}},
      {"CEILING", {Fn::Ceiling, 0}},
      {"STICKLINE", {Fn::StickLine, 5}},
      {"DRAWTEXT", {Fn::DrawText, 3}},
      {"DRAWTEXT_FIX", {Fn::DrawTextFix, 4}},
      {"DRAWNUMBER", {Fn::DrawNumber, 3}},
      {"DRAWICON", {Fn::DrawIcon, 3}},
      {"FINANCE", {Fn::Finance, 1}},
      {"CONST", {Fn::Const, 1}},
      {"STRCAT", {Fn::StrCat, 0}},
      {"CON2STR", {Fn::Con2Str, 0}},
  };
  auto found = kTable.find(name);
  return found == kTable.end() ? nullptr : &found->second;
}

// A new function that appends items must be added here too, or CON2STR would cache an argument
// that has to draw each time.
bool IsDrawingFunction(const std::string& name) {
  return name == "STICKLINE" || name == "DRAWTEXT" || name == "DRAWTEXT_FIX" || name == "DRAWNUMBER" ||
         name == "DRAWICON";
}

// Also finds a drawing call buried in another call's arguments, as in ABS(DRAWICON(...)).
bool ContainsDrawing(const Expr* expr) {
  if (expr == nullptr) return false;
  switch (expr->type()) {
    case ExprType::Unary:
      return ContainsDrawing(static_cast<const UnaryExpr*>(expr)->operand.get());
    case ExprType::Binary: {
      const auto* binary = static_cast<const BinaryExpr*>(expr);
      return ContainsDrawing(binary->left.get()) || ContainsDrawing(binary->right.get());
    }
    case ExprType::Call: {
      const auto* call = static_cast<const CallExpr*>(expr);
      if (IsDrawingFunction(call->name)) return true;
      return std::any_of(call->args.begin(), call->args.end(),
                         [](const ExprPtr& arg) { return ContainsDrawing(arg.get()); });
    }
    default:
      return false;
  }
}

// Rounds half to even after clamping, for item fields stored as int32.
int32_t RoundedInt32(double v) {
  if (IsNaN(v)) return 0;
  constexpr double kLimit = 2147483647.0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -kLimit, kLimit)));
}

// Converting a double beyond float's range to float is undefined; clamp first.
float ToFloat(double v) {
  if (IsNaN(v)) return std::numeric_limits<float>::quiet_NaN();
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(v, -kMax, kMax));
}

template <typename Op>
Series Map(Series x, Op op) {
  for (double& v : x) v = op(v);
  return x;
}

// Serves one builtin for the length of one call. The expression and the input are held by
// reference and must outlive it. Asking twice for an argument that is not a plain name evaluates
// it twice, and draws twice.
class Call {
 public:
  Call(const CallExpr& call, FormulaInput& input, FormulaOutput* output)
      : call_(call), input_(input), output_(output), n_(input.close.size()) {}

  Series Arg(std::size_t index) { return EvalArgument(call_, index, input_, output_); }
  // An argument only read: a named series in place, anything else evaluated
  // into scratch (whole-history series are megabytes; copying C for MA(C, 20)
  // cost as much as the average).
  const Series& ArgRef(std::size_t index) {
    // The reference points into the input, so it holds only while the input's variables stay
    // unchanged; evaluating further arguments does not write to them.
    if (const Series* named = ArgumentSeries(call_, index, input_)) return *named;
    scratch_.push_back(Arg(index));
    return scratch_.back();
  }
  // A literal parameter without building a series of it.
  int64_t Param(std::size_t index) {
    // With no bars a literal gives 0, as an empty series would. Anything else is evaluated in full
    // and read at the first bar: if N is 5, 10, 20 on three bars, MA(C, N) uses 5 throughout.
    if (index < call_.args.size() && call_.args[index] != nullptr &&
        call_.args[index]->type() == ExprType::Number) {
      return n_ == 0 ? 0 : ScalarParamValue(static_cast<const NumberExpr*>(call_.args[index].get())->value);
    }
    return ScalarParam(Arg(index));
  }
  std::size_t n() const { return n_; }
  const Series& Input(const Series FormulaInput::*member) {
    // A caller-filled series of the wrong length reads as no values.
    const Series& series = input_.*member;
    if (series.size() != n_) {
      scratch_.push_back(NaNSeries(n_));
      return scratch_.back();
    }
    return series;
  }
  FormulaInput& input() { return input_; }
  FormulaOutput* output() { return output_; }
  const CallExpr& expr() const { return call_; }

 private:
  const CallExpr& call_;
  FormulaInput& input_;
  FormulaOutput* output_;
  std::size_t n_;
  std::deque<Series> scratch_;  // references handed out stay valid as it grows
};

// Both branches are evaluated over the whole history, so drawing calls in the branch not taken
// still add their items; the third argument goes first and the condition last. With conditions 1,
// 0, NaN, a = 10, 20, 30 and b = 1, 2, 3 the result is 10, 2, NaN.
Series ConditionalPick(Call& c) {
  const Series& b = c.ArgRef(2);
  const Series& a = c.ArgRef(1);
  Series cond = c.Arg(0);
  for (std::size_t k = 0; k < c.n(); ++k) cond[k] = IsNaN(cond[k]) ? kNaN : (cond[k] != 0 ? a[k] : b[k]);
  return cond;
}

// A NaN on one side gives way to the other: MAX of NaN and 3 is 3. With std::max alone the answer
// would depend on the argument order.
Series PickNonNaN(Series a, const Series& b, bool larger) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (IsNaN(a[k]))
      a[k] = b[k];
    else if (!IsNaN(b[k]))
      a[k] = larger ? std::max(a[k], b[k]) : std::min(a[k], b[k]);
  }
  return a;
}

FormulaDrawItem NewItem(DrawItemKind kind, std::size_t bar, uint32_t color) {
  FormulaDrawItem item;
  item.kind = kind;
  item.bar = static_cast<int32_t>(bar);
  item.color = color;
  return item;
}

Series StickLine(Call& c) {
  Series cond = c.Arg(0);
  Series p1 = c.Arg(1);
  Series p2 = c.Arg(2);
  Series width = c.Arg(3);
  c.Arg(4);  // EMPTY is evaluated for its side effects but not recorded
  if (c.output() == nullptr) return NaNSeries(c.n());
  // The width is read at the first bar and used for all sticks; without bars there is no element
  // to read.
  const float w = c.n() > 0 ? ToFloat(width[0]) : 0.0f;
  for (std::size_t k = 0; k < c.n(); ++k) {
    if (!IsTrue(cond[k])) continue;
    FormulaDrawItem item = NewItem(DrawItemKind::StickLine, k, 0xFFFF0000);
    item.value1 = p1[k];
    item.value2 = p2[k];
    item.width = w;
    c.output()->draw_items.push_back(std::move(item));
  }
  return NaNSeries(c.n());
}

// The text argument is not evaluated as a series but asked for at each marked bar, through a cache
// that lasts for this call. args[2] exists because the table demands three arguments.
Series DrawText(Call& c) {
  Series cond = c.Arg(0);
  Series price = c.Arg(1);
  if (c.output() == nullptr) return NaNSeries(c.n());
  TextCache cache;
  for (std::size_t k = 0; k < c.n(); ++k) {
    if (!IsTrue(cond[k])) continue;
    FormulaDrawItem item = NewItem(DrawItemKind::Text, k, 0xFFFFFFFF);
    item.value1 = price[k];
    item.text = EvalTextAt(c.expr().args[2].get(), static_cast<int64_t>(k), c.input(), c.output(), &cache);
    c.output()->draw_items.push_back(std::move(item));
  }
  return NaNSeries(c.n());
}

// There is no condition: each bar with both x and y present adds an item, so constant coordinates
// over 500 bars give 500 items.
Series DrawTextFix(Call& c) {
  Series x = c.Arg(0);
  Series y = c.Arg(1);
  Series align = c.Arg(2);
  if (c.output() == nullptr) return NaNSeries(c.n());
  TextCache cache;
  for (std::size_t k = 0; k < c.n(); ++k) {
    if (IsNaN(x[k]) || IsNaN(y[k])) continue;
    FormulaDrawItem item = NewItem(DrawItemKind::Text, k, 0xFFFFFFFF);
    item.fixed = true;
    item.x = x[k];
    item.y = y[k];
    item.align = RoundedInt32(align[k]);
    item.text = EvalTextAt(c.expr().args[3].get(), static_cast<int64_t>(k), c.input(), c.output(), &cache);
    c.output()->draw_items.push_back(std::move(item));
  }
  return NaNSeries(c.n());
}

// DRAWNUMBER and DRAWICON differ only in the third argument: a number label keeps it as a double,
// NaN included, an icon stores a rounded int32.
Series DrawMarks(Call& c, DrawItemKind kind) {
  Series cond = c.Arg(0);
  Series price = c.Arg(1);
  Series third = c.Arg(2);
  if (c.output() == nullptr) return NaNSeries(c.n());
  for (std::size_t k = 0; k < c.n(); ++k) {
    if (!IsTrue(cond[k])) continue;
    FormulaDrawItem item = NewItem(kind, k, 0xFFFFFFFF);
    item.value1 = price[k];
    if (kind == DrawItemKind::NumberLabel)
      item.value2 = third[k];
    else
      item.icon = RoundedInt32(third[k]);
    c.output()->draw_items.push_back(std::move(item));
  }
  return NaNSeries(c.n());
}

Series RoundTo(Call& c) {
  const Series& x = c.ArgRef(0);
  // The second argument is optional. With 2 digits the scale is 100, so 3.14159 becomes 314.159,
  // then 314, then 3.14; a negative count rounds to tens or hundreds.
  const int64_t digits = c.expr().args.size() >= 2 ? c.Param(1) : 0;
  const double scale = std::pow(10.0, static_cast<double>(digits));
  // x is const, so the move copies and a stored series such as C is not changed. Halves go away
  // from zero here: 2.5 gives 3.
  return Map(std::move(x), [scale](double v) { return IsNaN(v) ? v : std::round(v * scale) / scale; });
}

// CONST spreads the first value that is not NaN over all bars, also those before it: NaN, 5, 7
// becomes 5, 5, 5.
Series FirstValue(Call& c) {
  const Series& x = c.ArgRef(0);
  auto found = std::find_if(x.begin(), x.end(), [](double v) { return !IsNaN(v); });
  return Series(x.size(), found == x.end() ? kNaN : *found);
}

// Moving statistics of one series over a window: REF, MA, EMA, SMA, WMA, DMA, HHV, LLV, SUM, STD, STDP.
std::optional<Series> MovingStatistic(Fn fn, Call& c) {
  using namespace kernels;
  // Binding the first argument in its own statement settles the order, since C++ leaves the order
  // of a call's arguments open and evaluating them may draw. The default case touches no argument,
  // so the next family can be asked without side effects.
  switch (fn) {
    case Fn::Ref: {
      const Series& x = c.ArgRef(0);
      return Ref(x, c.Param(1));
    }
    case Fn::Ma: {
      const Series& x = c.ArgRef(0);
      return RollingMean(x, c.Param(1));
    }
    case Fn::Ema: {
      const Series& x = c.ArgRef(0);
      // The smoothing factor is 2 / (N + 1), so a window of 19 gives 0.1.
      return ExponentialMean(x, 2.0 / (static_cast<double>(c.Param(1)) + 1.0));
    }
    case Fn::Sma: {
      const Series& x = c.ArgRef(0);
      int64_t window = c.Param(1);
      return SmoothedMean(x, window, static_cast<double>(c.Param(2)));
    }
    case Fn::Wma: {
      const Series& x = c.ArgRef(0);
      return WeightedMean(x, c.Param(1));
    }
    case Fn::Dma: {
      const Series& x = c.ArgRef(0);
      return DynamicMean(x, c.ArgRef(1));
    }
    case Fn::Hhv: {
      const Series& x = c.ArgRef(0);
      return RollingExtreme(x, c.Param(1), true);
    }
    case Fn::Llv: {
      const Series& x = c.ArgRef(0);
      return RollingExtreme(x, c.Param(1), false);
    }
    case Fn::Sum: {
      const Series& x = c.ArgRef(0);
      return RollingSum(x, c.Param(1));
    }
    case Fn::Std: {
      const Series& x = c.ArgRef(0);
      return RollingStd(x, c.Param(1), true);
    }
    case Fn::Stdp: {
      const Series& x = c.ArgRef(0);
      return RollingStd(x, c.Param(1), false);
    }
    default:
      return std::nullopt;
  }
}

// Conditions and their counts: IF, IFF, MAX, MIN, CROSS, BARSLAST, COUNT, EVERY, EXIST, FILTER.
std::optional<Series> ConditionBuiltin(Fn fn, Call& c) {
  using namespace kernels;
  switch (fn) {
    case Fn::If:
    case Fn::Iff:
      return ConditionalPick(c);
    case Fn::Max: {
      Series a = c.Arg(0);
      return PickNonNaN(std::move(a), c.ArgRef(1), true);
    }
    case Fn::Min: {
      Series a = c.Arg(0);
      return PickNonNaN(std::move(a), c.ArgRef(1), false);
    }
    case Fn::Cross:
    case Fn::CrossUp: {
      const Series& a = c.ArgRef(0);
      return Cross(a, c.ArgRef(1), true);
    }
    case Fn::CrossDn: {
      const Series& a = c.ArgRef(0);
      return Cross(a, c.ArgRef(1), false);
    }
    case Fn::BarsLast:
      return BarsSinceTrue(c.ArgRef(0));
    case Fn::Count: {
      const Series& x = c.ArgRef(0);
      return CountTrue(x, c.Param(1));
    }
    case Fn::Every: {
      const Series& x = c.ArgRef(0);
      return EveryTrue(x, c.Param(1));
    }
    case Fn::Exist: {
      const Series& x = c.ArgRef(0);
      return AnyTrue(x, c.Param(1));
    }
    case Fn::Filter: {
      const Series& x = c.ArgRef(0);
      return FilterSignal(x, c.Param(1));
    }
    default:
      return std::nullopt;
  }
}

// Indicators over the bars themselves: RSI, ATR, CCI, OBV, KDJ.
std::optional<Series> IndicatorBuiltin(Fn fn, Call& c) {
  using namespace kernels;
  switch (fn) {
    case Fn::Rsi: {
      const Series& x = c.ArgRef(0);
      return RelativeStrength(x, c.Param(1));
    }
    case Fn::Atr:
      // High, low and close come from the input; the call's first argument counts towards the
      // minimum but is not evaluated. CCI does the same.
      return AverageTrueRange(c.Input(&FormulaInput::high), c.Input(&FormulaInput::low),
                              c.Input(&FormulaInput::close), c.Param(1));
    case Fn::Cci:
      return CommodityChannel(c.Input(&FormulaInput::high), c.Input(&FormulaInput::low),
                              c.Input(&FormulaInput::close), c.Param(1));
    case Fn::Obv:
      return OnBalanceVolume(c.Input(&FormulaInput::close), c.Input(&FormulaInput::volume));
    case Fn::Kdj: {
      int64_t window = c.Param(0);
      int64_t m1 = c.Param(1);
      int64_t m2 = c.Param(2);
      return StochasticK(c.Input(&FormulaInput::high), c.Input(&FormulaInput::low),
                         c.Input(&FormulaInput::close), window, m1, m2);
    }
    default:
      return std::nullopt;
  }
}

// Arithmetic of each value: ABS, SQRT, LOG, EXP, ROUND, FLOOR, CEILING.
std::optional<Series> MathBuiltin(Fn fn, Call& c) {
  using namespace kernels;
  switch (fn) {
    case Fn::Abs:
      return Map(c.Arg(0), [](double v) { return std::fabs(v); });
    case Fn::Sqrt:
      // Negative input becomes NaN on that bar only. LOG also turns zero into NaN, where std::log
      // would return minus infinity.
      return Map(c.Arg(0), [](double v) { return IsNaN(v) || v < 0 ? kNaN : std::sqrt(v); });
    case Fn::Log:
      return Map(c.Arg(0), [](double v) { return IsNaN(v) || v <= 0 ? kNaN : std::log(v); });
    case Fn::Exp:
      return Map(c.Arg(0), [](double v) { return std::exp(v); });
    case Fn::Round:
      return RoundTo(c);
    case Fn::Floor:
      return Map(c.Arg(0), [](double v) { return std::floor(v); });
    case Fn::Ceiling:
      return Map(c.Arg(0), [](double v) { return std::ceil(v); });
    default:
      return std::nullopt;
  }
}

// Drawing, constants and texts, which evaluate to no line of their own.
std::optional<Series> DrawingBuiltin(Fn fn, Call& c) {
  using namespace kernels;
  switch (fn) {
    case Fn::StickLine:
      return StickLine(c);
    case Fn::DrawText:
      return DrawText(c);
    case Fn::DrawTextFix:
      return DrawTextFix(c);
    case Fn::DrawNumber:
      return DrawMarks(c, DrawItemKind::NumberLabel);
    case Fn::DrawIcon:
      return DrawMarks(c, DrawItemKind::Icon);
    case Fn::Finance:
      c.Param(0);
      return NaNSeries(c.n());
    case Fn::Const:
      return FirstValue(c);
    // As numbers these have no value, and their arguments are not evaluated here; the text comes
    // from EvalTextAt when a drawing function asks for it.
    case Fn::StrCat:
    case Fn::Con2Str:
      return NaNSeries(c.n());
    default:
      return std::nullopt;
  }
}

// Each function has a case in one family, so the order of asking does not affect the result. The
// last line serves only an Fn value without a case.
Series Dispatch(Fn fn, Call& c) {
  if (std::optional<Series> series = MovingStatistic(fn, c)) return std::move(*series);
  if (std::optional<Series> series = ConditionBuiltin(fn, c)) return std::move(*series);
  if (std::optional<Series> series = IndicatorBuiltin(fn, c)) return std::move(*series);
  if (std::optional<Series> series = MathBuiltin(fn, c)) return std::move(*series);
  if (std::optional<Series> series = DrawingBuiltin(fn, c)) return std::move(*series);
  return NaNSeries(c.n());
}

}  // namespace

// The clamp precedes the cast because casting a double beyond int64's range is undefined: 1e300
// becomes 1000000000. Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
int64_t ScalarParamValue(double value) {
  if (IsNaN(value)) return 0;
  constexpr double kLimit = 1e9;
  return static_cast<int64_t>(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}

int64_t ScalarParam(const Series& values) {
  return values.empty() ? 0 : ScalarParamValue(values[0]);
}

std::string FormatNumberText(double value, int64_t digits) {
  constexpr std::size_t kMaxChars = 63;
  const int precision = static_cast<int>(std::clamp<int64_t>(digits, 0, 12));
  char small[kMaxChars + 1];
  // snprintf returns the length the whole text needs, not what it wrote, which is how a longer
  // text is noticed.
  int length = std::snprintf(small, sizeof(small), "%.*f", precision, value);
  if (length <= 0) return std::string();
  if (static_cast<std::size_t>(length) <= kMaxChars)
    return std::string(small, static_cast<std::size_t>(length));
  // Longer texts (huge values) are formatted whole and then cut, never overflowed.
  std::string text(static_cast<std::size_t>(length), '\0');
  // The extra byte is the string's own terminator, rewritten as zero. A text of 70 digits then
  // keeps its first 63.
  std::snprintf(text.data(), text.size() + 1, "%.*f", precision, value);
  text.resize(kMaxChars);
  return text;
}

// With an unknown name or too few arguments nothing is evaluated, so drawing calls among the
// arguments add no items. Each path must leave the full result in copy when it is given.
Series CallBuiltin(const CallExpr& call, FormulaInput& input, FormulaOutput* output, Series* copy) {
  const FnInfo* info = FindFunction(call.name);
  Series result;
  if (info == nullptr || call.args.size() < info->min_args) {
    result = NaNSeries(input.close.size());
  } else {
    Call c(call, input, output);
    if (copy != nullptr && (info->fn == Fn::Std || info->fn == Fn::Stdp)) {
      const Series& x = c.ArgRef(0);
      // RollingStd is handed copy to fill itself, so this path returns before the assign at the
      // end.
      return kernels::RollingStd(x, c.Param(1), info->fn == Fn::Std, copy);
    }
    result = Dispatch(info->fn, c);
  }
  if (copy != nullptr) copy->assign(result.begin(), result.end());
  return result;
}

// Builds the text from string literals, STRCAT and CON2STR; anything else counts as empty. Joining
// "AB" with the number 5 gives "AB", with CON2STR(5, 0) it gives "AB5". The bar check keeps the
// indexing below in range.
std::string EvalTextAt(const Expr* expr, int64_t bar, FormulaInput& input, FormulaOutput* output,
                       TextCache* cache) {
  const int64_t n = static_cast<int64_t>(input.close.size());
  if (expr == nullptr || bar < 0 || bar >= n) return std::string();
  if (expr->type() == ExprType::String) return static_cast<const StringExpr*>(expr)->text;
  if (expr->type() != ExprType::Call) return std::string();
  const auto* call = static_cast<const CallExpr*>(expr);
  if (call->args.size() < 2) return std::string();
  if (call->name == "STRCAT") {
    return EvalTextAt(call->args[0].get(), bar, input, output, cache) +
           EvalTextAt(call->args[1].get(), bar, input, output, cache);
  }
  if (call->name != "CON2STR") return std::string();
  auto value_at = [&](const Expr* arg) -> double {
    if (cache != nullptr) {
      auto found = cache->series.find(arg);
      // The key is the node's address, so the tree must live as long as the cache. Storing nullopt
      // for an argument that draws saves walking its tree again on the next bar.
      if (found == cache->series.end()) {
        std::optional<Series> entry;
        if (!ContainsDrawing(arg)) entry = EvalExpr(arg, input, output);
        found = cache->series.emplace(arg, std::move(entry)).first;
      }
      if (found->second) return (*found->second)[bar];
    }
    return EvalExpr(arg, input, output)[bar];
  };
  double x = value_at(call->args[0].get());
  double d = value_at(call->args[1].get());
  // Unlike window lengths, the digit count is taken at this bar, not the first. 2.5 gives 2
  // digits, 20 gives 12, and NaN gives 0.
  int64_t digits = IsNaN(d) ? 0 : std::clamp<int64_t>(ScalarParam(Series{d}), 0, 12);
  if (IsNaN(x)) return std::string();
  return FormatNumberText(x, digits);
}

}  // namespace formula_engine::detail
