/*
 * Tests the MT5 trade channel against shell scripts run in place of the Python interpreter, so the
 * child process, its pipes and its signals are real while its output is scripted. The fixture
 * writes the script and a YAML configuration into a temporary folder, and Start launches the
 * script from there. What the channel publishes waits on a queued bus until the test pumps it; the
 * fixture's handlers then append it to vectors that the checks read. A check on a log line or a
 * state therefore needs a pump before it. The last tests cover address completion and the strategy
 * router's login.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "investor.pb.h"
#include "quorvel/gateway/mt5/mt5_payloads.h"
#include "quorvel/gateway/mt5/mt5_trade_channel.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "test_files.h"
#include "tolmarx/event_bus/queued_event_bus.h"

namespace quorvel::gateway::mt5 {
namespace {

using namespace std::chrono_literals;

// A channel over a scripted interpreter, with the bus pumped by the test.
class ChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start looks for this file under executable_dir and fails without it, as StartFailures shows.
    // Its content does not matter, because the scripted interpreter receives the path as an
    // argument and does not run it.
    dir_.Write("bin/mt5_bridge.py", "# stands in for the bridge\n");
    subscriptions_.push_back(bus_.Subscribe<mt5gw::stMt5GatewayLogLine>(
        [this](const mt5gw::stMt5GatewayLogLine& line) { logs_.push_back(line.text); }));
    subscriptions_.push_back(bus_.Subscribe<mt5gw::stMt5BridgeStatusPayload>(
        [this](const mt5gw::stMt5BridgeStatusPayload& s) { states_.push_back(s.state); }));
    subscriptions_.push_back(bus_.Subscribe<mt5gw::stMt5OrderStatusPayload>(
        [this](const mt5gw::stMt5OrderStatusPayload& s) { order_statuses_.push_back(s); }));
    subscriptions_.push_back(bus_.Subscribe<mt5gw::stMt5LiveSnapshotPayload>(
        [this](const mt5gw::stMt5LiveSnapshotPayload& s) { snapshots_.push_back(s.json); }));
    subscriptions_.push_back(bus_.Subscribe<mt5gw::stMt5TickPayload>(
        [this](const mt5gw::stMt5TickPayload& t) { ticks_.push_back(t); }));
  }
  // Runs even when an ASSERT has left the test early; several scripts end in "sleep 30", so their
  // process would otherwise outlive the check. Tests that stopped the channel themselves, or whose
  // Start failed, come through here too, so Stop has to accept a channel that is not running.
  void TearDown() override {
    if (channel_) channel_->Stop();
  }

  // The fixture owns the channel, and a second call would replace the first one. RECORD_DIR
  // reaches the script through its environment and tells it where to leave its files.
  Mt5TradeChannel& MakeChannel(Mt5ChannelTiming timing = {}) {
    Mt5ChannelOptions options;
    options.executable_dir = dir_.path() + "/bin";
    options.timing = timing;
    options.extra_env["RECORD_DIR"] = dir_.path();
    channel_ = std::make_unique<Mt5TradeChannel>(options);
    return *channel_;
  }

  // Writes the script as the executable "python" and a configuration pointing at it, and returns
  // the configuration's path. `extra` is appended at the top level of the YAML, so it has to begin
  // a new section. A second call in the same test overwrites both files, so stop the running
  // channel first.
  std::string Config(const std::string& script_body, int interval = 3, const std::string& extra = "") {
    const std::string python = dir_.Write("python", "#!/bin/sh\n" + script_body, true);
    return dir_.Write("mt5-gateway.yml", "mt5:\n  python_executable: " + python + "\n  poll_interval: " +
                                             std::to_string(interval) + "\n  symbols: [EURUSD]\n" + extra);
  }

  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    return testing::PumpUntil(bus_, done, limit);
  }
  bool Logged(const std::string& text) const { return testing::AnyLineHolds(logs_, text); }

  testing::TempDir dir_;
  tolmarx::event_bus::QueuedEventBus bus_;
  // Members are destroyed in reverse order: the channel goes first, while the bus it was given
  // still exists, and the subscriptions go before the bus as well.
  std::vector<tolmarx::event_bus::Subscription> subscriptions_;
  std::vector<std::string> logs_;
  std::vector<int> states_;
  std::vector<mt5gw::stMt5OrderStatusPayload> order_statuses_;
  std::vector<mt5gw::stMt5TickPayload> ticks_;
  std::vector<std::string> snapshots_;
  std::unique_ptr<Mt5TradeChannel> channel_;
};

// Records how it was started and what it was sent; ignores the shutdown command.
constexpr const char* kRecorder = R"(printf '%s\n' "$@" > "$RECORD_DIR/argv"
env > "$RECORD_DIR/env"
echo "hello from bridge"
echo '@MT5:{"type":"status","state":"connected","detail":"trade_allowed=True"}'
cat > "$RECORD_DIR/stdin"
exec sleep 30
)";

TEST_F(ChannelFixture, RunsTheBridgeAndWritesCommands) {
  auto& channel = MakeChannel();
  std::string error;
  EXPECT_FALSE(channel.WriteBridgeLine("x", error));
  EXPECT_EQ(error, "Python 进程未运行");

  const std::string config = Config(kRecorder);
  ASSERT_TRUE(channel.Start(nullptr, &bus_, config, nullptr, 0));
  // Plain bridge output is relayed as it is, while the detail of a status message appears behind
  // "[mt5] ". Waiting for both means the status has been handled before the states are read.
  ASSERT_TRUE(PumpUntil([&] { return Logged("hello from bridge") && Logged("[mt5] trade_allowed=True"); }));
  // State 1 is published before the bridge has reported anything; "connected" then becomes state
  // 2.
  EXPECT_EQ(states_.front(), 1);
  EXPECT_EQ(states_.back(), 2);
  EXPECT_TRUE(Logged("[策略路由] 未启用（可在设置中打开）"));
  EXPECT_TRUE(Logged("[mt5] 通道已启动（stdin/stdout NDJSON，无 Redis）"));

  // The first number from NextExternalId is 1, which is the external_id expected in the recorded
  // input below.
  EXPECT_TRUE(channel.SendOrder(true, "EURUSD", 0.01, 0.0, "", channel.NextExternalId(), error));
  EXPECT_TRUE(channel.WriteBridgeLine("", error));
  // This text already ends in a newline and gets no second one, whereas the empty line above is
  // sent as a bare newline. The recorded input shows both cases.
  EXPECT_TRUE(channel.WriteBridgeLine("{\"a\":1}\n", error));

  const auto started = std::chrono::steady_clock::now();
  // After its input closes, the recorder goes on into "sleep 30", so Stop has to end it by force.
  // The lower bound shows that the grace period was granted, the upper one that Stop did not wait
  // for the sleep.
  channel.Stop();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 1400ms) << "the bridge ignores shutdown: it gets 1.5 s";
  EXPECT_LT(took, 3500ms);
  EXPECT_FALSE(channel.WriteBridgeLine("x", error));
  EXPECT_EQ(error, "Python 进程未运行");

  EXPECT_EQ(dir_.Read("argv"),
            "-u\n" + channel.bridge_script_path() + "\n--config\n" + config + "\n--interval\n3\n");
  EXPECT_EQ(channel.bridge_script_path(), dir_.path() + "/bin/mt5_bridge.py");
  const std::string env = dir_.Read("env");
  EXPECT_NE(env.find("PYTHONIOENCODING=utf-8\n"), std::string::npos);
  EXPECT_NE(env.find("PYTHONUTF8=1\n"), std::string::npos);
  EXPECT_NE(env.find(std::string(kStartTagVariable) + "=" + channel.start_tag() + "\n"), std::string::npos);
  // The channel sends the subscribe command by itself, ahead of the order. The comparison is byte
  // for byte, so it also fixes the alphabetical key order and the "0.0" form of the order's
  // numbers.
  EXPECT_EQ(dir_.Read("stdin"),
            "{\"action\":\"subscribe\",\"symbols\":[\"EURUSD\"]}\n"
            "{\"action\":\"buy\",\"external_id\":1,\"order_type\":\"market\",\"price\":0.0,\"sl\":0.0,"
            "\"symbol\":\"EURUSD\",\"tp\":0.0,\"volume\":0.01}\n"
            "\n{\"a\":1}\n{\"action\":\"shutdown\"}\n");
}

// Takes the start checks one at a time: an unreadable configuration, a missing interpreter, a
// missing bridge script. Each case gets past the check before it, and the same channel may be
// started again after a failure.
TEST_F(ChannelFixture, StartFailures) {
  auto& channel = MakeChannel();
  EXPECT_FALSE(channel.Start(nullptr, &bus_, dir_.path() + "/none.yml", nullptr, 0));
  // The reason for a failed start is queued like other log lines and shows up once the bus is
  // pumped.
  bus_.Pump();
  EXPECT_TRUE(Logged("[mt5] 加载配置失败: " + dir_.path() + "/none.yml"));

  const std::string no_python = dir_.Write("p.yml", "mt5: {python_executable: " + dir_.path() + "/none}\n");
  EXPECT_FALSE(channel.Start(nullptr, &bus_, no_python, nullptr, 0));
  bus_.Pump();
  EXPECT_TRUE(Logged("[mt5] 未找到 Python，请在设置中配置 python_executable"));
  EXPECT_FALSE(channel.running());

  Mt5ChannelOptions elsewhere;
  elsewhere.executable_dir = dir_.path() + "/empty";
  Mt5TradeChannel lost(elsewhere);
  EXPECT_FALSE(lost.Start(nullptr, &bus_, Config(kRecorder), nullptr, 0));
  bus_.Pump();
  EXPECT_TRUE(Logged("[mt5] 找不到 mt5_bridge.py"));
}

TEST_F(ChannelFixture, ParsesBridgeMessages) {
  auto& channel = MakeChannel();
  ASSERT_TRUE(channel.Start(nullptr, &bus_, Config(kRecorder), nullptr, 0));
  // Lines are fed in directly, without the pipe. A blank after "@MT5:" is accepted, but a blank
  // before it makes the whole line plain text, which is logged unchanged. "@MT5:" with nothing
  // behind it is a structured message that fails to parse.
  channel.HandleBridgeLine(R"(@MT5: {"type":"status","state":"connected","detail":""})");
  channel.HandleBridgeLine(R"( @MT5:{"type":"status"})");
  channel.HandleBridgeLine("@MT5:");
  channel.HandleBridgeLine(
      R"(@MT5:{"type":"order_status","external_id":"12","status":"Filled","wtbh":"889","quantity":0.125})");
  channel.HandleBridgeLine(R"(@MT5:{"type":"tick","zqdm":"EURUSD","bid":null,"ask":1.1})");
  channel.HandleBridgeLine(R"(@MT5:{"type":"other"})");
  // The tick is the last of the messages checked below, so its arrival is the signal that the
  // earlier ones have been delivered.
  ASSERT_TRUE(PumpUntil([&] { return !ticks_.empty(); }));
  EXPECT_TRUE(Logged(" @MT5:{\"type\":\"status\"}"));
  EXPECT_TRUE(Logged("[mt5] 解析结构化消息失败: "));
  bool empty_detail_line = false;
  // Compares whole lines, because Logged would also be satisfied by a longer line that contains
  // "[mt5] ".
  for (const auto& line : logs_) empty_detail_line |= line == "[mt5] ";
  EXPECT_TRUE(empty_detail_line);
  ASSERT_EQ(order_statuses_.size(), 1u);
  EXPECT_EQ(order_statuses_[0].external_id, 12);
  EXPECT_EQ(order_statuses_[0].qmt_order_id, "889");
  EXPECT_EQ(ticks_[0].symbol, "EURUSD");
  EXPECT_FALSE(ticks_[0].has_bid);
  EXPECT_TRUE(ticks_[0].has_ask);
}

TEST_F(ChannelFixture, LongLineInSeveralReadsIsPublishedOnce) {
  // 5,000 bytes of snapshot written in five pieces, CRLF at its end, then a fragment that never ends.
  auto& channel = MakeChannel();
  // Each printf writes 990 zeros and the pauses between them split the line over several reads.
  // The final sleep keeps the pipe open, so the unfinished fragment is not ended by a closing
  // process.
  ASSERT_TRUE(channel.Start(nullptr, &bus_, Config(R"(printf '@MT5:{"type":"snapshot","pad":"'
for piece in 1 2 3 4 5; do printf '%0990d' 0; sleep 0.05; done
printf '"}\r\n'
printf 'never ended'
exec sleep 30
)"),
                            nullptr, 0));
  ASSERT_TRUE(PumpUntil([&] { return !snapshots_.empty(); }));
  // Pumps for a further 200 ms with a condition that cannot come true, giving a second snapshot or
  // the fragment time to appear before the checks that rule them out.
  PumpUntil([] { return false; }, 200ms);
  ASSERT_EQ(snapshots_.size(), 1u);
  // The wrapper has 28 characters and the padding 5 x 990 = 4950, so 4978 are expected. The
  // "@MT5:" prefix and the line end are not part of the payload.
  EXPECT_EQ(snapshots_[0].size(), std::string(R"({"type":"snapshot","pad":""})").size() + 4950);
  EXPECT_EQ(snapshots_[0].back(), '}');
  EXPECT_FALSE(Logged("never ended"));
}

TEST_F(ChannelFixture, DeadBridgeIsRestarted) {
  Mt5ChannelTiming timing;
  timing.restart_initial = 50ms;
  auto& channel = MakeChannel(timing);
  ASSERT_TRUE(channel.Start(nullptr, &bus_,
                            Config("echo '@MT5:{\"type\":\"status\",\"state\":\"connected\"}'\nexit 3\n"),
                            nullptr, 0));
  // The first start counts as a launch, so three launches mean two restarts. This script reports
  // "connected" before each exit; the one in the next test does not.
  ASSERT_TRUE(PumpUntil([&] { return channel.launches() >= 3; }));
  EXPECT_TRUE(Logged("[mt5] Python 进程已退出: 退出码 3"));
  // Looks for state 0 anywhere in the list, since a restart publishes newer states after it.
  EXPECT_NE(std::find(states_.begin(), states_.end(), 0), states_.end());
}

TEST_F(ChannelFixture, GivesUpAfterFiveFailedStarts) {
  Mt5ChannelTiming timing;
  timing.restart_initial = 10ms;
  auto& channel = MakeChannel(timing);
  ASSERT_TRUE(channel.Start(nullptr, &bus_, Config("exit 1\n"), nullptr, 0));
  ASSERT_TRUE(PumpUntil([&] { return Logged("次启动失败，已停止重启"); }));
  // The limit includes the first launch: one start and four restarts, none of which reported a
  // status.
  EXPECT_EQ(channel.launches(), 5);
  std::string error;
  EXPECT_FALSE(channel.WriteBridgeLine("x", error));
}

TEST_F(ChannelFixture, SilentOrStuckBridgeIsKilled) {
  Mt5ChannelTiming timing;
  timing.restart_initial = 20ms;
  timing.min_silence = 300ms;
  timing.write_timeout = 200ms;
  auto& channel = MakeChannel(timing);
  // Says it is there once, then neither reads nor writes.
  ASSERT_TRUE(channel.Start(
      nullptr, &bus_, Config("echo '@MT5:{\"type\":\"status\",\"state\":\"connected\"}'\nexec sleep 30\n", 0),
      nullptr, 0));
  // The script would sleep for 30 s, so a second launch within the 5 s limit means the channel
  // ended the first process itself. Signal 9 in the log below confirms the kill.
  ASSERT_TRUE(PumpUntil([&] { return channel.launches() >= 2; }));
  EXPECT_TRUE(Logged("[mt5] Python 进程长时间无输出，已终止"));
  EXPECT_TRUE(Logged("[mt5] Python 进程已退出: 信号 9"));

  // A line the bridge never takes fills the pipe: the write gives up after its time-out.
  ASSERT_TRUE(PumpUntil([&] {
    // The process may just have been killed for its silence, so the empty line is retried until a
    // running one takes it.
    std::string ignored;
    return channel.WriteBridgeLine("", ignored);
  }));
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  // One MiB is more than a pipe holds by default, and the script does not read, so the write
  // blocks until the 200 ms limit. The bound of 1500 ms leaves room for a slow machine.
  EXPECT_FALSE(channel.WriteBridgeLine(std::string(1 << 20, 'x'), error));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1500ms);
  EXPECT_EQ(error, "WriteFile stdin 失败");
}

}  // namespace
}  // namespace quorvel::gateway::mt5

namespace quorvel::gateway::mt5 {
namespace {

TEST(ChannelServices, MessageCentreAddresses) {
  // Covers an empty setting, a missing scheme, a missing final slash and an address that is
  // already complete and stays as it is.
  const std::pair<const char*, const char*> rows[] = {
      {"", "ws://127.0.0.1:8601/"},
      {"127.0.0.1:8601", "ws://127.0.0.1:8601/"},
      {"wss://push.example:443", "wss://push.example:443/"},
      {"ws://127.0.0.1:8601/", "ws://127.0.0.1:8601/"},
  };
  for (const auto& [configured, expected] : rows) {
    SCOPED_TRACE(configured);
    EXPECT_EQ(MessageCentreAddress(configured), expected);
  }
}

// A bridge whose broker is up: its status, then its first snapshot.
constexpr const char* kConnectedThenSnapshot =
    "echo '@MT5:{\"type\":\"status\",\"state\":\"connected\"}'\n"
    "echo '@MT5:{\"type\":\"snapshot\",\"account\":[],\"orders\":[],\"deals\":[],\"positions\":[]}'\n";

TEST_F(ChannelFixture, InvestorIdTurnsTheRouterOn) {
  auto& channel = MakeChannel();
  // "exec cat" keeps the bridge alive and reading until its input closes, so Stop is not held up
  // as it is with the recorder.
  const std::string config = Config(std::string(kConnectedThenSnapshot) + "exec cat >/dev/null\n", 3,
                                    "strategy_router: {enabled: false, server: 'ws://127.0.0.1:9', "
                                    "apikey: secret-key}\n");
  // The file switches the router off, but the investor id 55 passed to Start switches it on. The
  // next Start passes 0, which leaves the decision to the file.
  ASSERT_TRUE(channel.Start(nullptr, &bus_, config, nullptr, 55));
  EXPECT_TRUE(channel.IsStrategyRouterEnabled());
  ASSERT_TRUE(channel.router_core());
  EXPECT_EQ(channel.NextExternalId(), 1);
  EXPECT_EQ(channel.router_core()->NextExternalId(), 2) << "window and router orders share one counter";
  ASSERT_TRUE(PumpUntil([&] { return Logged("[策略路由] 已启动"); }));
  EXPECT_TRUE(Logged("[策略路由] 正在连接 investor_id=55 server=ws://127.0.0.1:9 apikey=(set)"));
  EXPECT_TRUE(Logged("[策略路由] 已启动（直连 MT5 管道）investor_id=55 server=ws://127.0.0.1:9"));
  // The key may appear in the log just as "(set)", not by its value.
  EXPECT_FALSE(Logged("secret-key"));
  channel.Stop();
  EXPECT_FALSE(channel.router_core());

  const std::string no_server = Config(std::string(kConnectedThenSnapshot) + "exec cat >/dev/null\n", 3,
                                       "strategy_router: {enabled: true, server: ''}\n");
  // Starts the same channel again after Stop. An empty server address does not fail Start: the
  // bridge runs without a router core and the log gives the reason.
  ASSERT_TRUE(channel.Start(nullptr, &bus_, no_server, nullptr, 0));
  ASSERT_TRUE(PumpUntil([&] { return Logged("[策略路由] WebSocket 地址无效: "); }));
  EXPECT_TRUE(Logged("[策略路由] 已启用但 server 为空，请检查配置 strategy_router.server"));
  EXPECT_FALSE(channel.router_core());
}

// Orders taken before the broker answers would wait in a bridge that may die before it places
// them: the router login waits for the bridge's first snapshot.
TEST_F(ChannelFixture, TheRouterLoginWaitsForTheBrokersFirstSnapshot) {
  auto& channel = MakeChannel();
  const std::string config = Config(
      "echo '@MT5:{\"type\":\"status\",\"state\":\"connecting\"}'\n"
      "while [ ! -e \"$RECORD_DIR/broker-up\" ]; do sleep 0.02; done\n" +
          std::string(kConnectedThenSnapshot) + "exec cat >/dev/null\n",
      3, "strategy_router: {enabled: true, server: 'ws://127.0.0.1:9'}\n");
  ASSERT_TRUE(channel.Start(nullptr, &bus_, config, nullptr, 0));
  ASSERT_TRUE(PumpUntil([&] { return Logged("[策略路由] 等待经纪商连接与对账完成后登录"); }));
  // Sleeps without pumping, then delivers whatever was queued meanwhile, so a login attempted too
  // early would show in the next check.
  std::this_thread::sleep_for(300ms);
  bus_.Pump();
  EXPECT_FALSE(Logged("[策略路由] 正在连接"));
  // The script polls for this file; creating it releases the "connected" status and the first
  // snapshot.
  dir_.Write("broker-up", "");
  ASSERT_TRUE(PumpUntil([&] { return Logged("[策略路由] 正在连接"); }));
  EXPECT_TRUE(Logged("[策略路由] 经纪商已连接，对账完成，登录策略路由"));
  // A single launch shows that the login followed from the same bridge process and not from a
  // restart.
  EXPECT_EQ(channel.launches(), 1);
}

}  // namespace
}  // namespace quorvel::gateway::mt5
