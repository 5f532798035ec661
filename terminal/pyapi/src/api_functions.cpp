// The script functions and constants, installed into __main__ in their fixed
// order. Bodies live in script_functions.cpp and terminal/indicators; this
// file only converts.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <variant>

#include "indicators/directional_movement.h"
#include "indicators/hmm_regime_model.h"
#include "indicators/osc_box.h"
#include "indicators/script_function_docs.h"
#include "indicators/script_indicators.h"
#include "indicators/trend_channel.h"
#include "indicators/wave_swing.h"
#include "pyapi/script_functions.h"
#include "python_internal.h"
#include "strategy/kline_cache.h"
#include "strategy/strategy_context.h"
#include "strategy/wave_tracker.h"

namespace quorvel::pyapi::detail {

namespace {

namespace ind = quorvel::indicators;
namespace sc = quorvel::indicators::script;
using Array = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Fields = std::variant<std::string, std::vector<std::string>>;

// The span points into the array's own buffer, so the array must outlive every use of the result;
// the bodies below take it as a parameter, which pybind11 keeps alive for the call. Array's
// forcecast and c_style flags have already turned lists, integer arrays and strided views into
// contiguous doubles, so data() can be read straight through. size() counts the elements of all
// dimensions: a 3 by 4 array gives 12 values with ndim 2, and the dimension count is passed along
// so that the callee can tell it from a flat series.
ind::SeriesArg Arg(const Array& array) {
  return ind::SeriesArg(std::span<const double>(array.data(), static_cast<size_t>(array.size())),
                        static_cast<int>(array.ndim()));
}

// A new array of its own holding the values: made empty and filled, where
// pybind11's array from a pointer makes one over the values, then its copy.
py::array_t<double> ToArray(const ind::Series& series) {
  // The shape is a signed ssize_t in pybind11, hence the cast from the unsigned size.
  py::array_t<double> out(static_cast<py::ssize_t>(series.size()));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!series.empty()) std::memcpy(out.mutable_data(), series.data(), series.size() * sizeof(double));
  return out;
}

// A failed indicator result is the script's RuntimeError.
template <typename T>
T Take(zov::Result<T> result) {
  // Thrown inside a bound body, std::runtime_error is turned by pybind11 into Python's
  // RuntimeError carrying the same message. The check has to come before value() is taken.
  if (!result.ok()) throw std::runtime_error(result.message());
  // The result was passed by value, so its payload can be moved out rather than copying whole
  // series.
  return std::move(result).value();
}

// Does the work of module_::def step by step. Extra carries the optional annotations, such as
// py::arg defaults and py::doc, through to cpp_function.
template <typename Func, typename... Extra>
void Install(py::module_& main, const char* name, Func&& body, const Extra&... extra) {
  // Looks up what the name holds already, None if nothing. When pybind11 finds one of its own
  // functions of the same scope there, it chains the new body to it as an overload, so installing
  // a name twice adds a signature instead of dropping the first.
  py::object sibling = py::getattr(main, name, py::none());
  py::cpp_function function(std::forward<Func>(body), py::name(name), py::scope(main), py::sibling(sibling),
                            extra...);
  // The last argument allows overwriting; without it pybind11 refuses a name that the module
  // already has.
  main.add_object(name, function, true);
}

// A whole-number argument as the script gave it: any int (64-bit, not only
// 32), refused with one line naming the argument when it is a float, NaN,
// beyond 64 bits or no number at all. Refusal gives None, never a TypeError.
std::optional<int64_t> WholeNumber(const char* function, const char* argument, py::handle value) {
  // Tests for int and its subclasses only, so True passes as 1, while 100.0 or an object that
  // merely converts to an integer goes to the refusal below.
  if (PyLong_Check(value.ptr())) {
    // For an int beyond 64 bits the call returns -1 and sets overflow without raising, so overflow
    // is the only sign of it.
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // A result of -1 is ambiguous: it is a real value when the script passed -1 and a failure
    // marker when a Python error is set. Both signals are checked so that a plain -1 is still
    // accepted.
    if (overflow == 0 && !(whole == -1 && PyErr_Occurred())) return static_cast<int64_t>(whole);
    // A Python error left pending here would surface later in an unrelated call.
    PyErr_Clear();
  }
  // The repr is logged rather than the str, so the text '100' shows its quotes and can be told
  // from the number 100.
  spdlog::warn("{}: 参数 {}={} 不是可用的整数，已拒绝", function, argument,
               py::str(py::repr(value)).cast<std::string>());
  return std::nullopt;
}

// A price, value or fraction as the script gave it: any real number (NaN and
// infinities go on to the order's own refusal); a string, None or anything
// else is refused with one line naming the argument, never a TypeError.
std::optional<double> RealNumber(const char* function, const char* argument, py::handle value) {
  PyObject* object = value.ptr();
  // nb_float is the type slot behind __float__. Testing it lets in number-like objects that are
  // not Python floats, such as NumPy scalars, while str and None have no such slot and are turned
  // away without a conversion being tried.
  const PyNumberMethods* number = Py_TYPE(object)->tp_as_number;
  if (PyFloat_Check(object) || PyLong_Check(object) || (number != nullptr && number->nb_float != nullptr)) {
    const double real = PyFloat_AsDouble(object);
    // As with whole numbers, -1.0 counts as a failure only when an error is pending. An int too
    // large for a double, say 10**400, raises OverflowError here and ends in the refusal.
    if (!(real == -1.0 && PyErr_Occurred())) return real;
    PyErr_Clear();
  }
  spdlog::warn("{}: 参数 {}={} 不是可用的数值，已拒绝", function, argument,
               py::str(py::repr(value)).cast<std::string>());
  return std::nullopt;
}

// An order function whose price goes through RealNumber and whose quantity
// (the last argument) goes through WholeNumber.
template <OrderPtr (*Body)(const std::string&, double, int64_t)>
void InstallOrder(py::module_& main, const char* name, const char* argument) {
  // Body is a template parameter, so the lambda stores just the two text pointers. Those pointers
  // are kept as long as the function lives, so name and argument must be string literals or last
  // equally long. Price and qty are taken as py::object to keep pybind11 from rejecting them
  // first; symbol is still converted by pybind11, and a number in its place is a TypeError.
  Install(main, name,
          [name, argument](const std::string& symbol, py::object price, py::object qty) -> OrderPtr {
            // Arguments are checked from left to right and the first refusal ends the call, so
            // when both are bad only the price is logged and Body does not run.
            const auto real = RealNumber(name, "price", price);
            if (!real) return nullptr;
            const auto whole = WholeNumber(name, argument, qty);
            return whole ? Body(symbol, *real, *whole) : nullptr;
          });
}

// An order function whose price and value (or fraction) go through RealNumber.
template <OrderPtr (*Body)(const std::string&, double, double)>
void InstallValueOrder(py::module_& main, const char* name, const char* argument) {
  // Differs from InstallOrder in the last argument: a fraction such as 0.25 has to pass, so it is
  // read as a real number and not as a whole one.
  Install(main, name,
          [name, argument](const std::string& symbol, py::object price, py::object value) -> OrderPtr {
            const auto real_price = RealNumber(name, "price", price);
            if (!real_price) return nullptr;
            const auto real_value = RealNumber(name, argument, value);
            return real_value ? Body(symbol, *real_price, *real_value) : nullptr;
          });
}

// The bar fields a history request may name; "datetime" is "time".
enum class BarField : uint8_t { kOpen, kClose, kHigh, kLow, kVolume, kPosition, kTime, kCount };

// Matches the whole name with case, so "Close" is refused. Two texts lead to kTime, which is why
// "time" and "datetime" share one column later on.
std::optional<BarField> BarFieldOf(const std::string& name) {
  static constexpr std::pair<std::string_view, BarField> kNames[] = {
      {"close", BarField::kClose}, {"open", BarField::kOpen},     {"high", BarField::kHigh},
      {"low", BarField::kLow},     {"volume", BarField::kVolume}, {"position", BarField::kPosition},
      {"time", BarField::kTime},   {"datetime", BarField::kTime}};
  for (const auto& [text, field] : kNames) {
    if (name == text) return field;
  }
  spdlog::warn(
      "history_bars: 参数 fields 中的字段 {} 无效（可用 "
      "open/close/high/low/volume/position/time/datetime）",
      name);
  return std::nullopt;
}

// The requested fields of the last bars, gathered column by column under the
// cache's lock into storage reused across calls (script calls hold the
// interpreter's lock), then copied once into each array. The cache lock is
// never held while Python allocates.
struct BarColumns {
  // Bit n stands for the enumerator with value n: close (1) and time (6) together give 2 + 64 =
  // 66.
  uint32_t wanted = 0;  // bit per BarField
  size_t size = 0;
  // Sized by kTime, so the slots 0 to 5 hold the double columns and kTime has its own int64
  // vector. A new double field must therefore be placed before kTime in BarField, or its index
  // would run past this array.
  std::array<std::vector<double>, static_cast<size_t>(BarField::kTime)> values;
  std::vector<int64_t> times;

  // Writes the finished bars in their given order and then the current bar, if there is one, at
  // the end. With 9 finished bars and a current one the column has 10 entries and the current bar
  // is at index 9.
  template <typename T, typename Get>
  static void Fill(std::vector<T>& column, std::span<const stKLineData> finished, const stKLineData* current,
                   Get get) {
    // resize keeps the capacity of earlier calls, so memory is allocated only when a request is
    // larger than the column has held before.
    column.resize(finished.size() + (current != nullptr ? 1 : 0));
    T* out = column.data();
    for (const stKLineData& bar : finished) *out++ = get(bar);
    if (current != nullptr) *out = get(*current);
  }

  // Callback handed to ReadLastBars as a plain function pointer, so the object arrives through the
  // untyped state pointer, which must be a BarColumns. Both bar arguments are read here and
  // nothing keeps a pointer to them afterwards.
  static void Gather(void* state, std::span<const stKLineData> finished, const stKLineData* current) {
    auto& self = *static_cast<BarColumns*>(state);
    // Stored once for all columns, with the same sum as in Fill; Array relies on the two agreeing
    // when it copies size elements.
    self.size = finished.size() + (current != nullptr ? 1 : 0);
    const auto fill = [&](BarField field, auto get) {
      // A column that was not asked for is skipped and keeps the values of an earlier call, so
      // Array may be called only for fields whose bit was set in this request.
      if ((self.wanted & (1U << static_cast<unsigned>(field))) == 0) return;
      Fill(self.values[static_cast<size_t>(field)], finished, current, get);
    };
    fill(BarField::kOpen, [](const stKLineData& bar) { return bar.open; });
    fill(BarField::kClose, [](const stKLineData& bar) { return bar.close; });
    fill(BarField::kHigh, [](const stKLineData& bar) { return bar.high; });
    fill(BarField::kLow, [](const stKLineData& bar) { return bar.low; });
    // Volume and position are widened to double so that every column except time shares one
    // element type.
    fill(BarField::kVolume, [](const stKLineData& bar) { return static_cast<double>(bar.volume); });
    fill(BarField::kPosition, [](const stKLineData& bar) { return static_cast<double>(bar.position); });
    // Time does not go through the fill helper, because its target is the int64 vector and values
    // has no slot for it.
    if ((self.wanted & (1U << static_cast<unsigned>(BarField::kTime))) != 0)
      Fill(self.times, finished, current, [](const stKLineData& bar) { return bar.timestamp; });
  }

  // The field's column as a new array: times as int64, the rest as float64.
  py::object Array(BarField field) const {
    const auto n = static_cast<py::ssize_t>(size);
    if (field == BarField::kTime) {
      py::array_t<int64_t> out(n);
      if (n > 0) std::memcpy(out.mutable_data(), times.data(), size * sizeof(int64_t));
      return out;
    }
    py::array_t<double> out(n);
    if (n > 0)
      std::memcpy(out.mutable_data(), values[static_cast<size_t>(field)].data(), size * sizeof(double));
    return out;
  }
};

// One array per requested field; a kind asked twice is one object.
py::object HistoryBarArrays(const std::string& symbol, py::object count_arg, const std::string& period,
                            const Fields& fields) {
  // A refused count, zero or a negative one yields a single empty float64 array, whatever fields
  // were asked for, and the cache is not touched.
  const auto whole = WholeNumber("history_bars", "count", count_arg);
  if (!whole || *whole <= 0) return py::array_t<double>(0);
  // Clamped before narrowing: 5000000000 becomes 2147483647 instead of wrapping to some other
  // count.
  const auto count = static_cast<int32_t>(std::min<int64_t>(*whole, INT32_MAX));
  // Shared by all calls so that the column memory is reused. Two calls must not overlap between
  // setting wanted and copying the arrays out, or one would return the other's bars.
  static BarColumns columns;
  std::array<BarField, 1> one_field{};
  std::vector<BarField> many_fields;
  // A view over whichever of the two locals gets filled, so the rest of the function handles one
  // name and a list of names alike. many_fields must not grow once listed points at it.
  std::span<const BarField> listed;
  if (const auto* one = std::get_if<std::string>(&fields)) {
    const std::optional<BarField> field = BarFieldOf(*one);
    if (!field) return py::array_t<double>(0);
    one_field[0] = *field;
    listed = one_field;
  } else {
    const auto& names = std::get<std::vector<std::string>>(fields);
    many_fields.reserve(names.size());
    for (const std::string& name : names) {
      const std::optional<BarField> field = BarFieldOf(name);
      // One unknown name drops the whole request, which then returns a lone empty array and not a
      // tuple with gaps.
      if (!field) return py::array_t<double>(0);
      many_fields.push_back(*field);
    }
    listed = many_fields;
  }
  // The bits are rebuilt from zero because the object still holds the previous request's mask.
  columns.wanted = 0;
  for (const BarField field : listed) columns.wanted |= 1U << static_cast<unsigned>(field);
  // Must be reset before the read: if there is no cache, or the read does not reach Gather, the
  // arrays come out empty instead of showing the last call's bars.
  columns.size = 0;
  if (const strategy::KLineCache* cache = strategy::StrategyContext::Instance().Cache()) {
    cache->ReadLastBars(symbol, period, static_cast<size_t>(count), &BarColumns::Gather, &columns);
  }
  // Starts as null handles, one per field kind, and array_of fills a slot on first use. For
  // ["close", "time", "datetime"] two arrays are made and the second and third entries of the
  // tuple are the same object, so a script writing into one sees it in the other.
  std::array<py::object, static_cast<size_t>(BarField::kCount)> made;
  const auto array_of = [&](BarField field) -> py::object {
    py::object& slot = made[static_cast<size_t>(field)];
    if (!slot) slot = columns.Array(field);
    return slot;
  };
  // The number of names decides the shape of the answer, not their type: ["close"] gives a bare
  // array just like "close", and an empty list gives an empty tuple.
  if (listed.size() == 1) return array_of(listed.front());
  py::tuple out(listed.size());
  for (size_t idx = 0; idx < listed.size(); ++idx) out[idx] = array_of(listed[idx]);
  return out;
}

}  // namespace

// Puts the shared script objects in place and redirects Python's output. The classes cast here
// must already be registered with pybind11, since casting an unregistered type raises. Running it
// again replaces g with a fresh object.
void BindScriptObjects(py::module_& main) {
  main.attr("g") = py::cast(strategy::StrategyGlobal{});
  main.attr("log") = py::cast(strategy::CStrategyLog(strategy::CStrategyLog::Instance()));
  py::module_ sys = py::module_::import("sys");
  // Set on the sys module, so it takes effect for the whole interpreter and not just for code in
  // __main__. This is a separate object from log, owned by Python.
  sys.attr("stdout") = py::cast(strategy::CStrategyLog(strategy::CStrategyLog::Instance()));
  // Passed by reference: Python gets a wrapper around the one C++ instance and does not delete it,
  // so that instance has to outlive the interpreter's use of it.
  sys.attr("stderr") =
      py::cast(&strategy::CStrategyLogStderr::Instance(), py::return_value_policy::reference);
}

namespace {

// The docstring of a function of the indicator table; "" when it has none.
const char* IndicatorDoc(const char* name) {
  // A linear search is enough, as it runs once per indicator while functions are being installed.
  for (const auto& row : sc::kScriptFunctionDocs) {
    // The pointer goes on to py::doc as a C string, so each text in the table must be followed by
    // a zero byte.
    if (row.name == name) return row.doc.data();
  }
  return "";
}

// Cash, benchmark, universe and reference data.
void InstallUniverseFunctions(py::module_& main) {
  // These are bound straight from their C++ signatures. pybind11 converts the arguments, so a
  // wrong type is a TypeError here, unlike in the order functions, and with no py::arg given they
  // can be passed by position only.
  Install(main, "set_starting_cash", &set_starting_cash);
  Install(main, "set_available_cash", &set_available_cash);
  Install(main, "set_benchmark", &set_benchmark);
  Install(main, "get_benchmark", &get_benchmark);
  Install(main, "set_order_timeout_seconds", &set_order_timeout_seconds);
  Install(main, "get_stockinfo", &get_stockinfo);
  Install(main, "set_universe", &set_universe);
  Install(main, "get_universe", &get_universe);
  Install(main, "get_default_universe", &get_default_universe);
  Install(main, "get_zov_stocks", &get_zov_stocks);
  Install(main, "get_hs300_stocks", &get_hs300_stocks);
  Install(main, "get_hotspot_stocks", &get_hotspot_stocks);
  Install(main, "get_hotspot_stocks_id", &get_hotspot_stocks_id);
  Install(main, "get_main_instrument", &get_main_instrument);
  Install(main, "get_all_main_instrument", &get_all_main_instrument);
  Install(main, "get_all_main_instrument_2nd", &get_all_main_instrument_2nd);
  Install(main, "get_main_instrument_2nd", &get_main_instrument_2nd);
  Install(main, "get_instrument", &get_instrument);
  Install(main, "get_market_symbols_list", &get_market_symbols_list);
}

// Orders, positions and their modes.
void InstallOrderFunctions(py::module_& main) {
  InstallOrder<&order_shares>(main, "order_shares", "shares");
  InstallOrder<&order_lots>(main, "order_lots", "lots");
  InstallValueOrder<&order_value>(main, "order_value", "value");
  // Written out because its arguments come in another order, value before price, and value must be
  // whole: 10000 is accepted and 10000.0 is refused.
  Install(main, "order_target_value",
          [](const std::string& symbol, py::object value, py::object price) -> OrderPtr {
            const auto whole = WholeNumber("order_target_value", "value", value);
            if (!whole) return nullptr;
            const auto real = RealNumber("order_target_value", "price", price);
            return real ? order_target_value(symbol, *whole, *real) : nullptr;
          });
  InstallValueOrder<&order_percent>(main, "order_percent", "percent");
  InstallValueOrder<&order_percent>(main, "order_target_percent", "percent");
  InstallOrder<&buy_open>(main, "buy_open", "qty");
  InstallOrder<&sell_close>(main, "sell_close", "qty");
  InstallOrder<&sell_open>(main, "sell_open", "qty");
  InstallOrder<&buy_close>(main, "buy_close", "qty");
  Install(main, "set_position_mode", &set_position_mode);
  Install(main, "get_position_mode", &get_position_mode);
  main.attr("POSITION_MODE_FIFO") = py::int_(kPositionModeFifo);
  main.attr("POSITION_MODE_LOT") = py::int_(kPositionModeLot);
  // Three arguments are checked in turn, each refusal ending the call before an order is made. The
  // id is read as 64-bit. The default for qty is the Python int 0, which passes WholeNumber and
  // reaches close_order as 0.
  Install(
      main, "close_order",
      [](py::object open_order_id, py::object price, py::object qty) -> OrderPtr {
        const auto id = WholeNumber("close_order", "open_order_id", open_order_id);
        if (!id) return nullptr;
        const auto real = RealNumber("close_order", "price", price);
        if (!real) return nullptr;
        const auto whole = WholeNumber("close_order", "qty", qty);
        return whole ? close_order(*id, *real, *whole) : nullptr;
      },
      py::arg("open_order_id"), py::arg("price"), py::arg("qty") = 0);
  Install(main, "get_open_orders", &get_open_orders, py::arg("symbol") = "");
}

// History bars, stock selection and the wave tracker.
void InstallHistoryFunctions(py::module_& main) {
  Install(main, "history_bars", &HistoryBarArrays);
  Install(main, "last_k_line_data", &last_k_line_data);
  // The rows are converted into a vector made for this call, so they can be moved on without
  // another copy.
  Install(main, "save_zndp_stocks",
          [](std::vector<strategy::stZndpStockData> rows) { save_zndp_stocks(std::move(rows)); });
  // Takes a plain vector, so a Python sequence is converted element by element, without the Array
  // buffer used by the indicators below.
  Install(main, "EWT", [](const std::vector<double>& prices) { return strategy::EWT(prices); });
}

// Indicators over arrays, KDJ to LWR.
void InstallTrendIndicators(py::module_& main) {
  // The pattern for the indicators: Arg views the inputs, Take throws on failure before any output
  // array is made, and ToArray copies each series out. A script unpacks the tuple by position, so
  // its order k, d, j is part of the interface. The int parameters are converted by pybind11, and
  // a float there is a TypeError.
  Install(
      main, "KDJ",
      [](const Array& h, const Array& l, const Array& c, int n, int m1, int m2) {
        auto r = Take(sc::KDJ(Arg(h), Arg(l), Arg(c), n, m1, m2));
        return py::make_tuple(ToArray(r.k), ToArray(r.d), ToArray(r.j));
      },
      py::doc(IndicatorDoc("KDJ")));
  Install(
      main, "SKD",
      [](const Array& h, const Array& l, const Array& c, int n, int m) {
        auto r = Take(sc::SKD(Arg(h), Arg(l), Arg(c), n, m));
        return py::make_tuple(ToArray(r.k), ToArray(r.d));
      },
      py::doc(IndicatorDoc("SKD")));
  Install(
      main, "MA", [](const Array& v, int n) { return ToArray(Take(sc::MA(Arg(v), n))); },
      py::doc(IndicatorDoc("MA")));
  Install(
      main, "EMA", [](const Array& v, int n) { return ToArray(Take(sc::EMA(Arg(v), n))); },
      py::doc(IndicatorDoc("EMA")));
  // The width k is a double, so both 2 and 2.5 are accepted. The bands come back from upper to
  // lower.
  Install(
      main, "BOLL",
      [](const Array& v, int n, double k) {
        auto r = Take(sc::BOLL(Arg(v), n, k));
        return py::make_tuple(ToArray(r.upper), ToArray(r.middle), ToArray(r.lower));
      },
      py::doc(IndicatorDoc("BOLL")));
  Install(
      main, "MACD",
      [](const Array& v, int fast, int slow, int signal) {
        auto r = Take(sc::MACD(Arg(v), fast, slow, signal));
        return py::make_tuple(ToArray(r.dif), ToArray(r.dea), ToArray(r.hist));
      },
      py::doc(IndicatorDoc("MACD")));
  Install(
      main, "OBV", [](const Array& c, const Array& v) { return ToArray(Take(sc::OBV(Arg(c), Arg(v)))); },
      py::doc(IndicatorDoc("OBV")));
  Install(
      main, "LWR",
      [](const Array& h, const Array& l, const Array& c, int n) {
        return ToArray(Take(sc::LWR(Arg(h), Arg(l), Arg(c), n)));
      },
      py::doc(IndicatorDoc("LWR")));
}

// Indicators over arrays, RSI to OSC_BOX.
void InstallSwingIndicators(py::module_& main) {
  Install(
      main, "RSI", [](const Array& v, int n) { return ToArray(Take(sc::RSI(Arg(v), n))); },
      py::doc(IndicatorDoc("RSI")));
  // The result is returned as it is, without ToArray, so its type needs a pybind11 conversion of
  // its own. pybind11 wants either no argument or every argument annotated, so a new parameter
  // needs its py::arg too, in the same position.
  Install(
      main, "RSI_DIVERGENCE",
      [](const Array& h, const Array& l, const Array& c, int period, int left, int right, int min_gap,
         int max_gap, bool require_confirm) {
        return Take(sc::RSI_DIVERGENCE(Arg(h), Arg(l), Arg(c), period, left, right, min_gap, max_gap,
                                       require_confirm));
      },
      py::arg("high"), py::arg("low"), py::arg("close"), py::arg("period") = 14, py::arg("left") = 5,
      py::arg("right") = 5, py::arg("min_gap") = 5, py::arg("max_gap") = 60,
      py::arg("require_confirm") = false, py::doc(IndicatorDoc("RSI_DIVERGENCE")));
  Install(
      main, "CCI",
      [](const Array& h, const Array& l, const Array& c, int n) {
        return ToArray(Take(sc::CCI(Arg(h), Arg(l), Arg(c), n)));
      },
      py::doc(IndicatorDoc("CCI")));
  Install(
      main, "SAR",
      [](const Array& h, const Array& l, double step, double maximum) {
        return ToArray(Take(sc::SAR(Arg(h), Arg(l), step, maximum)));
      },
      py::doc(IndicatorDoc("SAR")));
  Install(
      main, "RSV",
      [](const Array& h, const Array& l, const Array& c, int n) {
        return ToArray(Take(sc::RSV(Arg(h), Arg(l), Arg(c), n)));
      },
      py::doc(IndicatorDoc("RSV")));
  Install(
      main, "LLV", [](const Array& v, int n) { return ToArray(Take(sc::LLV(Arg(v), n))); },
      py::doc(IndicatorDoc("LLV")));
  Install(
      main, "HHV", [](const Array& v, int n) { return ToArray(Take(sc::HHV(Arg(v), n))); },
      py::doc(IndicatorDoc("HHV")));
  Install(
      main, "MTM", [](const Array& v, int n) { return ToArray(Take(sc::MTM(Arg(v), n))); },
      py::doc(IndicatorDoc("MTM")));
  Install(
      main, "ADX",
      [](const Array& h, const Array& l, const Array& c, int period) {
        return ToArray(Take(sc::ADX(Arg(h), Arg(l), Arg(c), period)));
      },
      py::arg("high"), py::arg("low"), py::arg("close"), py::arg("period") = 14,
      py::doc(IndicatorDoc("ADX")));
  Install(
      main, "ATR",
      [](const Array& h, const Array& l, const Array& c, int period) {
        return ToArray(Take(sc::ATR(Arg(h), Arg(l), Arg(c), period)));
      },
      py::arg("high"), py::arg("low"), py::arg("close"), py::arg("period") = 14,
      py::doc(IndicatorDoc("ATR")));
  // Five series come back in the order bull, sideways, bear, bull_minus_bear, state. The state is
  // a float64 array like the others. Only close is required.
  Install(
      main, "HMM",
      [](const Array& c, int n_states, int window, int max_iter) {
        auto r = Take(sc::HMM(Arg(c), n_states, window, max_iter));
        return py::make_tuple(ToArray(r.bull), ToArray(r.sideways), ToArray(r.bear),
                              ToArray(r.bull_minus_bear), ToArray(r.state));
      },
      py::arg("close"), py::arg("n_states") = 3, py::arg("window") = 250, py::arg("max_iter") = 15,
      py::doc(IndicatorDoc("HMM")));
  Install(
      main, "WAVE_SWING",
      [](const Array& h, const Array& l, int period) { return Take(sc::WAVE_SWING(Arg(h), Arg(l), period)); },
      py::arg("high"), py::arg("low"), py::arg("period") = 34, py::doc(IndicatorDoc("WAVE_SWING")));
  Install(
      main, "TREND_CHANNEL",
      [](const Array& h, const Array& l, const Array& c, int wave_period) {
        return Take(sc::TREND_CHANNEL(Arg(h), Arg(l), Arg(c), wave_period));
      },
      py::arg("high"), py::arg("low"), py::arg("close"), py::arg("wave_period") = 34,
      py::doc(IndicatorDoc("TREND_CHANNEL")));
  Install(
      main, "OSC_BOX",
      [](const Array& h, const Array& l, const Array& c, int min_len, int max_len) {
        return Take(sc::OSC_BOX(Arg(h), Arg(l), Arg(c), min_len, max_len));
      },
      py::arg("high"), py::arg("low"), py::arg("close"), py::arg("min_len") = 15, py::arg("max_len") = 160,
      py::doc(IndicatorDoc("OSC_BOX")));
}

}  // namespace

// Entry point that fills the given module. An exception from any step passes to the caller and
// leaves the names installed up to then in place.
void RegisterApiFunctions(py::module_& main) {
  BindScriptObjects(main);
  InstallUniverseFunctions(main);
  InstallOrderFunctions(main);
  InstallHistoryFunctions(main);
  InstallTrendIndicators(main);
  InstallSwingIndicators(main);
}

}  // namespace quorvel::pyapi::detail
