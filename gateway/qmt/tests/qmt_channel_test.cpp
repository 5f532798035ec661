/*
 * Runs the QMT trade channel against real configuration files, a Redis child process and a fake
 * strategy centre. The tests go from reading the configuration, through starts that must fail and
 * what they report, to a full start with a snapshot and a router request. Log lines and snapshots
 * travel over a queued event bus, so a test starts the channel, pumps the bus and only then looks
 * at what its handlers collected. Port 1 serves throughout as an address where nothing listens.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_strategy_center.h"
#include "investor.pb.h"
#include "quorvel/gateway/qmt/qmt_payloads.h"
#include "quorvel/gateway/qmt/qmt_trade_channel.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "quorvel/gateway/strategy_center_client.h"
#include "sandbox/qmt/qmt_stand_in.h"
#include "tolmarx/event_bus/queued_event_bus.h"
#include "zov/testing/temp_dir.h"

namespace quorvel::gateway::qmt {
namespace {

// The folder is static and shared by the tests in this program, so each configuration needs its
// own name or it overwrites another. The temporary stream closes at the end of its statement,
// which puts the text on disk before the path is handed out.
std::string WriteConfig(const std::string& name, const std::string& text) {
  static const zov::testing::TempDir folder("qmt_channel");
  const auto path = folder.File(name + ".yml");
  std::ofstream(path) << text;
  return path;
}

// Switches the router and both centres off, leaving Redis as the only connection a start depends
// on. Text in extra lands at the end of the redis section, so its lines need that section's
// two-space indent. Tests replace "password: ''" and the strategy_center lines by searching for
// their exact spelling, so a change here must be repeated there.
std::string RedisConfig(int port, const std::string& extra = "") {
  return "strategy_router:\n  server: ws://127.0.0.1:1/\n  investor_id: 7\n  apikey: k\n  enabled: false\n"
         "redis:\n  host: 127.0.0.1\n  port: " +
         std::to_string(port) +
         "\n  password: ''\n  channel_in: strategy_order\n  channel_out: order_status\n"
         "  channel_snapshot: qmt:live:snapshot\n  qmt_account_id: '310000001'\n" +
         extra + "message_center:\n  enabled: false\nstrategy_center:\n  enabled: false\n";
}

TEST(QmtChannelConfig, RequiredKeysAndFallbacks) {
  const auto missing =
      LoadQmtChannelConfig(WriteConfig("qmt-missing", "strategy_router:\n  server: ws://x\n"));
  ASSERT_FALSE(missing.ok());
  // The server is present, so the first key reported missing is the next one, named with its full
  // path.
  EXPECT_NE(missing.message().find("strategy_router.investor_id"), std::string::npos);
  const auto config = LoadQmtChannelConfig(WriteConfig("qmt-ok", RedisConfig(6379)));
  ASSERT_TRUE(config.ok()) << config.message();
  EXPECT_EQ(config.value().key_account_snapshot, "qmt:live:snapshot");  // from channel_snapshot
  EXPECT_EQ(config.value().qmt_account_id, "310000001");
  // The centre sections may be absent as a whole; a missing section reads as missing keys.
  const auto bare = LoadQmtChannelConfig(
      WriteConfig("qmt-bare",
                  "strategy_router: {server: 'ws://h:8088/', investor_id: 7, apikey: k}\n"
                  "redis: {host: 127.0.0.1, port: 6379, password: '', channel_in: a, channel_out: b}\n"));
  ASSERT_TRUE(bare.ok()) << bare.message();
  EXPECT_TRUE(bare.value().message_center_enabled);
  EXPECT_TRUE(bare.value().strategy_center_enabled);
  const auto no_redis = LoadQmtChannelConfig(
      WriteConfig("qmt-no-redis", "strategy_router: {server: x, investor_id: 7, apikey: k}\n"));
  ASSERT_FALSE(no_redis.ok());
  EXPECT_EQ(no_redis.message(), "缺少配置项 redis.host");
}

TEST(QmtChannelConfig, GrpcAndMessageCentreAddresses) {
  const std::pair<const char*, const char*> grpc[] = {{"ws://router-host:8301/ws", "router-host:8310"},
                                                      {"ws://router-host/", "router-host:8310"},
                                                      {"", "127.0.0.1:8310"},
                                                      {"router-host:8088", "router-host:8310"}};
  for (const auto& [in, out] : grpc) EXPECT_EQ(DeriveGrpcAddress(in), out) << in;
  EXPECT_EQ(QmtMessageCentreAddress(""), "ws://127.0.0.1:8601/");
  // A given port is kept here, and only the closing slash is added.
  EXPECT_EQ(QmtMessageCentreAddress("ws://h:1"), "ws://h:1/");
}

TEST(QmtChannel, RefusesBadConfigAndUnreachableRedis) {
  tolmarx::event_bus::QueuedEventBus bus;
  std::vector<std::string> lines;
  auto sub = bus.Subscribe<stockgw::stZodirOzazoduLogLine>(
      [&](const stockgw::stZodirOzazoduLogLine& line) { lines.push_back(line.text); });
  QmtStockTradeChannel channel;
  // This start fails on the configuration alone, before Redis matters; the next one has a complete
  // file but nobody listening. The same channel object is used for both, so a failed start must
  // leave it able to try again.
  EXPECT_FALSE(channel.Start(nullptr, bus, WriteConfig("qmt-bad", "redis: {}\n"), nullptr, 0));
  EXPECT_FALSE(channel.running());
  EXPECT_FALSE(channel.Start(nullptr, bus, WriteConfig("qmt-down", RedisConfig(1)), nullptr, 0));
  EXPECT_FALSE(channel.running());
  EXPECT_FALSE(channel.GetStrategyCenter());
  // Handlers run from Pump(), so lines is still empty before this call. The last line then belongs
  // to the second start.
  bus.Pump();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("Redis 不可用"), std::string::npos);
}

TEST(QmtChannel, RefusedPasswordFailsTheStart) {
  sandbox::qmt::RedisServerChild redis;
  ASSERT_TRUE(redis.Start(0, "right-secret").ok());
  tolmarx::event_bus::QueuedEventBus bus;
  std::vector<std::string> lines;
  auto sub = bus.Subscribe<stockgw::stZodirOzazoduLogLine>(
      [&](const stockgw::stZodirOzazoduLogLine& line) { lines.push_back(line.text); });
  std::string config = RedisConfig(redis.port());
  // 12 is the length of "password: ''", quotes included, so the whole entry is replaced and the
  // rest of the YAML stays valid.
  config.replace(config.find("password: ''"), 12, "password: wrong-secret");
  QmtStockTradeChannel channel;
  EXPECT_FALSE(channel.Start(nullptr, bus, WriteConfig("qmt-password", config), nullptr, 0));
  EXPECT_FALSE(channel.running());
  bus.Pump();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("认证失败"), std::string::npos) << lines.back();
  // The password must not leak into any log line, not just the last one.
  for (const auto& line : lines) EXPECT_EQ(line.find("wrong-secret"), std::string::npos) << line;
}

// A Redis that refuses the gateway is its failed broker login: the centre
// hears why right after the investor's announcement, though the start gives
// up before it would open its stream.
TEST(QmtChannel, ARefusedRedisLoginReachesTheStrategyCentre) {
  sandbox::qmt::RedisServerChild redis;
  ASSERT_TRUE(redis.Start(0, "right-secret").ok());
  struct Case {
    const char* name;
    int port;
    const char* password;
    const char* begins;
  };
  // One case reaches a server that rejects the password, the other reaches nothing at all; the
  // centre must be told which of the two it was.
  const Case cases[] = {{"wrong password", redis.port(), "wrong-secret", "认证失败, Redis 认证失败: "},
                        {"nothing listening", 1, "''", "登录失败, Redis 连接失败: "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quorvel::gateway::testing::FakeStrategyCenter centre;
    std::string config = RedisConfig(c.port);
    config.replace(config.find("password: ''"), 12, std::string("password: ") + c.password);
    // The section name is part of the search text because message_center has an identical
    // "enabled: false" line earlier in the file.
    const std::string off = "strategy_center:\n  enabled: false";
    config.replace(config.find(off), off.size(),
                   "strategy_center:\n  enabled: true\n  server: " + centre.Address());
    tolmarx::event_bus::QueuedEventBus bus;
    QmtStockTradeChannel channel;
    EXPECT_FALSE(channel.Start(nullptr, bus, WriteConfig("qmt-refused", config), nullptr, 0));
    EXPECT_FALSE(channel.running());
    // Two messages are expected in a fixed order: the investor's announcement at index 0, then the
    // log entry at index 1.
    ASSERT_TRUE(centre.WaitForReceived(2));
    const auto received = centre.AllReceived();
    ASSERT_TRUE(received[0].message.has_investor_auth());
    EXPECT_EQ(received[0].message.investor_auth().investor_id(), 7);
    const auto& log = received[1].message.investor_log();
    EXPECT_EQ(log.investor_id(), 7);
    ASSERT_EQ(log.logs_size(), 1);
    EXPECT_EQ(log.logs(0).level(), 3);
    // rfind() with position 0 can match only at the very start, so this is a prefix test; whatever
    // follows the prefix is left open.
    EXPECT_EQ(log.logs(0).log().rfind(c.begins, 0), 0u) << log.logs(0).log();
    // "secret" is part of both the right and the wrong password, so one search covers both.
    EXPECT_EQ(log.logs(0).log().find("secret"), std::string::npos) << log.logs(0).log();
    // The client is a single instance shared by both rounds. It is finished while this round's
    // fake centre still exists, so the next round starts afresh with its own address.
    CStrategyCenterClient::Instance()->Finish();
  }
}

TEST(QmtChannel, StartsOnRedisAndPassesSnapshotsOn) {
  sandbox::qmt::RedisServerChild redis;
  ASSERT_TRUE(redis.Start(0).ok());
  sandbox::qmt::StandInOptions options;
  options.port = redis.port();
  sandbox::qmt::QmtStandIn stand_in(options);
  // Has to run before the channel starts, because the channel reads the key once while starting
  // and the test expects that snapshot.
  ASSERT_TRUE(stand_in.Start().ok());  // sets the snapshot key

  tolmarx::event_bus::QueuedEventBus bus;
  std::vector<std::string> snapshots;
  auto sub = bus.Subscribe<stockgw::stStockLiveSnapshotPayload>(
      [&](const stockgw::stStockLiveSnapshotPayload& payload) { snapshots.push_back(payload.json); });
  QmtStockTradeChannel channel;
  const std::string path = WriteConfig("qmt-run", RedisConfig(redis.port()));
  ASSERT_TRUE(channel.Start(nullptr, bus, path, nullptr, 42));
  EXPECT_FALSE(channel.Start(nullptr, bus, path, nullptr, 42));  // already running
  // The last argument of Start() overrides the file: 42 replaces the configured 7. The tests that
  // pass 0 keep the 7.
  EXPECT_EQ(channel.config().investor_id, 42);
  EXPECT_EQ(std::string(channel.Name()), "qmt");
  bus.Pump();
  ASSERT_EQ(snapshots.size(), 1u);  // the start-up read of the key
  EXPECT_NE(snapshots[0].find("310000001"), std::string::npos);

  // Without a window the router's synchronisation request is refused.
  auto core = channel.GetStrategyCenter();
  ASSERT_TRUE(core);
  std::vector<investor::PushMessage> frames;
  std::mutex mutex;
  // The answer may arrive on another thread, so frames is touched only under the mutex.
  core->SetPushSender([&](const investor::PushMessage& frame) {
    std::lock_guard lock(mutex);
    frames.push_back(frame);
  });
  // Any shared pointer will do as the connection here. The login answer comes first and the
  // request uses the same link, as on a logged-in connection.
  auto link = std::make_shared<int>(1);
  core->OnUserLoginRsp(link, investor::UserLoginRsp());
  investor::SyncAccountReq request;
  request.set_strategy_id(3);
  request.set_request_id(9);
  core->SyncAccountReq(link, request);
  // Waits at most 200 times 10 ms, about two seconds. The lock is released before each sleep,
  // otherwise the sender could not add its frame.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(mutex);
      if (!frames.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].sync_account_rsp().message(), "网关界面未就绪");
    // The request id comes back unchanged, which lets the router match the refusal to its request.
    EXPECT_EQ(frames[0].sync_account_rsp().request_id(), 9);
  }
  // Stopping twice must be harmless, and the strategy centre is gone afterwards.
  channel.Stop();
  channel.Stop();
  EXPECT_FALSE(channel.GetStrategyCenter());
}

TEST(QmtChannel, SyncToAnUnreachableRouterSaysSo) {
  QmtStockTradeChannel channel;
  std::string message;
  // Starts at -1 so that the 0 expected below proves the call wrote it even though it failed.
  int32_t synced = -1;
  // Not started: the derived address of an empty router URL, nothing listening on 8310 in tests.
  EXPECT_FALSE(
      channel.SyncAccountPositions(3, "k", 10.0, {{"600000", 100, 10.0, 11.0}}, true, message, synced));
  EXPECT_EQ(synced, 0);
  EXPECT_FALSE(message.empty());
}

}  // namespace
}  // namespace quorvel::gateway::qmt
