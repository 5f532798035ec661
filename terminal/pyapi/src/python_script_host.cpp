#include "pyapi/python_script_host.h"

#include <fmt/format.h>
#include <pybind11/embed.h>
#include <spdlog/spdlog.h>
#include <structmember.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "net/call_budget.h"
#include "net/data_center_client.h"
#include "net/reference_data.h"
#include "pyapi/script_functions.h"
#include "pyapi/script_records.h"
#include "python_internal.h"
#include "strategy/strategy_context.h"
#include "strategy/strategy_core.h"
#include "strategy/strategy_portfolio.h"

namespace quorvel::pyapi {

using detail::PythonScriptError;
namespace py = pybind11;

namespace {

// The callback names in flag order.
constexpr std::array<const char*, 19> kCallbackNames = {
    "init",       "open_auction", "close_auction", "before_trading", "after_trading",
    "handle_bar", "handle_tick",  "handle_data",   "handle_order",   "handle_1m",
    "handle_3m",  "handle_5m",    "handle_15m",    "handle_30m",     "handle_1h",
    "handle_1d",  "handle_30s",   "handle_15s",    "handle_5s"};

enum Callback : size_t {
  kInit = 0,
  kOpenAuction,
  kCloseAuction,
  kBeforeTrading,
  kAfterTrading,
  kHandleBar,
  kHandleTick,
  kHandleData,
  kHandleOrder,
  kFirstPeriodHandler,
};

// Period handlers after handle_bar, in calling order, with the bar type each takes.
constexpr std::array<std::pair<size_t, const char*>, 10> kPeriodHandlers = {{
    {9, "1m"},
    {10, "3m"},
    {11, "5m"},
    {12, "15m"},
    {13, "30m"},
    {14, "60m"},
    {15, "1d"},
    {16, "30s"},
    {17, "15s"},
    {18, "5s"},
}};

[[noreturn]] void ThrowScriptError(py::error_already_set& error) {
  throw strategy::ScriptCallError(std::make_shared<PythonScriptError>(error));
}

// A KeyboardInterrupt raised because the run is being stopped: no strategy error.
bool StoppedByRequest(py::error_already_set& error) {
  return error.matches(PyExc_KeyboardInterrupt) && strategy::StrategyContext::Instance().AbortRequested();
}

// "file:line[:column]: Type: message" of a script error: a syntax error's own
// position, else the innermost frame of the strategy's file.
std::string FailurePlace(py::error_already_set& error, const std::string& file) {
  try {
    const py::object value = error.value();
    const std::string type = py::str(error.type().attr("__name__"));
    if (error.matches(PyExc_SyntaxError)) {
      const py::object line = value.attr("lineno");
      const py::object column = value.attr("offset");
      const py::object message = value.attr("msg");
      return fmt::format("{}:{}:{}: {}: {}", file, line.is_none() ? 0 : line.cast<long>(),
                         column.is_none() ? 0 : column.cast<long>(), type,
                         py::str(message).cast<std::string>());
    }
    long line = 0;
    for (py::handle tb = error.trace(); tb && !tb.is_none(); tb = tb.attr("tb_next")) {
      if (py::str(tb.attr("tb_frame").attr("f_code").attr("co_filename")).cast<std::string>() == file)
        line = tb.attr("tb_lineno").cast<long>();
    }
    return fmt::format("{}:{}: {}: {}", file, line, type, py::str(value).cast<std::string>());
  } catch (const std::exception&) {
    PyErr_Clear();
    return fmt::format("{}: {}", file, error.what());
  }
}

// Under the address sanitizer: numpy's compiled modules drop a few objects of
// their own while they load, and a module is never unloaded. numpy is loaded
// once at start with the leak checker looking away, so that it reports only
// what our code leaks. Called with the lock held.
void LoadNumpyOutsideTheLeakCheck() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan::ScopedDisabler numpy_loads;
  try {
    py::module_::import("numpy");
  } catch (py::error_already_set&) {
    // Without numpy a script that imports it fails at its own import.
  }
#endif
}

}  // namespace

PythonScriptError::PythonScriptError(py::error_already_set& error) {
  message_ = error.what();
  try {
    py::object value = error.value();
    message_ = py::str(value);
    py::object format = py::module_::import("traceback").attr("format_exception");
    py::object trace = error.trace() ? py::object(error.trace()) : py::object(py::none());
    py::list lines = format(error.type(), value, trace);
    std::string text;
    for (const py::handle line : lines) text += line.cast<std::string>();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    traceback_ = std::move(text);
    traceback_ok_ = true;
  } catch (const std::exception&) {
    PyErr_Clear();
  }
}

zov::Result<std::string> PythonScriptError::FormatTraceback() const {
  if (!traceback_ok_) return zov::Error{-1, "traceback 格式化失败"};
  return traceback_;
}

struct PythonScriptHost::Impl {
  std::mutex start_mutex;
  bool started = false;
  std::string start_failure;  // final for the process once set
  LoadSteps steps = LoadSteps::Default();

  // Held only with the lock; heap objects so that nothing touches Python at exit.
  py::module_* main = nullptr;
  py::dict* seed = nullptr;  // __main__ right after registration
  std::array<bool, 19> flags{};
  std::string source_name;          // the file tracebacks name
  unsigned long script_thread = 0;  // the loading thread's id while a load runs
  // The same, read without the lock: that thread holds it for the whole load.
  std::atomic<unsigned long> loading_thread{0};
  std::atomic<uint64_t> load_count{0};  // which load an interrupt was asked for
  std::string last_failure;             // under failure_mutex
  mutable std::mutex failure_mutex;

  // The interrupter: a thread of its own, since taking the lock may wait on
  // C++ code of the replay that holds it.
  std::mutex interrupt_mutex;
  std::condition_variable interrupt_wake;
  bool interrupt_wanted = false;
  uint64_t interrupt_load = 0;  // the load it was asked for; a later load is left alone
  bool interrupter_running = false;

  void NoteFailure(py::error_already_set& error) {
    const std::string place = FailurePlace(error, source_name);
    std::lock_guard lock(failure_mutex);
    if (last_failure.empty()) last_failure = place;
  }

  void InterrupterLoop() {
    std::unique_lock lock(interrupt_mutex);
    for (;;) {
      interrupt_wake.wait(lock, [this] { return interrupt_wanted; });
      const uint64_t wanted_load = interrupt_load;
      lock.unlock();
      bool still_running = false;
      {
        py::gil_scoped_acquire gil;
        if (script_thread != 0 && load_count.load() == wanted_load) {
          PyThreadState_SetAsyncExc(script_thread, PyExc_KeyboardInterrupt);
          still_running = true;
        }
      }
      // A script that swallows the interrupt gets it again a second later.
      if (still_running) std::this_thread::sleep_for(std::chrono::seconds(1));
      lock.lock();
      if (!still_running && interrupt_load == wanted_load) interrupt_wanted = false;
    }
  }

  bool Flag(size_t idx) const { return main != nullptr && flags[idx]; }
  bool any_period_handler = false;  // whether flags holds a period handler

  void NoteFlags() {
    any_period_handler = false;
    for (const auto& handler : kPeriodHandlers)
      any_period_handler = any_period_handler || flags[handler.first];
  }

  void DropMain() {
    delete main;
    main = nullptr;
  }

  // __main__ emptied and refilled from the registered names; fresh g, log, streams.
  void ResetNamespace() {
    flags.fill(false);
    any_period_handler = false;
    py::dict names = main->attr("__dict__");
    names.clear();
    for (const auto item : *seed) names[item.first] = item.second;
    detail::BindScriptObjects(*main);
  }

  bool HasCallback(const char* name) const {
    try {
      if (!py::hasattr(*main, name)) return false;
      return !main->attr(name).is_none();
    } catch (py::error_already_set&) {
      return false;
    }
  }

  // Reused by the replay's callbacks while the script keeps no reference to
  // them (heap objects, as main, and held only with the lock).
  py::object* context_object = nullptr;
  ContextSnapshot* context = nullptr;
  // The bar object (__main__'s Py_stKLineData) and the kdata and tick objects in its fields.
  py::object* bar_object = nullptr;
  py::object* kdata_object = nullptr;
  stKLineData* kdata = nullptr;
  py::object* tick_object = nullptr;
  T_TickData* tick = nullptr;
  // A name's length and its first and last eight bytes: the whole name up to 16 bytes.
  struct TextKey {
    uint64_t head = 0;
    uint64_t tail = 0;
    size_t size = 0;
    bool operator==(const TextKey& other) const {
      return head == other.head && tail == other.tail && size == other.size;
    }
    static TextKey Of(const std::string& text) {
      TextKey key;
      key.size = text.size();
      if (key.size >= 8) {
        std::memcpy(&key.head, text.data(), 8);
        std::memcpy(&key.tail, text.data() + key.size - 8, 8);
      } else {
        for (size_t idx = 0; idx < key.size; ++idx) key.head |= uint64_t(uint8_t(text[idx])) << (8 * idx);
      }
      return key;
    }
  };
  // Symbols and period names as interned Python strings, made once each. A
  // run names a few of each, so a short list searched in turn, the last one
  // found first, beats hashing.
  struct TextList {
    struct Entry {
      TextKey key;
      py::object object;
    };
    std::vector<Entry> entries;  // names of up to 16 bytes
    size_t last = 0;
  };
  TextList* symbol_texts = nullptr;
  TextList* type_texts = nullptr;
  std::unordered_map<std::string, py::object>* more_texts = nullptr;  // past kListedTexts of a list
  static constexpr size_t kListedTexts = 32;
  std::array<py::object*, 19> names{};  // the callback names as Python strings, made once

  static bool MayHaveDict(PyTypeObject* type) {
#ifdef Py_TPFLAGS_MANAGED_DICT
    if ((type->tp_flags & Py_TPFLAGS_MANAGED_DICT) != 0) return true;
#endif
    return type->tp_dictoffset != 0;
  }

  // Whether the script holds on to a reused object (or gave it attributes of its own).
  static bool Kept(const py::object& object) {
    if (Py_REFCNT(object.ptr()) > 1) return true;
    if (!MayHaveDict(Py_TYPE(object.ptr()))) return false;  // the bar class: slots only
    PyObject** dict = _PyObject_GetDictPtr(object.ptr());
    return dict != nullptr && *dict != nullptr && PyDict_GET_SIZE(*dict) > 0;
  }

  // The context a callback receives: the clock now and the totals marked,
  // the portfolio copied when the script first reads it.
  py::handle NextContext() {
    if (context_object == nullptr || Kept(*context_object)) {
      delete context_object;
      context_object = new py::object(py::cast(ContextSnapshot{}));
      context = context_object->cast<ContextSnapshot*>();
    }
    context->DeferMarked();
    return *context_object;
  }

  // A context the script kept past its callback holds the figures of the call.
  void SettleContext() {
    if (context_object != nullptr && Kept(*context_object)) context->Portfolio();
  }

  static py::object MakeText(const std::string& text) {
    PyObject* made = PyUnicode_DecodeUTF8(text.data(), static_cast<py::ssize_t>(text.size()), "replace");
    if (made == nullptr) throw py::error_already_set();
    PyUnicode_InternInPlace(&made);
    return py::reinterpret_steal<py::object>(made);
  }

  py::handle Text(TextList*& list, const std::string& text) {
    if (list == nullptr) list = new TextList();
    std::vector<TextList::Entry>& entries = list->entries;
    if (text.size() <= 16) {
      const TextKey key = TextKey::Of(text);
      if (list->last < entries.size() && entries[list->last].key == key) return entries[list->last].object;
      for (size_t idx = 0; idx < entries.size(); ++idx) {
        if (entries[idx].key == key) {
          list->last = idx;
          return entries[idx].object;
        }
      }
      if (entries.size() < kListedTexts) {
        list->last = entries.size();
        return entries.emplace_back(TextList::Entry{key, MakeText(text)}).object;
      }
    }
    if (more_texts == nullptr) more_texts = new std::unordered_map<std::string, py::object>();
    auto found = more_texts->find(text);
    if (found == more_texts->end()) found = more_texts->emplace(text, MakeText(text)).first;
    return found->second;
  }

  // A field object (kdata, tick) is reused while only the bar and the host
  // hold it; one the script kept stays as its call saw it.
  template <typename T>
  static void NextField(py::object*& object, T*& value, const T& next, bool fresh) {
    if (object == nullptr || fresh || Py_REFCNT(object->ptr()) > 2) {
      delete object;
      object = new py::object(py::cast(next));
      value = object->cast<T*>();
    } else {
      *value = next;
    }
  }

  // The bar class's slots (symbol, type, kdata, tick) by offset, read once
  // from its member descriptors: filling them is then four pointer stores.
  std::array<py::ssize_t, 4> bar_slots{};

  void FindBarSlots(py::handle bar_type) {
    static constexpr std::array<const char*, 4> kFields = {"symbol", "type", "kdata", "tick"};
    for (size_t idx = 0; idx < kFields.size(); ++idx) {
      const py::object descriptor = bar_type.attr(kFields[idx]);
      if (!Py_IS_TYPE(descriptor.ptr(), &PyMemberDescr_Type))
        throw std::logic_error(std::string("Py_stKLineData.") + kFields[idx] + " is not a slot");
      bar_slots[idx] = reinterpret_cast<PyMemberDescrObject*>(descriptor.ptr())->d_member->offset;
    }
  }

  static void SetSlot(PyObject* object, py::ssize_t offset, py::handle value) {
    PyObject** slot = reinterpret_cast<PyObject**>(reinterpret_cast<char*>(object) + offset);
    if (*slot == value.ptr()) return;
    Py_XSETREF(*slot, Py_NewRef(value.ptr()));
  }

  py::handle NextBar(const strategy::Py_stKLineData& next) {
    const bool fresh = bar_object == nullptr || Kept(*bar_object);
    if (fresh) {
      const py::object bar_type = (*seed)["Py_stKLineData"];
      if (bar_slots[0] == 0) FindBarSlots(bar_type);
      delete bar_object;
      bar_object = new py::object(bar_type());
    }
    NextField(kdata_object, kdata, next.kdata, fresh);
    NextField(tick_object, tick, next.tick, fresh);
    PyObject* bar = bar_object->ptr();
    SetSlot(bar, bar_slots[0], Text(symbol_texts, next.symbol));
    SetSlot(bar, bar_slots[1], Text(type_texts, next.type));
    SetSlot(bar, bar_slots[2], *kdata_object);
    SetSlot(bar, bar_slots[3], *tick_object);
    return *bar_object;
  }

  template <typename... Args>
  bool CallWithContext(size_t idx, Args&&... args) {
    py::gil_scoped_acquire gil;
    return CallWithContextLocked(idx, std::forward<Args>(args)...);
  }

  template <typename... Args>
  bool CallWithContextLocked(size_t idx, Args&&... args) {
    if (!Flag(idx)) return false;
    struct Settle {
      Impl& impl;
      ~Settle() { impl.SettleContext(); }
    } settle{*this};
    return CallLocked(idx, NextContext(), std::forward<Args>(args)...);
  }

  template <typename... Args>
  bool Call(size_t idx, Args&&... args) {
    py::gil_scoped_acquire gil;
    if (!Flag(idx)) return false;
    return CallLocked(idx, std::forward<Args>(args)...);
  }

  // __main__'s attribute of that callback's name, looked up at every call (a
  // script may rebind it): from the module's dictionary, where a module
  // keeps its globals, before the full attribute lookup.
  // The dictionary's version tag moves with every change to it, so while it
  // stands still the last answer holds: no lookup per bar.
  struct FoundFunction {
    PyObject* dict = nullptr;
    uint64_t version = 0;
    PyObject* function = nullptr;  // borrowed from dict
  };
  std::array<FoundFunction, 19> found_functions{};

  py::object Function(size_t idx) {
    PyObject* names_dict = PyModule_GetDict(main->ptr());
    const uint64_t version = reinterpret_cast<PyDictObject*>(names_dict)->ma_version_tag;
    FoundFunction& memo = found_functions[idx];
    if (memo.function != nullptr && memo.dict == names_dict && memo.version == version)
      return py::reinterpret_borrow<py::object>(memo.function);
    PyObject* found = PyDict_GetItemWithError(names_dict, names[idx]->ptr());
    if (found != nullptr) {
      memo = FoundFunction{names_dict, version, found};
      return py::reinterpret_borrow<py::object>(found);
    }
    memo = FoundFunction{};
    if (PyErr_Occurred()) throw py::error_already_set();
    return main->attr(*names[idx]);
  }

  // A call of two objects (context and bar, the replay's most frequent) made
  // without an argument tuple.
  static void CallTwo(py::handle function, py::handle first, py::handle second) {
    PyObject* args[] = {first.ptr(), second.ptr()};
    PyObject* result = PyObject_Vectorcall(function.ptr(), args, 2, nullptr);
    if (result == nullptr) throw py::error_already_set();
    Py_DECREF(result);
  }

  template <typename... Args>
  bool CallLocked(size_t idx, Args&&... args) {
    // Interned, as the names of the script's own globals are: the dictionary
    // lookup then matches by identity.
    if (names[idx] == nullptr) names[idx] = new py::object(MakeText(kCallbackNames[idx]));
    try {
      if constexpr (sizeof...(Args) == 2 && (std::is_same_v<std::decay_t<Args>, py::handle> && ...)) {
        CallTwo(Function(idx), std::forward<Args>(args)...);
      } else {
        main->attr (*names[idx])(std::forward<Args>(args)...);
      }
    } catch (py::error_already_set& error) {
      if (StoppedByRequest(error)) {
        spdlog::info("{} 被中断：回测正在停止", kCallbackNames[idx]);
        return true;  // the replay sees the stop request next
      }
      NoteFailure(error);
      ThrowScriptError(error);
    }
    return true;
  }
};

namespace {

constexpr std::chrono::seconds kStartupBudget{60};

// A universe contract the data centre served with unusable terms cannot be
// priced: the run is refused, naming it, rather than ending with "-nan".
zov::Status CheckUniverseTerms(const std::vector<std::string>& universe) {
  const auto data = net::CurrentReferenceData();
  for (const std::string& symbol : universe) {
    const auto refused = data->refusedInstrumentTerms.find(symbol);
    if (refused != data->refusedInstrumentTerms.end()) return zov::Status::Fail(22, refused->second);
  }
  return zov::Status::Ok();
}

}  // namespace

LoadSteps LoadSteps::Default() {
  LoadSteps steps;
  steps.load_reference = [](const std::string& address) {
    // Inside the terminal the client already reaches the terminal's data centre;
    // re-pointing it would take every page's calls along to the run's address.
    if (!address.empty() && !CDataCenterClient::Instance()->IsConnected()) {
      CDataCenterClient::Instance()->Connect(address);
      strategy::LogStrategySystemLine(fmt::format("本地回测 data-center: {}", address));
    }
    LoadReferenceData();
  };
  steps.load_history = [](strategy::StrategyCore& core) { core.LoadHistory(); };
  return steps;
}

PythonScriptHost& PythonScriptHost::Instance() {
  static PythonScriptHost* host = new PythonScriptHost();  // outlives every run; never finalised
  return *host;
}

PythonScriptHost::PythonScriptHost() : impl_(std::make_unique<Impl>()) {}

void PythonScriptHost::SetLoadSteps(LoadSteps steps) {
  impl_->steps = std::move(steps);
}

void PythonScriptHost::StartInterpreter(const std::wstring& home) {
  std::lock_guard lock(impl_->start_mutex);
  if (!impl_->start_failure.empty()) throw std::runtime_error(impl_->start_failure);
  if (impl_->started) return;
  try {
#if defined(__SANITIZE_ADDRESS__)
    // Python's own arenas are memory the leak checker does not scan, so the
    // records our bound functions keep inside Python objects would read as
    // leaked; through malloc every object stays visible to it.
    PyPreConfig preconfig;
    PyPreConfig_InitIsolatedConfig(&preconfig);
    preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
    const PyStatus preinit = Py_PreInitialize(&preconfig);
    if (PyStatus_Exception(preinit)) {
      throw std::runtime_error(preinit.err_msg != nullptr ? preinit.err_msg
                                                          : "Failed to preinitialize Python");
    }
#endif
    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.install_signal_handlers = 0;  // the program owns SIGINT
    config.use_hash_seed = 1;            // set order, and so the trades, repeat run to run
    config.hash_seed = 0;
    config.parse_argv = 0;
    config.safe_path = 1;  // no script folder, no "" on sys.path
    if (!home.empty()) {
      const PyStatus status = PyConfig_SetString(&config, &config.home, home.c_str());
      if (PyStatus_Exception(status)) {
        PyConfig_Clear(&config);
        throw std::runtime_error(status.err_msg != nullptr ? status.err_msg : "Failed to set Python home");
      }
    }
    py::initialize_interpreter(&config, 0, nullptr, false);
  } catch (const std::exception& error) {
    impl_->start_failure = error.what();
    throw;
  }
  py::detail::get_internals();  // pybind11's state exists before other threads come
  LoadNumpyOutsideTheLeakCheck();
  PyEval_SaveThread();
  impl_->started = true;
}

void PythonScriptHost::LoadStrategy(strategy::StrategyCore& core) {
  auto& context = strategy::StrategyContext::Instance();
  py::gil_scoped_acquire gil;
  Impl& impl = *impl_;
  const strategy::StrategyRunParams params = context.RunParams();
  impl.source_name = params.strategy_source_name.empty() ? fmt::format("strategy_{}.py", params.strategy_id)
                                                         : params.strategy_source_name;
  {
    std::lock_guard lock(impl.failure_mutex);
    impl.last_failure.clear();
  }
  // While the load runs (lock held, except where the interpreter lets it go)
  // the interrupter may break into this thread; afterwards it may not, and an
  // interrupt not yet delivered is dropped.
  impl.script_thread = PyThread_get_thread_ident();
  impl.loading_thread.store(impl.script_thread, std::memory_order_relaxed);
  impl.load_count.fetch_add(1);
  struct LoadEnd {
    Impl& impl;
    ~LoadEnd() {
      PyThreadState_SetAsyncExc(impl.script_thread, nullptr);
      impl.script_thread = 0;
      impl.loading_thread.store(0, std::memory_order_relaxed);
    }
  } load_end{impl};
  // A stop asked before this point found no load to break into (it may have
  // come while the interpreter started); the script must not start at all.
  // Read after the count above, so a later stop finds this load.
  if (context.AbortRequested()) {
    spdlog::info("策略代码未加载：回测已在加载前被要求停止");
    return;
  }

  try {
    py::module_ sys = py::module_::import("sys");
    const std::string version = py::str(sys.attr("version"));
    spdlog::info("Python {}", version);
    strategy::LogStrategySystemLine("Python " + version);
    impl.DropMain();
    impl.main = new py::module_(py::module_::import("__main__"));
    if (impl.seed == nullptr) {
      detail::RegisterApiClasses(*impl.main);
      detail::RegisterApiFunctions(*impl.main);
      impl.seed = new py::dict(impl.main->attr("__dict__").attr("copy")());
      for (const char* bound : {"g", "log"}) {
        if (impl.seed->contains(bound)) PyDict_DelItemString(impl.seed->ptr(), bound);
      }
    }
    impl.ResetNamespace();
    py::object names = impl.main->attr("__dict__");
    names["__file__"] = py::str(impl.source_name);
    // Compiled as given under the file's name, so tracebacks name its lines.
    py::module_ builtins = py::module_::import("builtins");
    builtins.attr("exec")(builtins.attr("compile")(py::str(params.strategy_source), impl.source_name, "exec"),
                          names, names);
  } catch (py::error_already_set& error) {
    if (StoppedByRequest(error)) {
      spdlog::info("策略代码加载被中断：回测正在停止");
      return;
    }
    impl.NoteFailure(error);
    strategy::ReportScriptError("加载策略代码(含 import)", PythonScriptError(error));
    return;
  }

  try {
    for (size_t idx = 0; idx < kCallbackNames.size(); ++idx)
      impl.flags[idx] = impl.HasCallback(kCallbackNames[idx]);
    impl.NoteFlags();
    // One deadline across every start-up call of the run: a silent peer costs
    // it once, and the run then ends with the reason instead of running on empty.
    std::optional<net::CallBudget> startup(std::in_place, kStartupBudget);
    if (impl.steps.load_reference) impl.steps.load_reference(core.DataCenterAddress());
    if (zov::Status dead = startup->Failure(); !dead.ok())
      throw std::runtime_error("数据中心: " + dead.message());
    if (!core.TicksServerAddress().empty()) {
      strategy::LogStrategySystemLine(fmt::format("本地回测 ticks-server: {}", core.TicksServerAddress()));
    }
    if (context.AbortRequested()) {
      spdlog::info("本地回测在数据中心加载后被强制停止");
      return;
    }
    strategy::ApplyStartingCash(context.RunParams(), core.Portfolio());
    ResetRunSettings();
    if (impl.flags[kInit]) impl.main->attr("init")(ContextSnapshot::Take());
    core.Cache().Init();
    if (zov::Status terms = CheckUniverseTerms(context.Universe()); !terms.ok()) {
      throw std::runtime_error(terms.message());
    }
    if (impl.steps.load_history) impl.steps.load_history(core);
    if (zov::Status dead = startup->Failure(); !dead.ok())
      throw std::runtime_error("历史数据: " + dead.message());
    startup.reset();  // the run's own calls keep their own deadlines
    if (context.AbortRequested()) {
      spdlog::info("本地回测在历史Tick加载后被强制停止");
      return;
    }
    core.PostStrategyLoaded();
    if (impl.steps.run)
      impl.steps.run(core);
    else
      core.RunLocalBacktest();
    // A run that lost its ticks is not a finished run.
    if (!core.LocalBacktestFailure().empty()) throw std::runtime_error(core.LocalBacktestFailure());
  } catch (py::error_already_set& error) {
    if (StoppedByRequest(error)) {
      spdlog::info("策略被中断：回测正在停止");
      return;
    }
    impl.NoteFailure(error);
    ThrowScriptError(error);
  }
}

void PythonScriptHost::InterruptScript() {
  {
    std::lock_guard lock(impl_->start_mutex);
    if (!impl_->started) return;
  }
  std::lock_guard lock(impl_->interrupt_mutex);
  impl_->interrupt_wanted = true;
  impl_->interrupt_load = impl_->load_count.load();
  if (!impl_->interrupter_running) {
    impl_->interrupter_running = true;
    std::thread([impl = impl_.get()] { impl->InterrupterLoop(); }).detach();  // the host is never destroyed
  }
  impl_->interrupt_wake.notify_all();
}

std::string PythonScriptHost::LastFailure() const {
  std::lock_guard lock(impl_->failure_mutex);
  return impl_->last_failure;
}

void PythonScriptHost::ReleaseScript() {
  if (impl_->main == nullptr) return;
  py::gil_scoped_acquire gil;
  impl_->DropMain();
}

bool PythonScriptHost::HasCallback(const std::string& name) const {
  for (size_t idx = 0; idx < kCallbackNames.size(); ++idx) {
    if (name == kCallbackNames[idx]) return impl_->Flag(idx);
  }
  return false;
}

// The flag is checked before the context is re-armed: ticks and bars of a
// script without that callback cost nothing here.
bool PythonScriptHost::CallBeforeTrading() {
  return impl_->Flag(kBeforeTrading) && impl_->CallWithContext(kBeforeTrading);
}
bool PythonScriptHost::CallOpenAuction() {
  return impl_->Flag(kOpenAuction) && impl_->CallWithContext(kOpenAuction);
}
bool PythonScriptHost::CallCloseAuction() {
  return impl_->Flag(kCloseAuction) && impl_->CallWithContext(kCloseAuction);
}
bool PythonScriptHost::CallHandleData() {
  return impl_->Flag(kHandleData) && impl_->CallWithContext(kHandleData);
}
bool PythonScriptHost::CallAfterTrading() {
  return impl_->Flag(kAfterTrading) && impl_->CallWithContext(kAfterTrading);
}

bool PythonScriptHost::CallHandleTick(const strategy::T_TickData& tick) {
  return impl_->Flag(kHandleTick) && impl_->CallWithContext(kHandleTick, tick);
}

bool PythonScriptHost::WantsTicks() const {
  return impl_->Flag(kHandleTick);
}

bool PythonScriptHost::WantsBars() const {
  return impl_->Flag(kHandleBar) || impl_->any_period_handler;
}

void PythonScriptHost::CallBarHandlers(const strategy::Py_stKLineData& bar) {
  Impl& impl = *impl_;
  const bool handle_bar = impl.Flag(kHandleBar);
  if (!handle_bar && !impl.any_period_handler) return;
  // Once for all the bar's handlers, and not at all in the replay, whose
  // thread holds the lock already.
  std::optional<py::gil_scoped_acquire> gil;
  const bool in_load = impl.loading_thread.load(std::memory_order_relaxed) == PyThread_get_thread_ident();
  if (!in_load && PyGILState_Check() == 0) gil.emplace();
  if (handle_bar) impl.CallWithContextLocked(kHandleBar, impl.NextBar(bar));
  if (!impl.any_period_handler) return;  // most scripts define none
  for (const auto& [idx, type] : kPeriodHandlers) {
    if (impl.Flag(idx) && bar.type == type) impl.CallWithContextLocked(idx, impl.NextBar(bar));
  }
}

}  // namespace quorvel::pyapi
