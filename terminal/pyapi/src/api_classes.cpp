// The script-visible classes, in registration order. Doubles print in their
// shortest round-trip form (fmt's "{}"), single-precision fields in theirs.
#include <fmt/format.h>
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <type_traits>

#include "indicators/osc_box.h"
#include "indicators/trend_channel.h"
#include "indicators/wave_swing.h"
#include "net/reference_data.h"
#include "pyapi/script_records.h"
#include "python_internal.h"
#include "strategy/market_records.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_log.h"
#include "strategy/symbol_data.h"
#include "strategy/wave_tracker.h"

namespace quorvel::pyapi::detail {

namespace {

using strategy::Position;

// Labels follow the printed format, not the attribute names: positions_value prints as
// market_value, and the three prev_ balances appear in this text though Portfolio binds no
// attribute for them. fmt matches arguments to braces by position, so a field added to the string
// needs its argument at the same place in the list. Adjacent literals join into one format string,
// which is why a brace pair may be split across two lines.
std::string PortfolioText(const PortfolioSnapshot& p) {
  return fmt::format(
      "Portfolio(starting_cash={},available_cash={},prev_balance={},prev_week_balance={},prev_month_balance={"
      "},"
      "total_value={},market_value={},open_pnl={},close_pnl={},commission={},position={})",
      p.starting_cash, p.available_cash, p.prev_balance, p.prev_week_balance, p.prev_month_balance,
      p.total_value, p.positions_value, p.open_pnl, p.close_pnl, p.commission, p.position);
}

// The order is open, close, high, low, not the usual open, high, low, close, and the argument list
// must keep to it. Only __str__ is bound to this text, so print(bar) shows it while a list of bars
// shows Python's default repr.
std::string KLineText(const stKLineData& k) {
  return fmt::format("KLine(timestamp={},open={},close={},high={},low={},volume={},position={})", k.timestamp,
                     k.open, k.close, k.high, k.low, k.volume, k.position);
}

// A bar's field read from a script is a plain attribute read: a getter on the
// type that reads the value in place, without pybind11's dispatch (a type
// lookup and an argument vector per read), which cost more than the bar.
template <typename T, T stKLineData::*Field>
PyObject* ReadBarField(PyObject* self, void*) {
  // The cast holds because the descriptor made from this getter checks that self is an
  // stKLineData, or a subclass of it, before calling here. Calling the function from elsewhere
  // with another object would misread memory.
  auto* inst = reinterpret_cast<py::detail::instance*>(self);
  // pybind11 keeps the C++ pointer in one of two places. With the simple layout it sits in the
  // first slot of the instance itself; otherwise it has to be found through the value-and-holder
  // lookup. This depends on pybind11's internal instance struct, so check it when that library is
  // upgraded.
  const void* value =
      inst->simple_layout ? inst->simple_value_holder[0] : inst->get_value_and_holder().value_ptr();
  // The pointer is null when an instance was allocated without a C++ value, as
  // stKLineData.__new__(stKLineData) does. A getter reports failure by setting a Python error and
  // returning null; returning null without one would surface as a SystemError.
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "stKLineData: no bar");
    return nullptr;
  }
  // Field is a template argument, so the offset is fixed at compile time and the read is a plain
  // load through a const pointer. The Python number made from it is a separate object that does
  // not follow later changes to the bar.
  const T field = static_cast<const stKLineData*>(value)->*Field;
  // The branch is chosen per instantiation: double fields become a Python float, while int32_t and
  // int64_t fields become a Python int.
  if constexpr (std::is_floating_point_v<T>) {
    return PyFloat_FromDouble(field);
  } else {
    // Both integer widths used in the table fit in long long, so the widening loses nothing.
    return PyLong_FromLongLong(field);
  }
}

// Each descriptor keeps a pointer to its row, so the table needs static storage and must not move
// into a function as a local array. T has to match the member's declared type exactly or the row
// does not compile. The null setter makes the attribute read-only: bar.close = 1 raises
// AttributeError. The all-null row ends the loop in RegisterMarketClasses, so new fields go above
// it.
PyGetSetDef kBarFields[] = {
    {"timestamp", ReadBarField<int64_t, &stKLineData::timestamp>, nullptr, nullptr, nullptr},
    {"open", ReadBarField<double, &stKLineData::open>, nullptr, nullptr, nullptr},
    {"close", ReadBarField<double, &stKLineData::close>, nullptr, nullptr, nullptr},
    {"high", ReadBarField<double, &stKLineData::high>, nullptr, nullptr, nullptr},
    {"low", ReadBarField<double, &stKLineData::low>, nullptr, nullptr, nullptr},
    {"volume", ReadBarField<int32_t, &stKLineData::volume>, nullptr, nullptr, nullptr},
    {"position", ReadBarField<int32_t, &stKLineData::position>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Builds a new dict from symbol to Position on each call; no rows give an empty dict, not None.
// Adding or deleting keys in the result does not touch the portfolio. If two rows carried the same
// symbol, the later one would replace the earlier.
py::dict PositionDict(const PortfolioSnapshot& portfolio, bool long_side) {
  py::dict out;
  for (auto& row : portfolio.PositionRows(long_side)) {
    // The key is made before the row is moved from, since the move may leave row.symbol empty.
    py::str key(row.symbol);
    // Casting an rvalue moves the row into a Position that Python owns, so it outlives the row
    // container, which is gone when the loop ends. The Position class must be registered by the
    // time this runs, not when Portfolio is bound.
    out[key] = py::cast(std::move(row));
  }
  return out;
}

// The naive wall-clock reading of a strategy-clock timestamp.
py::object WallClockDateTime(int64_t timestamp) {
  // Adding seconds to a fixed epoch keeps the host's time zone out of the result, which
  // datetime.fromtimestamp would apply. For example, 90061 is one day, one hour, one minute and
  // one second, giving 1970-01-02 01:01:01. A timestamp beyond datetime's range raises
  // OverflowError in the script.
  py::module_ datetime = py::module_::import("datetime");
  py::object epoch = datetime.attr("datetime")(1970, 1, 1);
  // The keyword is needed because timedelta's first positional argument is days.
  return epoch + datetime.attr("timedelta")(py::arg("seconds") = timestamp);
}

// The engine objects a script reaches: `g`, `log`, its streams, the context and its portfolio.
void RegisterEngineClasses(py::module_& main) {
  // Binds no C++ fields: dynamic_attr gives each instance a __dict__, and what a script assigns to
  // it is kept there, on the Python side.
  py::class_<strategy::StrategyGlobal>(main, "StrategyGlobal", py::dynamic_attr()).def(py::init<>());

  // No constructor is bound, so scripts can use only the instance the host hands them. Having
  // write and flush lets the object serve as a Python output stream, because print calls write on
  // its target.
  py::class_<strategy::CStrategyLog>(main, "StrategyLog")
      .def("info", &strategy::CStrategyLog::info)
      .def("error", &strategy::CStrategyLog::error)
      .def("warn", &strategy::CStrategyLog::warn)
      .def("write", &strategy::CStrategyLog::write)
      .def("flush", &strategy::CStrategyLog::flush);

  // Offers just the two stream methods, enough for Python to print to it.
  py::class_<strategy::CStrategyLogStderr>(main, "StrategyLogStderr")
      .def("write", &strategy::CStrategyLogStderr::write)
      .def("flush", &strategy::CStrategyLogStderr::flush);

  // dynamic_attr lets scripts hang their own values on the context. The portfolio lambda spells
  // out its reference return type; without it the return type would be deduced as a value and
  // scripts would get a copy. reference_internal then makes the Python object refer to the
  // portfolio in place and keeps the context alive as long as that object is held. current_dt is
  // recomputed from timestamp on each read.
  py::class_<ContextSnapshot>(main, "Context", py::dynamic_attr())
      .def_property_readonly(
          "portfolio", [](ContextSnapshot& c) -> PortfolioSnapshot& { return c.Portfolio(); },
          py::return_value_policy::reference_internal)
      .def_property_readonly("current_dt",
                             [](const ContextSnapshot& c) { return WallClockDateTime(c.timestamp); })
      .def_readonly("timestamp", &ContextSnapshot::timestamp);

  // positions and long_positions give the same long-side rows, so a symbol held only short appears
  // in short_positions alone. Each read of the three properties builds a new dict, so a loop
  // should read it once and keep it. The fields are read-only from scripts; init_starting_cash is
  // the one bound method that takes a change through C++.
  py::class_<PortfolioSnapshot>(main, "Portfolio")
      .def_readonly("starting_cash", &PortfolioSnapshot::starting_cash)
      .def_readonly("available_cash", &PortfolioSnapshot::available_cash)
      .def_readonly("total_value", &PortfolioSnapshot::total_value)
      .def_readonly("positions_value", &PortfolioSnapshot::positions_value)
      .def_readonly("open_pnl", &PortfolioSnapshot::open_pnl)
      .def_readonly("close_pnl", &PortfolioSnapshot::close_pnl)
      .def_readonly("commission", &PortfolioSnapshot::commission)
      .def_property_readonly("positions", [](const PortfolioSnapshot& p) { return PositionDict(p, true); })
      .def_property_readonly("long_positions",
                             [](const PortfolioSnapshot& p) { return PositionDict(p, true); })
      .def_property_readonly("short_positions",
                             [](const PortfolioSnapshot& p) { return PositionDict(p, false); })
      .def("init_starting_cash", &PortfolioSnapshot::InitStartingCash)
      .def("__str__", &PortfolioText);
}

// Reference data, positions, bars and the bar handlers' bar.
void RegisterMarketClasses(py::module_& main) {
  // Scripts can read these fields but neither set them nor construct an Instrument, as no
  // initializer is bound.
  py::class_<stInstrumentData>(main, "Instrument")
      .def_readonly("symbol", &stInstrumentData::symbol)
      .def_readonly("name", &stInstrumentData::name)
      .def_readonly("exchange", &stInstrumentData::exchange)
      .def_readonly("product", &stInstrumentData::product)
      .def_readonly("multiplier", &stInstrumentData::multiplier)
      .def_readonly("price_tick", &stInstrumentData::price_tick)
      .def_readonly("long_margin_ratio", &stInstrumentData::long_margin_ratio)
      .def_readonly("short_margin_ratio", &stInstrumentData::short_margin_ratio)
      .def("__str__", [](const stInstrumentData& i) {
        // The label long_margin_ratio is split over two literals that join at compile time, so the
        // printed text has no break in it.
        return fmt::format(
            "Instrument(symbol={},name={},exchange={},product={},multiplier={},price_tick={},long_margin_"
            "ratio={},"
            "short_margin_ratio={})",
            i.symbol, i.name, i.exchange, i.product, i.multiplier, i.price_tick, i.long_margin_ratio,
            i.short_margin_ratio);
      });

  // The dicts built by PositionDict hold these as separate objects, so one kept by a script stays
  // at the values it had when the dict was read. The side has no attribute; it shows only as
  // buysell in the text.
  py::class_<Position>(main, "Position")
      .def_readonly("symbol", &Position::symbol)
      .def_readonly("total_qty", &Position::total_qty)
      .def_readonly("avg_price", &Position::avg_price)
      .def_readonly("market_value", &Position::market_value)
      .def_readonly("sellable_qty", &Position::sellable_qty)
      .def_readonly("open_pnl", &Position::open_pnl)
      .def_readonly("close_pnl", &Position::close_pnl)
      .def_readonly("commission", &Position::commission)
      .def_readonly("net_pnl", &Position::net_pnl)
      .def_readonly("position", &Position::position)
      .def_readonly("trade_count", &Position::trade_count)
      .def_readonly("max_profit", &Position::max_profit)
      .def_readonly("max_loss", &Position::max_loss)
      .def_readonly("win_rate", &Position::win_rate)
      .def_readonly("profit_loss_rate", &Position::profit_loss_rate)
      .def_readonly("avg_profit", &Position::avg_profit)
      .def_readonly("avg_loss", &Position::avg_loss)
      .def("__str__", [](const Position& p) {
        // Side 0 prints as B and any other value as S. position is rounded to two decimals here
        // only: 0.256 prints as 0.26, while the attribute still returns the full value.
        return fmt::format(
            "Position(symbol={},buysell={},total_qty={},avg_price={},market_value={},sellable_qty={},open_"
            "pnl={},"
            "position={:0.2f})",
            p.symbol, p.side == 0 ? "B" : "S", p.total_qty, p.avg_price, p.market_value, p.sellable_qty,
            p.open_pnl, p.position);
      });

  // The class object is kept in a variable because its fields are not bound with def_readonly but
  // attached afterwards as raw descriptors.
  py::class_<stKLineData> kline(main, "stKLineData");
  kline.def("__str__", &KLineText);
  // Stops at the row whose name is null; without that row the loop would run past the end of the
  // table.
  for (PyGetSetDef* field = kBarFields; field->name != nullptr; ++field) {
    // PyDescr_NewGetSet returns a new reference, so it is stolen; borrowing it would add a count
    // that nothing releases. The descriptor is tied to this type and raises TypeError for objects
    // of another.
    py::object descriptor = py::reinterpret_steal<py::object>(
        PyDescr_NewGetSet(reinterpret_cast<PyTypeObject*>(kline.ptr()), field));
    // On failure the Python error is already set, and error_already_set picks it up and carries it
    // to the caller. The test has to come before the descriptor is used.
    if (!descriptor) throw py::error_already_set();
    py::setattr(kline, field->name, descriptor);
  }

  // The bar the bar handlers receive: a plain Python object whose fields the
  // host sets from each finished bar, so reading them costs no call into C++.
  py::exec(R"(
class Py_stKLineData:
    __slots__ = ('symbol', 'type', 'kdata', 'tick')

    def __str__(self):
        return 'KLineData(symbol=%s,type=%s,kdata=%s)' % (self.symbol, self.type, self.kdata)
)",
           main.attr("__dict__"));
}

// Stock lists, ticks and the orders of the order functions.
void RegisterStockClasses(py::module_& main) {
  // No text method is bound, so printing one shows Python's default form.
  py::class_<HotspotStockData>(main, "HotspotStockData")
      .def_readonly("rank_id", &HotspotStockData::rank_id)
      .def_readonly("symbol", &HotspotStockData::symbol);

  // Scripts read multiple and tick, but the text labels them multiplier and price_tick, the names
  // Instrument uses.
  py::class_<stStocks>(main, "StockInfo")
      .def_readonly("symbol", &stStocks::symbol)
      .def_readonly("code", &stStocks::code)
      .def_readonly("name", &stStocks::name)
      .def_readonly("industry", &stStocks::industry)
      .def_readonly("multiple", &stStocks::multiple)
      .def_readonly("tick", &stStocks::tick)
      .def("__str__", [](const stStocks& s) {
        // Name comes before code here, the reverse of the attribute order above.
        return fmt::format("Stock(symbol={},name={},code={},industry={},multiplier={},price_tick={})",
                           s.symbol, s.name, s.code, s.industry, s.multiple, s.tick);
      });

  // Of the ask and bid arrays only element 0 is exposed, as a1_ and b1_ with p for price and v for
  // volume. The other fields are plain reads.
  py::class_<T_TickData>(main, "T_TickData")
      .def_readonly("symbol", &T_TickData::symbol)
      .def_readonly("timestamp", &T_TickData::timestamp)
      .def_readonly("price", &T_TickData::price)
      .def_readonly("volume", &T_TickData::volume)
      .def_readonly("position", &T_TickData::position)
      .def_property_readonly("a1_v", [](const T_TickData& t) { return t.ask_volume[0]; })
      .def_property_readonly("a1_p", [](const T_TickData& t) { return t.ask_price[0]; })
      .def_property_readonly("b1_p", [](const T_TickData& t) { return t.bid_price[0]; })
      .def_property_readonly("b1_v", [](const T_TickData& t) { return t.bid_volume[0]; })
      .def_readonly("type", &T_TickData::type)
      .def("__str__", [](const T_TickData& t) {
        // The ask side prints volume then price, the bid side price then volume. The arguments
        // follow that order, and since fmt pairs them by position a swap would compile and print
        // wrong labels.
        return fmt::format(
            "Tick(timestamp={},symbol={},price={},volume={},position={},a1_v={},a1_p={},b1_p={},b1_v={})",
            t.timestamp, t.symbol, t.price, t.volume, t.position, t.ask_volume[0], t.ask_price[0],
            t.bid_price[0], t.bid_volume[0]);
      });

  // order_status is turned from a single character into a one-character str, so a script compares
  // it with a string such as '3', not with a number. A zero character would give a string of
  // length one, not an empty one.
  py::class_<StrategyOrder>(main, "StrategyOrder")
      .def_readonly("strategy_id", &StrategyOrder::strategy_id)
      .def_readonly("order_id", &StrategyOrder::order_id)
      .def_readonly("symbol", &StrategyOrder::symbol)
      .def_readonly("buy_sell", &StrategyOrder::buy_sell)
      .def_readonly("open_close", &StrategyOrder::open_close)
      .def_readonly("price", &StrategyOrder::price)
      .def_readonly("qty", &StrategyOrder::qty)
      .def_readonly("volume_traded", &StrategyOrder::volume_traded)
      .def_readonly("volume_total", &StrategyOrder::volume_total)
      .def_property_readonly("order_status",
                             [](const StrategyOrder& o) { return py::str(std::string(1, o.order_status)); })
      .def_readonly("status_msg", &StrategyOrder::status_msg);
}

// The wave tracker's enumerations, state and tracker.
void RegisterWaveClasses(py::module_& main) {
  // py::arithmetic lets scripts compare and combine the values with plain ints. export_values also
  // places each name directly in the module, so UpwardTrend works without the TJWTrend prefix.
  py::enum_<strategy::TrendType>(main, "TJWTrend", py::arithmetic(), "波浪趋势类型")
      .value("RangeBound", strategy::RangeBound)
      .value("UpwardTrend", strategy::UpwardTrend)
      .value("DownwardTrend", strategy::DownwardTrend)
      .export_values();

  // These names are exported into the same module scope as the trend names, so a new value must
  // not reuse a name from either enumeration or from a registered class.
  py::enum_<strategy::CJWaveSignalType>(main, "TJWSignal", py::arithmetic(), "波浪信号类型")
      .value("NoSignal", strategy::NoSignal)
      .value("BreakWaveAHighest", strategy::BreakWaveAHighest)
      .value("BreakWaveBLowest", strategy::BreakWaveBLowest)
      .value("BreakWaveCHighest", strategy::BreakWaveCHighest)
      .value("BreakWaveALowest", strategy::BreakWaveALowest)
      .value("BreakWaveBHighest", strategy::BreakWaveBHighest)
      .value("BreakWaveCLowest", strategy::BreakWaveCLowest)
      .value("UpwardTrendRangeBound", strategy::UpwardTrendRangeBound)
      .value("DownwardTrendRangeBound", strategy::DownwardTrendRangeBound)
      .export_values();

  using strategy::WaveState;
  // repr and str share one function, so a state reads the same when printed alone or inside a
  // list.
  py::class_<WaveState>(main, "TJWData")
      .def_readonly("type", &WaveState::type)
      .def_readonly("signal", &WaveState::signal)
      .def_readonly("a_offset", &WaveState::a_offset)
      .def_readonly("b_offset", &WaveState::b_offset)
      .def_readonly("c_offset", &WaveState::c_offset)
      .def_readonly("a_price", &WaveState::a_price)
      .def_readonly("b_price", &WaveState::b_price)
      .def_readonly("c_price", &WaveState::c_price)
      .def_readonly("d_price", &WaveState::d_price)
      .def_readonly("a", &WaveState::a)
      .def_readonly("b", &WaveState::b)
      .def_readonly("c", &WaveState::c)
      .def_readonly("d", &WaveState::d)
      .def("__repr__", &strategy::WaveStateText)
      .def("__str__", &strategy::WaveStateText);

  using strategy::WaveKeyPointTracker;
  // Both constructor arguments have defaults, and step needs only a price, with time_stamp falling
  // back to 0. The argument names are part of the script interface, since scripts may pass them as
  // keywords. Where step and state return a reference, reference_internal exposes the tracker's
  // own state without copying and keeps the tracker alive; a result saved by a script can then
  // change on later steps, so values to be compared should be read out first.
  py::class_<WaveKeyPointTracker>(main, "TJWTracker")
      .def(py::init<double, double>(), py::arg("reversal_threshold") = 0.0, py::arg("abs_epsilon") = 1e-06)
      .def("step", &WaveKeyPointTracker::step, py::arg("price"), py::arg("time_stamp") = 0,
           py::return_value_policy::reference_internal)
      .def("reset", &WaveKeyPointTracker::reset)
      .def("state", &WaveKeyPointTracker::state, py::return_value_policy::reference_internal)
      .def_property_readonly("initialized", &WaveKeyPointTracker::initialized)
      .def_property_readonly("size", &WaveKeyPointTracker::size)
      .def_property_readonly("reversal_threshold", &WaveKeyPointTracker::reversal_threshold);
}

// The results of the wave-swing, trend-channel and box indicators.
void RegisterIndicatorClasses(py::module_& main) {
  using indicators::OscBoxResult;
  using indicators::TrendChannelBreakoutData;
  using indicators::TrendChannelResult;
  using indicators::WaveSwingPoint;
  // ToString is called here for four different result types, so its bare name would not tell
  // pybind11 which function to bind. The lambda's parameter type settles the choice.
  py::class_<WaveSwingPoint>(main, "WaveSwingPoint")
      .def_readonly("index", &WaveSwingPoint::index)
      .def_readonly("price", &WaveSwingPoint::price)
      .def_readonly("is_high", &WaveSwingPoint::is_high)
      .def("__repr__", [](const WaveSwingPoint& p) { return indicators::ToString(p); })
      .def("__str__", [](const WaveSwingPoint& p) { return indicators::ToString(p); });

  py::class_<TrendChannelBreakoutData>(main, "TrendChannelBreakout")
      .def_readonly("bar_idx", &TrendChannelBreakoutData::bar_idx)
      .def_readonly("side", &TrendChannelBreakoutData::side)
      .def_readonly("distance", &TrendChannelBreakoutData::distance)
      .def("__repr__", [](const TrendChannelBreakoutData& b) { return indicators::ToString(b); })
      .def("__str__", [](const TrendChannelBreakoutData& b) { return indicators::ToString(b); });

  // breakouts takes the Python object rather than the C++ reference because it needs that object
  // as the parent its elements keep alive.
  py::class_<TrendChannelResult>(main, "TrendChannelData")
      .def_readonly("valid", &TrendChannelResult::valid)
      .def_readonly("start_idx", &TrendChannelResult::start_idx)
      .def_readonly("end_idx", &TrendChannelResult::end_idx)
      .def_readonly("slope", &TrendChannelResult::slope)
      .def_readonly("intercept", &TrendChannelResult::intercept)
      .def_readonly("upper_offset", &TrendChannelResult::upper_offset)
      .def_readonly("lower_offset", &TrendChannelResult::lower_offset)
      .def_readonly("direction", &TrendChannelResult::direction)
      .def_readonly("r_squared", &TrendChannelResult::r_squared)
      .def_readonly("sigma", &TrendChannelResult::sigma)
      .def_readonly("upper", &TrendChannelResult::upper)
      .def_readonly("mid", &TrendChannelResult::mid)
      .def_readonly("lower", &TrendChannelResult::lower)
      .def_property_readonly(
          "breakouts",
          [](py::object self) {
            // A new list is made on every read, so appending to it leaves the channel as it was,
            // while its elements still refer to the channel's own breakouts.
            py::list out;
            // This must stay a reference. A copy would die when the getter returns, leaving the
            // list elements pointing at freed memory.
            auto& channel = self.cast<TrendChannelResult&>();
            for (auto& breakout : channel.breakouts) {
              // Passing the address with reference_internal wraps the element in place and ties
              // self's lifetime to it, so a breakout remains usable after the script drops the
              // channel. The breakouts container must not be resized or replaced while a script
              // holds an element, as that could move the storage underneath it.
              out.append(py::cast(&breakout, py::return_value_policy::reference_internal, self));
            }
            return out;
          })
      .def("__repr__", [](const TrendChannelResult& c) { return indicators::ToString(c); })
      .def("__str__", [](const TrendChannelResult& c) { return indicators::ToString(c); });

  // The two touch-bar getters return their member by value, so whatever a script does to the
  // result stays out of the box.
  py::class_<OscBoxResult>(main, "OscBoxData")
      .def_readonly("valid", &OscBoxResult::valid)
      .def_readonly("start_idx", &OscBoxResult::start_idx)
      .def_readonly("end_idx", &OscBoxResult::end_idx)
      .def_readonly("top", &OscBoxResult::top)
      .def_readonly("bottom", &OscBoxResult::bottom)
      .def_readonly("mid", &OscBoxResult::mid)
      .def_readonly("height", &OscBoxResult::height)
      .def_readonly("upper_touches", &OscBoxResult::upper_touches)
      .def_readonly("lower_touches", &OscBoxResult::lower_touches)
      .def_readonly("quality", &OscBoxResult::quality)
      .def_readonly("state", &OscBoxResult::state)
      .def_readonly("break_idx", &OscBoxResult::break_idx)
      .def_property_readonly("upper_touch_bars", [](const OscBoxResult& b) { return b.upper_touch_bars; })
      .def_property_readonly("lower_touch_bars", [](const OscBoxResult& b) { return b.lower_touch_bars; })
      .def("__repr__", [](const OscBoxResult& b) { return indicators::ToString(b); })
      .def("__str__", [](const OscBoxResult& b) { return indicators::ToString(b); });
}

// The simulated ledger's orders and open lots, and the stock-selection rows.
void RegisterLedgerClasses(py::module_& main) {
  // The shared_ptr holder lets C++ and Python own the same order, which lives until the last of
  // them lets go. Code that hands orders to scripts should pass the shared_ptr itself; wrapping
  // its raw pointer in a second one would free the order twice. Scripts can create an order but
  // not fill it in, as every field is read-only.
  py::class_<Py_StrategyOrder, std::shared_ptr<Py_StrategyOrder>>(main, "Py_StrategyOrder")
      .def(py::init<>())
      .def_readonly("orderid", &Py_StrategyOrder::orderid)
      .def_readonly("timestamp", &Py_StrategyOrder::timestamp)
      .def_readonly("symbol", &Py_StrategyOrder::symbol)
      .def_readonly("exchange", &Py_StrategyOrder::exchange)
      .def_readonly("openclose", &Py_StrategyOrder::openclose)
      .def_readonly("buysell", &Py_StrategyOrder::buysell)
      .def_readonly("qty", &Py_StrategyOrder::qty)
      .def_readonly("price", &Py_StrategyOrder::price)
      .def_readonly("status", &Py_StrategyOrder::status)
      .def_readonly("commission", &Py_StrategyOrder::commission)
      .def_readonly("datetime", &Py_StrategyOrder::datetime)
      .def_readonly("name", &Py_StrategyOrder::name)
      .def_readonly("available_qty", &Py_StrategyOrder::available_qty)
      .def_readonly("avl_sell_qty", &Py_StrategyOrder::avl_sell_qty)
      .def_readonly("real_sell_qty", &Py_StrategyOrder::real_sell_qty)
      .def_readonly("close_profit_loss", &Py_StrategyOrder::close_profit_loss)
      .def_readonly("max_profit", &Py_StrategyOrder::max_profit)
      .def_readonly("max_loss", &Py_StrategyOrder::max_loss)
      .def("__str__", [](const Py_StrategyOrder& o) {
        // A short form: exchange, commission, the sell quantities and the profit figures are left
        // out and must be read as attributes.
        return fmt::format(
            "Order(orderid={},timestamp={},symbol={},openclose={},buysell={},qty={},price={},status={})",
            o.orderid, o.timestamp, o.symbol, o.openclose, o.buysell, o.qty, o.price, o.status);
      });

  // Only __repr__ is bound. Python's str falls back to repr, so print and list output both show
  // this text, unlike the classes here that bind __str__ alone.
  py::class_<OpenHoldInfo>(main, "OpenHold")
      .def(py::init<>())
      .def_readonly("order_id", &OpenHoldInfo::order_id)
      .def_readonly("symbol", &OpenHoldInfo::symbol)
      .def_readonly("buysell", &OpenHoldInfo::buysell)
      .def_readonly("multiplier", &OpenHoldInfo::multiplier)
      .def_readonly("open_time", &OpenHoldInfo::open_time)
      .def_readonly("open_volume", &OpenHoldInfo::open_volume)
      .def_readonly("close_volume", &OpenHoldInfo::close_volume)
      .def_readonly("available_volume", &OpenHoldInfo::available_volume)
      .def_readonly("open_price", &OpenHoldInfo::open_price)
      .def_readonly("open_margin", &OpenHoldInfo::open_margin)
      .def_readonly("stop_loss", &OpenHoldInfo::stop_loss)
      .def_readonly("target_profit", &OpenHoldInfo::target_profit)
      .def_readonly("commission", &OpenHoldInfo::commission)
      .def_readonly("profit", &OpenHoldInfo::profit)
      .def("__repr__", [](const OpenHoldInfo& h) {
        return fmt::format(
            "OpenHold(order_id={},symbol={},buysell={},open_price={},open_volume={},close_volume={},"
            "available_volume={},profit={})",
            h.order_id, h.symbol, h.buysell, h.open_price, h.open_volume, h.close_volume, h.available_volume,
            h.profit);
      });

  using strategy::stZndpStockData;
  // The one class here whose C++ fields scripts may assign, so a script can create a row and fill
  // it itself. Values are converted on assignment, and one of the wrong type raises TypeError.
  py::class_<stZndpStockData>(main, "ZndpStockData")
      .def(py::init<>())
      .def_readwrite("symbol", &stZndpStockData::symbol)
      .def_readwrite("code", &stZndpStockData::code)
      .def_readwrite("name", &stZndpStockData::name)
      .def_readwrite("bullbear", &stZndpStockData::bullbear)
      .def_readwrite("jgjk", &stZndpStockData::jgjk)
      .def_readwrite("diff", &stZndpStockData::diff);
}

}  // namespace

// Call once per interpreter, with the GIL held and before any of these types is converted to
// Python: pybind11 refuses to register a type twice, and casting an unregistered one fails. None
// of the classes derives from another, and property types are looked up on access, which is why
// Context can be bound ahead of Portfolio. A default argument of a bound class type would be
// different, since it is converted at definition time and needs its class registered first.
void RegisterApiClasses(py::module_& main) {
  RegisterEngineClasses(main);
  RegisterMarketClasses(main);
  RegisterStockClasses(main);
  RegisterWaveClasses(main);
  RegisterIndicatorClasses(main);
  RegisterLedgerClasses(main);
}

}  // namespace quorvel::pyapi::detail
