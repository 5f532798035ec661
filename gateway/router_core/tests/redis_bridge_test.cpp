/*
 * Runs the bridge against a real redis-server on the loopback address and checks what it publishes
 * and stores. A second, plain connection plays the outside world: it reads the track the bridge
 * wrote and plants values the bridge must cope with. Orders reach the bridge either through the
 * core, as a logged-in client's request, or directly through SaveOrderTrackEntry. The two tests
 * outside the fixture need no server.
 */
#include "quorvel/gateway/router_core/redis_bridge.h"

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <nlohmann/json.hpp>

#include "investor.pb.h"
#include "quorvel/gateway/router_core/strategy_center.h"
#include "redis_server_fixture.h"

namespace quorvel::gateway::router_core {
namespace {

// The report channel given to Init ends in 8881, which is why the tests look for the track under
// "ruze:order_track:8881".
class RedisBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(redis_.ready()) << "redis-server did not start";
    const timeval timeout{2, 0};
    peer_ = redisConnectWithTimeout("127.0.0.1", redis_.port(), timeout);
    ASSERT_TRUE(peer_ != nullptr && peer_->err == 0);
    ASSERT_TRUE(bridge_->Init("127.0.0.1", redis_.port(), "", "qmt:orders", "qmt:reports:8881", "").ok());
    bridge_->Start();
  }
  // Runs even when an assertion in SetUp failed, so peer_ may still be null.
  void TearDown() override {
    if (peer_) redisFree(peer_);
  }

  // A missing key, a failed command and an empty value all come back as "". The length is taken
  // from the reply, so a zero byte does not cut the value short.
  std::string Get(const std::string& key) {
    auto* reply = static_cast<redisReply*>(redisCommand(peer_, "GET %s", key.c_str()));
    std::string value = reply && reply->type == REDIS_REPLY_STRING ? std::string(reply->str, reply->len) : "";
    if (reply) freeReplyObject(reply);
    return value;
  }
  void Set(const std::string& key, const std::string& value) {
    // Each %s is sent as one argument, so JSON with spaces in it stays whole.
    freeReplyObject(redisCommand(peer_, "SET %s %s", key.c_str(), value.c_str()));
  }

  // Declared first and so destroyed last: the bridge and the core go while the server is still up.
  testing::RedisServerFixture redis_;
  redisContext* peer_ = nullptr;
  std::shared_ptr<CStrategyCenter> core_ = std::make_shared<CStrategyCenter>();
  std::shared_ptr<CRedisBridge> bridge_ = std::make_shared<CRedisBridge>(core_);
};

// The core holds its bridge and the bridge knows its core: letting go of both frees both.
TEST(RedisBridgeOwnership, CoreAndBridgeAreFreedTogether) {
  auto core = std::make_shared<CStrategyCenter>();
  auto bridge = std::make_shared<CRedisBridge>(core);
  core->SetRedisBridge(bridge);
  std::weak_ptr<CStrategyCenter> core_alive = core;
  std::weak_ptr<CRedisBridge> bridge_alive = bridge;
  // After this the core's reference is the only one left to the bridge. If the bridge also owned
  // its core, the two would keep each other alive and neither weak pointer would expire.
  bridge.reset();
  core.reset();
  EXPECT_TRUE(core_alive.expired());
  EXPECT_TRUE(bridge_alive.expired());
}

TEST_F(RedisBridgeTest, CreateOrderPublishesAndTracks) {
  redisContext* subscriber = redisConnect("127.0.0.1", redis_.port());
  // Must come before the order is created, since Redis does not keep published messages for later
  // subscribers. This call takes the subscription's confirmation, so the next reply read is the
  // message itself.
  freeReplyObject(redisCommand(subscriber, "SUBSCRIBE qmt:orders"));

  core_->SetRedisBridge(bridge_);
  auto connection = std::make_shared<int>(1);
  investor::UserLoginRsp login;
  core_->OnUserLoginRsp(connection, login);
  investor::CreateOrderReq req;
  req.set_strategy_id(12);
  req.set_order_id(345);
  req.set_symbol("600000.SH");
  req.set_buy_sell('b');
  req.set_price(10.5);
  req.set_qty(100);
  core_->CreateOrder(connection, req);

  void* raw = nullptr;
  ASSERT_EQ(redisGetReply(subscriber, &raw), REDIS_OK);
  auto* message = static_cast<redisReply*>(raw);
  // A pub/sub message has three parts: the word "message", the channel and the payload.
  ASSERT_EQ(message->elements, 3u);
  EXPECT_EQ(
      std::string(message->element[2]->str),
      R"({"action":"buy","external_id":1,"open_close":"O","order_type":"limit","price":10.5,"quantity":100,"remark":"strategy_id=12, order_id=345","symbol":"600000.SH"})");
  freeReplyObject(message);
  redisFree(subscriber);

  const auto track = nlohmann::json::parse(Get("ruze:order_track:8881"));
  // The track holds the prefixed form, while the signal above carries "600000.SH".
  EXPECT_EQ(track["1"]["symbol"], "sh600000");
  EXPECT_EQ(track["1"]["direction"], "买入");
  EXPECT_EQ(track["1"]["last_published_status"], "Pending");
  auto* ttl = static_cast<redisReply*>(redisCommand(peer_, "TTL ruze:order_track:8881"));
  // TTL answers in seconds, and with a negative number when the key is missing or never expires,
  // so this also proves that an expiry was set.
  EXPECT_GT(ttl->integer, 86000);
  freeReplyObject(ttl);
}

// Text that cannot be read as a track may belong to someone else, so a save must leave it
// untouched, even at the cost of not recording the order.
TEST_F(RedisBridgeTest, StoredValueThatIsNotJsonIsKept) {
  Set("ruze:order_track:8881", "garbage");
  stQmtOrder order;
  order.external_id = 3;
  bridge_->SaveOrderTrackEntry(order);
  EXPECT_EQ(Get("ruze:order_track:8881"), "garbage");
}

TEST(RedisBridgeInit, RefusedConnectionSaysSo) {
  CRedisBridge bridge(nullptr);
  auto status = bridge.Init("127.0.0.1", 1, "", "in", "out", "");
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(bridge.PublishOrder("{}").ok());  // no client: nothing sent
}

// Saved one after another, by this bridge or with another writer between, the
// document keeps every order and the newest state of each.
TEST_F(RedisBridgeTest, TheTrackKeepsEveryOrderWhoeverWroteLast) {
  // Order ids are 300 plus the external id, so a mixed-up entry shows in the check below.
  auto save = [&](int32_t external_id, const std::string& status) {
    stQmtOrder order;
    order.external_id = external_id;
    order.strategy_id = 12;
    order.order_id = 300 + external_id;
    order.status = status;
    bridge_->SaveOrderTrackEntry(order);
  };
  save(1, "Pending");
  save(2, "Pending");
  auto track = nlohmann::json::parse(Get("ruze:order_track:8881"));
  track["50"] = {{"strategy_id", 4}, {"order_id", 9}};
  // Stands for another writer. A bridge that saved from its own remembered copy would drop order
  // 50 at the next save.
  Set("ruze:order_track:8881", track.dump());
  save(3, "Pending");
  // Order 2 is already in the document, so this save has to update its member, not add one: the
  // count ends at five, ids 1 to 4 and 50.
  save(2, "Filled");
  save(4, "Pending");
  track = nlohmann::json::parse(Get("ruze:order_track:8881"));
  ASSERT_EQ(track.size(), 5u) << track.dump();
  for (const char* name : {"1", "2", "3", "4"}) {
    EXPECT_EQ(track[name]["order_id"], 300 + std::stoi(name)) << name;
  }
  EXPECT_EQ(track["2"]["last_published_status"], "Filled");
  EXPECT_EQ(track["4"]["last_published_status"], "Pending");
  EXPECT_EQ(track["50"]["order_id"], 9);
}

}  // namespace
}  // namespace quorvel::gateway::router_core
