/*
 * Runs a Python bridge script as a child process, writes trade commands to its stdin and turns its
 * output into bus events and order updates for the router core. A supervisor thread reads the
 * output; when it ends or stays silent too long, the thread reaps the child and launches a new one
 * after a growing delay. Orders that were open before a restart are held until the first snapshot,
 * which fails those the broker did not name. The router login also waits for a snapshot. Start has
 * to succeed before commands can be sent, and running_ is the flag that the loops, the writers and
 * Stop share.
 */
#include "quorvel/gateway/mt5/mt5_trade_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "quorvel/gateway/mt5/bridge_protocol.h"
#include "quorvel/gateway/mt5/mt5_payloads.h"
#include "quorvel/gateway/mt5/python_env.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "tolmarx/event_bus/i_event_bus.h"
#include "zov/os/user_paths.h"
#include "zov/text_encoding.h"

namespace quorvel::gateway::mt5 {
namespace {

constexpr const char* kNotRunning = "Python 进程未运行";
constexpr const char* kWriteFailed = "WriteFile stdin 失败";
constexpr size_t kReadChunk = 1023;

// A steady clock keeps write deadlines and the silence limit right when the system time is
// changed. Only differences between two readings mean anything.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Gives "q" and seven random hex digits, such as q3fa09c1. It serves a start without a router
// investor id, so it differs from one start to the next.
std::string MakeStartTag() {
  std::random_device random;
  static const char kHex[] = "0123456789abcdef";
  std::string tag = "q";
  for (int idx = 0; idx < 7; ++idx) tag += kHex[random() % 16];
  return tag;
}

// A dropped bridge message is logged with its head only.
std::string Head(std::string_view text) {
  return zov::DropInvalidUtf8(zov::Utf8Head(text, 200));
}

std::string DescribeExit(const zov::os::ExitStatus& status) {
  if (status.exited) return "退出码 " + std::to_string(status.exit_code);
  return "信号 " + std::to_string(status.signal);
}

// Writes all of `data` before `deadline_ms`; errno-style result: 0, EPIPE..., or ETIMEDOUT.
int WriteWithDeadline(int fd, const std::string& data, int64_t deadline_ms) {
  size_t written = 0;
  // The descriptor has to be non-blocking, as LaunchBridgeProcess makes it, or write() could sleep
  // past the deadline. A short write moves written on and the loop sends the rest; a full pipe
  // gives EAGAIN, and poll then waits for room no longer than the time left.
  while (written < data.size()) {
    const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return errno;
    const int64_t left = deadline_ms - NowMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd waiting{fd, POLLOUT, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return errno;
    // On the writing end of a pipe these flags mean that the reader has gone, so waiting longer is
    // useless.
    if (ready > 0 && (waiting.revents & (POLLERR | POLLHUP))) return EPIPE;
  }
  return 0;
}

}  // namespace

Mt5TradeChannel::Mt5TradeChannel(Mt5ChannelOptions options) : options_(std::move(options)) {}

Mt5TradeChannel::~Mt5TradeChannel() {
  // Stop joins the supervisor, which calls into the router core, before the core is released
  // below.
  Stop();
  std::lock_guard lock(router_mutex_);
  router_client_.reset();
  router_core_.reset();
  shutdown_.reset();
}

void Mt5TradeChannel::Log(const std::string& text) {
  if (bus_) bus_->Publish(mt5gw::stMt5GatewayLogLine{text});
}

void Mt5TradeChannel::PublishStatus(int32_t state, const std::string& detail) {
  if (bus_) bus_->Publish(mt5gw::stMt5BridgeStatusPayload{state, detail});
}

// Hands out a shared_ptr copied under the lock, so a caller can go on using the core while another
// thread resets the member. It may be null, and callers test for that.
std::shared_ptr<router_core::CStrategyCenter> Mt5TradeChannel::router_core() const {
  std::lock_guard lock(router_mutex_);
  return router_core_;
}

// A call while running returns true and ignores its arguments. A failure returns false with
// running_ cleared, so Start can be called again.
bool Mt5TradeChannel::Start(Mt5VarnelMainFrame* owner, tolmarx::event_bus::IEventBus* bus,
                            const std::string& config_path, std::shared_ptr<std::condition_variable> shutdown,
                            int32_t investor_id_override) {
  if (running_) return true;
  // Assigning to a std::thread that is still joinable ends the process, so an old thread is joined
  // before a new one is stored.
  if (supervisor_.joinable()) supervisor_.join();  // a supervisor that gave up
  owner_ = owner;
  bus_ = bus;
  shutdown_ = std::move(shutdown);
  config_path_ = config_path;
  if (!LoadMt5Config(config_, config_path)) {
    Log("[mt5] 加载配置失败: " + config_path);
    return false;
  }
  // A positive override also turns the router on when the config has it off. It is applied before
  // the start tag is chosen, so an override of 42 gives the tag q42.
  if (investor_id_override > 0) {
    config_.investor_id = investor_id_override;
    config_.router_enabled = true;
  }
  if (config_.router_enabled && config_.router_server.empty()) {
    Log("[策略路由] 已启用但 server 为空，请检查配置 strategy_router.server");
  }
  if (!LocateBridgeScript(bridge_script_path_)) {
    Log("[mt5] 找不到 mt5_bridge.py");
    return false;
  }
  // A bridge that is gone must not end the gateway when a line is written to it.
  ::signal(SIGPIPE, SIG_IGN);
  // Broker comments carry a tag that stays the investor's across restarts, so a
  // restarted gateway knows the orders its earlier life placed.
  start_tag_ = config_.router_enabled && config_.investor_id > 0 ? "q" + std::to_string(config_.investor_id)
                                                                 : MakeStartTag();
  saw_message_ = false;
  login_failure_reported_ = false;
  // What an earlier start could not deliver is not this start's news.
  CStrategyCenterClient::Instance()->DropPendingLogs();
  // Set before the launch because WriteBridgeLine and the reading loop both refuse to work while
  // it is false.
  running_ = true;
  // The journal's unfinished orders are held before the bridge says what the broker holds.
  PrepareRouterCore();
  if (config_.router_enabled) {
    // Orders accepted before the broker answers would queue in a bridge that may never place
    // them: the router login waits for the bridge's first snapshot (broker connected, reconciled).
    std::lock_guard lock(router_start_mutex_);
    // Set before the supervisor thread exists, so even a very early first snapshot finds the flag
    // and triggers the login.
    router_waiting_ = true;
  }
  if (!LaunchBridgeProcess()) {
    // Undoes the steps above: writers are refused, no snapshot can start a login, and the router
    // side that PrepareRouterCore set up is stopped.
    running_ = false;
    {
      std::lock_guard lock(router_start_mutex_);
      router_waiting_ = false;
    }
    StopStrategyRouterBridge();
    return false;
  }
  // The launch has already filled stdout_, which the thread takes first. Without it the thread
  // would count a failed start at once.
  supervisor_ = std::thread([this] { SupervisorMain(); });
  // The bridge may not be reading yet; the line waits in the pipe until it does.
  if (!config_.symbols.empty()) SendSubscribe(config_.symbols);
  StartServiceClients();
  if (config_.router_enabled) {
    Log("[策略路由] 等待经纪商连接与对账完成后登录");
  } else {
    StartStrategyRouterBridge();
  }
  Log("[mt5] 通道已启动（stdin/stdout NDJSON，无 Redis）");
  return true;
}

void Mt5TradeChannel::ReportBrokerLoginFailure(const std::string& detail) {
  // Once a start: the bridge tries again every interval, the centre needs it
  // once (kept until the stream opens if the bridge answers first).
  if (login_failure_reported_.exchange(true)) return;
  CStrategyCenterClient::ReportLoginFailure("登录失败, MT5 " + detail);
}

bool Mt5TradeChannel::LocateBridgeScript(std::string& path) const {
  const std::string dir =
      options_.executable_dir.empty() ? zov::os::ExecutableDir() : options_.executable_dir;
  if (dir.empty()) return false;
  // Only beside the program or in its development tree: never the working folder.
  const std::string candidates[] = {dir + "/mt5_bridge.py", dir + "/../gateway/mt5/mt5_bridge.py"};
  for (const auto& candidate : candidates) {
    if (IsRegularFile(candidate)) {
      // Kept absolute because each relaunch uses it again, perhaps after the working folder has
      // changed.
      path = std::filesystem::absolute(candidate).string();
      return true;
    }
  }
  return false;
}

// Serves both the first start and the supervisor's restarts. The pipes and the child reach the
// members only after a successful spawn, so a failed launch leaves those members as they were.
bool Mt5TradeChannel::LaunchBridgeProcess() {
  if (!ResolvePythonExecutable(config_.python_executable, interpreter_)) {
    Log("[mt5] 未找到 Python，请在设置中配置 python_executable");
    return false;
  }
  zov::os::SpawnOptions spawn;
  // "-u" turns off Python's output buffering. With a pipe for stdout its lines would otherwise
  // come late and in blocks, and a quiet bridge could pass for a silent one.
  spawn.argv = {interpreter_,
                "-u",
                bridge_script_path_,
                "--config",
                config_path_,
                "--interval",
                std::to_string(config_.poll_interval)};
  spawn.env_set = options_.extra_env;
  // These are set after the caller's extra_env and so win over entries of the same name there.
  spawn.env_set["PYTHONIOENCODING"] = "utf-8";
  spawn.env_set["PYTHONUTF8"] = "1";
  spawn.env_set[kStartTagVariable] = start_tag_;
  spawn.stdin_mode = zov::os::StdioMode::kPipe;
  spawn.stdout_mode = zov::os::StdioMode::kPipe;
  // A Python traceback thus reaches the same reader and, lacking the message prefix, ends up in
  // the log.
  spawn.stderr_to_stdout = true;
  spawn.new_process_group = true;
  spawn.die_with_parent = true;
  auto spawned = zov::os::Process::Spawn(spawn);
  if (!spawned.ok()) {
    Log("[mt5] 启动 Python 失败: " + FormatCommandLine(spawn.argv));
    return false;
  }
  // Non-blocking mode is set while the descriptor is still local, before a writer can reach it
  // through stdin_.
  zov::os::UniqueFd input = spawned->TakeStdin();
  ::fcntl(input.get(), F_SETFL, ::fcntl(input.get(), F_GETFL) | O_NONBLOCK);
  {
    std::lock_guard lock(child_mutex_);
    // Parked here until the supervisor moves it out; TearDown closes it if that never happens.
    stdout_ = spawned->TakeStdout();
    child_.emplace(std::move(*spawned));
  }
  {
    std::lock_guard lock(write_mutex_);
    stdin_ = std::move(input);
  }
  ++launches_;
  // False until this child sends its first prefixed message. The supervisor reads it to tell a
  // working bridge from a failed start.
  saw_message_ = false;
  Log("[mt5] 已启动 " + bridge_script_path_);
  PublishStatus(1, "connecting");
  return true;
}

// The whole write runs under write_mutex_, so commands from several threads cannot mix within a
// line. A call can block for about write_timeout, plus the wait for another writer, and error is
// set only when it returns false.
bool Mt5TradeChannel::WriteBridgeLine(const std::string& line, std::string& error) {
  std::lock_guard lock(write_mutex_);
  if (!stdin_.valid() || !running_) {
    error = kNotRunning;
    return false;
  }
  std::string copy = line;
  // The bridge reads line by line, so the newline ends the command; one already there is not
  // doubled.
  if (copy.empty() || copy.back() != '\n') copy.push_back('\n');
  const int result = WriteWithDeadline(stdin_.get(), copy, NowMs() + options_.timing.write_timeout.count());
  if (result == 0) return true;
  // child_mutex_ is taken here while write_mutex_ is held. Code that needs both has to take them
  // in this order, or two threads could block each other.
  if (result == ETIMEDOUT) {
    // A bridge that takes nothing for this long is stuck: its group goes, the supervisor restarts it.
    std::lock_guard child_lock(child_mutex_);
    if (child_) (void)child_->Signal(SIGKILL);
  }
  // Part of the line may already be in the pipe. Closing it keeps the next command from being
  // joined to that fragment, and later writes fail with kNotRunning until a new bridge is
  // launched.
  stdin_.Reset();
  error = kWriteFailed;
  return false;
}

// True means that the command went into the pipe, not that the broker took it; the outcome comes
// later as an order_status message. An external_id of 0 or less is sent without being tracked in
// the router core.
bool Mt5TradeChannel::SendOrder(bool buy, const std::string& symbol, double volume, double price,
                                const std::string& order_type, int32_t external_id, std::string& error,
                                double stop_loss, double take_profit) {
  auto core = router_core();
  // Registered before the write because the supervisor thread may handle the bridge's answer
  // before WriteBridgeLine returns.
  if (core && external_id > 0) {
    (void)core->RegisterLocalOrder(external_id, buy, symbol, LotsToHundredths(volume), price);
  }
  const bool written = WriteBridgeLine(
      BuildOrderCommand(buy, symbol, volume, price, order_type, external_id, stop_loss, take_profit), error);
  // No status can be counted on for a command that was not written, so the order is failed here
  // instead of staying active.
  if (!written && core && external_id > 0) core->FailOrder(external_id, error);
  return written;
}

// Unlike SendOrder, this registers nothing with the router core; a failed write is reported only
// through error.
bool Mt5TradeChannel::SendClose(const std::string& ticket, double volume, int32_t external_id,
                                std::string& error) {
  return WriteBridgeLine(BuildCloseCommand(ticket, volume, external_id), error);
}

bool Mt5TradeChannel::SendCancel(const std::string& ticket, int32_t external_id, std::string& error) {
  return WriteBridgeLine(BuildCancelCommand(ticket, external_id), error);
}

bool Mt5TradeChannel::CancelAll(std::string& error) {
  return WriteBridgeLine(kCancelAllCommand, error);
}

bool Mt5TradeChannel::CloseAll(std::string& error) {
  return WriteBridgeLine(kCloseAllCommand, error);
}

void Mt5TradeChannel::SendSubscribe(const std::vector<std::string>& symbols) {
  // A failed subscription is ignored below because the supervisor subscribes to the configured
  // symbols again after each relaunch.
  if (symbols.empty()) return;
  std::string ignored;
  (void)WriteBridgeLine(BuildSubscribeCommand(symbols), ignored);
}

void Mt5TradeChannel::RefreshSnapshot() {
  std::string ignored;
  (void)WriteBridgeLine(kRefreshCommand, ignored);
}

// With a router core the ids come from it, and ParseBridgeMessage seeds it past the ids the broker
// already holds. The local counter serves only when there is no core.
int32_t Mt5TradeChannel::NextExternalId() {
  if (auto core = router_core()) return core->NextExternalId();
  return local_external_id_++;
}

// ---- reading and supervision ----

Mt5TradeChannel::ReadEnd Mt5TradeChannel::ReadUntilEnd(int fd) {
  // One splitter per child, so half a line left by a dead bridge is not joined to the first line
  // of the next.
  LineSplitter splitter;
  // The limit is five seconds for each second of the poll interval: an interval of 10 allows
  // 50,000 ms, unless min_silence is longer.
  const int64_t silence_ms =
      std::max<int64_t>(options_.timing.min_silence.count(), 5'000LL * std::max(config_.poll_interval, 0));
  int64_t last_heard = NowMs();
  char buffer[kReadChunk];
  while (running_) {
    pollfd waiting{fd, POLLIN, 0};
    // The short wait lets the loop notice within about 100 ms that running_ was cleared, even when
    // the bridge says nothing.
    const int ready = ::poll(&waiting, 1, 100);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ReadEnd::kEndOfOutput;
    if (ready == 0) {
      if (NowMs() - last_heard > silence_ms) return ReadEnd::kSilence;
      continue;
    }
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ReadEnd::kEndOfOutput;
    // Any output counts as a sign of life, including plain log text.
    last_heard = NowMs();
    splitter.Feed(std::string_view(buffer, static_cast<size_t>(n)), [this](std::string_view line) {
      // Checked for each line because one read can bring several, and a stop may come between two
      // of them.
      if (running_) HandleBridgeLine(line);
    });
  }
  return ReadEnd::kStopped;
}

void Mt5TradeChannel::CloseStdin() {
  // The bridge sees end of file on its stdin. The lock makes this wait for a write under way, so
  // the descriptor is not closed beneath it.
  std::lock_guard lock(write_mutex_);
  stdin_.Reset();
}

// Takes the child out under the lock and waits without it, so a writer that needs child_mutex_ is
// not held up. The supervisor and TearDown can both call this; whoever comes second finds no child
// and returns.
void Mt5TradeChannel::ReapChild(bool kill_first) {
  std::optional<zov::os::Process> child;
  {
    std::lock_guard lock(child_mutex_);
    child.swap(child_);
  }
  if (!child) return;
  if (kill_first) (void)child->Signal(SIGKILL);
  // The child has shutdown_grace to exit by itself; after that it is killed and given
  // terminate_wait.
  auto status = child->WaitFor(static_cast<int>(options_.timing.shutdown_grace.count()));
  if (!status) {
    (void)child->Signal(SIGKILL);
    status = child->WaitFor(static_cast<int>(options_.timing.terminate_wait.count()));
  }
  if (status && running_) {
    Log("[mt5] Python 进程已退出: " + DescribeExit(*status));
  }
}

// True means that the delay ran out and a restart may go on; false means that a stop was asked
// for.
bool Mt5TradeChannel::WaitBeforeRestart(std::chrono::milliseconds delay) {
  std::unique_lock lock(stop_mutex_);
  stop_cv_.wait_for(lock, delay, [this] { return !running_.load(); });
  return running_.load();
}

// Notes the orders the core regards as active, to be compared with what the new bridge reports.
// With 7, 8 and 9 active and order_status messages for 7 and 9, the next snapshot fails 8.
void Mt5TradeChannel::BeginReconciling(const std::string& reason) {
  auto core = router_core();
  std::lock_guard lock(reconcile_mutex_);
  if (!core) return;
  // Ids are added to the set, not swapped in, so those still unsettled when a bridge dies before
  // its first snapshot carry over. The named ones are cleared because each bridge has to report
  // them afresh.
  for (int32_t id : core->ActiveExternalIds()) earlier_orders_.insert(id);
  named_orders_.clear();
  reconcile_reason_ = reason;
  reconciling_ = !earlier_orders_.empty();
}

void Mt5TradeChannel::SupervisorMain() {
  int failed_starts = 0;
  while (running_) {
    zov::os::UniqueFd output;
    {
      std::lock_guard lock(child_mutex_);
      // From here on this thread alone reads and closes the descriptor.
      output = std::move(stdout_);
    }
    const ReadEnd end = output.valid() ? ReadUntilEnd(output.get()) : ReadEnd::kEndOfOutput;
    // Closed before the reaping, so a child blocked on a full output pipe gets an error and can
    // exit instead of using up the grace period.
    output.Reset();
    if (!running_) break;
    if (end == ReadEnd::kSilence) Log("[mt5] Python 进程长时间无输出，已终止");
    CloseStdin();
    ReapChild(end == ReadEnd::kSilence);
    PublishStatus(0, "disconnected");
    // One prefixed message from the last child sets the count back to zero, so only unbroken runs
    // of failures reach the limit.
    failed_starts = saw_message_ ? 0 : failed_starts + 1;

    bool launched = false;
    while (running_ && !launched) {
      if (failed_starts >= options_.timing.max_failed_starts) {
        Log("[mt5] Python 进程连续 " + std::to_string(failed_starts) + " 次启动失败，已停止重启");
        return;
      }
      // The delay doubles with each failure: a restart_initial of 1000 ms gives 1000, 2000, 4000
      // and so on up to restart_max. Capping the shift at 16 keeps the factor at 65536 or less.
      const int shift = std::min(failed_starts, 16);
      const std::chrono::milliseconds delay = std::min(
          options_.timing.restart_max,
          std::chrono::milliseconds(options_.timing.restart_initial.count() * (int64_t{1} << shift)));
      if (!WaitBeforeRestart(delay)) return;
      Log("[mt5] 正在重启 Python 进程");
      // Done before the launch, so orders registered after this point, which may go through the
      // new bridge, are not in the set of earlier ones.
      BeginReconciling("桥接进程重启后未找到该订单");
      launched = LaunchBridgeProcess();
      // A spawn that fails counts towards the same limit as a bridge that dies without a message.
      if (!launched) ++failed_starts;
    }
    if (launched) SendSubscribe(config_.symbols);
  }
}

// ---- inbound messages ----

void Mt5TradeChannel::HandleBridgeLine(std::string_view line) {
  if (line.size() >= kMessagePrefix.size() && line.substr(0, kMessagePrefix.size()) == kMessagePrefix) {
    // Set before parsing, so even a malformed message shows that the script is up. Plain output
    // such as a traceback does not count.
    saw_message_ = true;
    ParseBridgeMessage(line.substr(kMessagePrefix.size()));
    return;
  }
  Log(std::string(line));
}

// Runs on the supervisor thread. An exception is caught and logged here, so a bad message costs
// only itself and not the thread; a type not listed below is ignored.
void Mt5TradeChannel::ParseBridgeMessage(std::string_view text) {
  if (!bus_) return;
  try {
    const nlohmann::json message = nlohmann::json::parse(text);
    if (!message.is_object()) return;
    const std::string type = GetJsonString(message, "type");
    if (type == "snapshot") {
      std::vector<int32_t> unnamed;
      std::string reason;
      {
        std::lock_guard lock(reconcile_mutex_);
        reason = reconcile_reason_;
        // Only the ids are picked under the lock; the core is told after it is released. The first
        // snapshot ends the round, so later ones find nothing to fail.
        if (reconciling_) {
          for (int32_t id : earlier_orders_) {
            if (named_orders_.count(id) == 0) unnamed.push_back(id);
          }
          earlier_orders_.clear();
          reconciling_ = false;
        }
      }
      if (auto core = router_core()) {
        for (int32_t id : unnamed) {
          if (core->FailOrder(id, reason)) {
            Log("[mt5] 订单 external_id=" + std::to_string(id) + " 经纪商无此订单，已置为失败: " + reason);
          }
        }
      }
      bus_->Publish(mt5gw::stMt5LiveSnapshotPayload{std::string(text)});
      // Comes last, so leftover orders are settled and the snapshot is published before the router
      // can send new ones.
      StartRouterOnceReady();
    } else if (type == "order_status") {
      mt5gw::stMt5OrderStatusPayload payload;
      payload.external_id = GetJsonInt(message, "external_id");
      payload.status = GetJsonString(message, "status");
      const std::string qmt_order_id = GetJsonString(message, "qmt_order_id");
      payload.symbol = GetJsonString(message, "symbol");
      payload.direction = GetJsonString(message, "direction");
      payload.error = GetJsonString(message, "error");
      payload.quantity = GetJsonDouble(message, "quantity");
      payload.filled_qty = GetJsonDouble(message, "filled_qty");
      payload.price = GetJsonDouble(message, "price");
      bool earlier = false;
      {
        std::lock_guard lock(reconcile_mutex_);
        if (reconciling_) {
          // A status in any state proves that the broker knows the order, which keeps the next
          // snapshot from failing it.
          named_orders_.insert(payload.external_id);
          earlier = earlier_orders_.count(payload.external_id) > 0;
        }
      }
      if (earlier) {
        Log("[mt5] 经纪商报告此前的订单 external_id=" + std::to_string(payload.external_id) + ": " +
            payload.status);
      }
      // An id of 120 moves the core's next id to at least 121 if the seed is taken as a lower
      // bound.
      auto core = router_core();
      // Ids the broker holds under this tag are taken, whatever the journal remembers.
      if (core && payload.external_id > 0 && payload.external_id < INT32_MAX)
        core->SeedExternalIds(payload.external_id + 1);
      if (core && payload.external_id > 0 && !payload.status.empty()) {
        // The strategy order the broker's comment carries: a journal moved aside takes it back by it.
        const int32_t strategy_id = GetJsonInt(message, "strategy_id");
        const int32_t order_id = GetJsonInt(message, "order_id");
        // The pair goes through only when both ids are positive; half a pair is passed as 0 and 0.
        const bool named = strategy_id > 0 && order_id > 0;
        core->OnRedisOrderStatus(payload.external_id, payload.status, LotsToHundredths(payload.filled_qty),
                                 qmt_order_id, named ? strategy_id : 0, named ? order_id : 0, payload.symbol,
                                 payload.price, LotsToHundredths(payload.quantity), payload.direction,
                                 payload.error);
      }
      // The fallback key serves the bus event alone; the core was given the plain qmt_order_id
      // above.
      payload.qmt_order_id = qmt_order_id.empty() ? GetJsonString(message, "wtbh") : qmt_order_id;
      bus_->Publish(payload);
    } else if (type == "tick") {
      mt5gw::stMt5TickPayload tick;
      tick.symbol = GetJsonString(message, "symbol");
      if (tick.symbol.empty()) tick.symbol = GetJsonString(message, "zqdm");
      // The has_ flags let a receiver tell a price that was sent as zero from one that was missing
      // or null.
      auto present = [&](const char* key) { return message.contains(key) && !message[key].is_null(); };
      tick.bid = GetJsonDouble(message, "bid");
      tick.ask = GetJsonDouble(message, "ask");
      tick.last = GetJsonDouble(message, "last");
      tick.has_bid = present("bid");
      tick.has_ask = present("ask");
      tick.has_last = present("last");
      bus_->Publish(tick);
    } else if (type == "status") {
      const std::string state = GetJsonString(message, "state");
      // A state other than these three becomes 3, so a new word from the bridge still reaches
      // listeners.
      const int32_t code = state == "connected"      ? 2
                           : state == "connecting"   ? 1
                           : state == "disconnected" ? 0
                                                     : 3;
      const std::string detail = GetJsonString(message, "detail");
      PublishStatus(code, detail);
      Log("[mt5] " + detail);
      // rfind with position 0 is a prefix test. Other disconnects, such as a bridge that has just
      // exited, are not reported as login failures.
      if (code == 0 && detail.rfind("initialize failed", 0) == 0) ReportBrokerLoginFailure(detail);
    }
  } catch (const std::exception& error) {
    Log(std::string("[mt5] 解析结构化消息失败: ") + error.what() + ", 桥接消息(已丢弃): " + Head(text));
  } catch (...) {
    Log("[mt5] 解析结构化消息失败: 未知错误, 桥接消息(已丢弃): " + Head(text));
  }
}

// ---- stop ----

void Mt5TradeChannel::Stop() {
  // A supervisor that has already returned still needs joining. The id test is there because a
  // thread cannot join itself.
  if (!running_) {
    if (supervisor_.joinable() && supervisor_.get_id() != std::this_thread::get_id()) supervisor_.join();
    return;
  }
  // Sent while running_ is still true, since WriteBridgeLine refuses afterwards.
  std::string ignored;
  (void)WriteBridgeLine(kShutdownCommand, ignored);
  {
    std::lock_guard lock(stop_mutex_);
    // Changed under stop_mutex_, so WaitBeforeRestart cannot test the flag, miss the notification
    // and then sleep out the full delay.
    running_ = false;
  }
  stop_cv_.notify_all();
  TearDown();
}

// Called for each snapshot, but the flag lets only the first one after a Start log in; a
// relaunched bridge does not repeat it. The lock is held through the login, which is what makes
// TearDown wait for it.
void Mt5TradeChannel::StartRouterOnceReady() {
  std::lock_guard lock(router_start_mutex_);
  if (!router_waiting_ || !running_) return;
  router_waiting_ = false;
  Log("[策略路由] 经纪商已连接，对账完成，登录策略路由");
  StartStrategyRouterBridge();
}

// The order matters: clients that can send orders stop first, then the bridge loses its stdin and
// is reaped, and only then is the supervisor joined.
void Mt5TradeChannel::TearDown() {
  {
    // A login under way finishes first, and none starts after this.
    std::lock_guard lock(router_start_mutex_);
    router_waiting_ = false;
  }
  StopServiceClients();
  StopStrategyRouterBridge();
  CloseStdin();
  ReapChild(false);
  {
    std::lock_guard lock(child_mutex_);
    stdout_.Reset();
  }
  if (supervisor_.joinable() && supervisor_.get_id() != std::this_thread::get_id()) supervisor_.join();
  std::lock_guard lock(reconcile_mutex_);
  // Cleared after the join because the supervisor can still fill these sets until it ends.
  reconciling_ = false;
  earlier_orders_.clear();
  named_orders_.clear();
}

}  // namespace quorvel::gateway::mt5
