// The data centre and the trading centre refuse a strategy or investor of
// another user, and a call naming one without a login's session token.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include "datacenter.grpc.pb.h"
#include "live_world.h"
#include "sandbox/core/password_digest.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"

namespace sandbox::testing {
namespace {

class OwnershipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mine_ = world_.AddStrategy(1001, 100000);
    theirs_ = world_.AddStrategy(1002, 100000);
    world_.world->state().UpdateRecords(theirs_.strategy_id,
                                        [](StrategyRecords& r) { r.universe = {"sh600000"}; });
    token_ = world_.world->state().OpenSession(1001);
  }

  // A context with the session token, or without one when `token` is empty.
  static std::unique_ptr<grpc::ClientContext> Context(const std::string& token) {
    auto context = std::make_unique<grpc::ClientContext>();
    context->set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(5));
    if (!token.empty()) context->AddMetadata("x-session-token", token);
    return context;
  }
  std::shared_ptr<grpc::Channel> Channel(const char* service) {
    return grpc::CreateChannel(world_.world->Address(service), grpc::InsecureChannelCredentials());
  }

  LiveWorld world_;
  StrategyRecord mine_;
  StrategyRecord theirs_;
  std::string token_;
};

TEST_F(OwnershipTest, TheLoginIssuesASessionTokenOfItsUser) {
  auto stub = strategy_center::StrategyCenterService::NewStub(Channel("strategy_center"));
  strategy_center::UserLoginReq req;
  req.set_login_id("13800138000");
  req.set_password(PasswordDigest("13800138000", "quorvel123"));
  strategy_center::UserLoginRsp rsp;
  ASSERT_TRUE(stub->UserLogin(Context("").get(), req, &rsp).ok());
  ASSERT_EQ(rsp.code(), 0);
  EXPECT_EQ(rsp.session_token().size(), 32u);
  EXPECT_EQ(world_.world->state().SessionUser(rsp.session_token()), rsp.user_id());
  EXPECT_EQ(world_.world->state().SessionUser("made-up"), 0);
}

TEST_F(OwnershipTest, DataCentreRefusesAnotherUsersStrategy) {
  auto stub = datacenter::DataCenter::NewStub(Channel("data_center"));
  struct Row {
    const char* name;
    std::string token;
    int strategy_id;
    grpc::StatusCode status;
    const char* text;
  };
  const Row rows[] = {
      {"own strategy", token_, mine_.strategy_id, grpc::OK, ""},
      {"another user's strategy", token_, theirs_.strategy_id, grpc::NOT_FOUND, "策略不存在"},
      {"unknown session", "made-up", mine_.strategy_id, grpc::UNAUTHENTICATED, "请先登录"},
      {"no session", "", theirs_.strategy_id, grpc::UNAUTHENTICATED, "请先登录"},
      {"no session, own strategy", "", mine_.strategy_id, grpc::UNAUTHENTICATED, "请先登录"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    datacenter::GetStrategyUniverseReq req;
    req.set_strategy_id(row.strategy_id);
    datacenter::GetStrategyUniverseRsp rsp;
    const grpc::Status status = stub->GetStrategyUniverse(Context(row.token).get(), req, &rsp);
    EXPECT_EQ(status.error_code(), row.status);
    EXPECT_EQ(status.error_message(), row.text);
    if (!status.ok()) {
      EXPECT_EQ(rsp.symbols_size(), 0);
    }
  }
  // A reply with a code field carries the refusal there, and nothing is written.
  datacenter::UpdateStrategyUniverseReq update;
  update.set_strategy_id(theirs_.strategy_id);
  update.add_symbols("sz000001");
  datacenter::UpdateStrategyUniverseRsp updated;
  ASSERT_TRUE(stub->UpdateStrategyUniverse(Context(token_).get(), update, &updated).ok());
  EXPECT_EQ(updated.error_code(), 1404);
  EXPECT_EQ(world_.world->state().Records(theirs_.strategy_id).universe,
            (std::vector<std::string>{"sh600000"}));
}

// A token ends at logout and at its expiry; the calls that carried it are refused from then on.
TEST_F(OwnershipTest, ATokenEndsAtLogoutAndAtItsExpiry) {
  auto stub = datacenter::DataCenter::NewStub(Channel("data_center"));
  auto& state = world_.world->state();
  auto universe = [&](const std::string& token) {
    datacenter::GetStrategyUniverseReq req;
    req.set_strategy_id(mine_.strategy_id);
    datacenter::GetStrategyUniverseRsp rsp;
    return stub->GetStrategyUniverse(Context(token).get(), req, &rsp).error_code();
  };
  const std::string logged_out = state.OpenSession(1001);
  ASSERT_EQ(universe(logged_out), grpc::OK);
  state.CloseSession(logged_out);
  EXPECT_EQ(universe(logged_out), grpc::UNAUTHENTICATED);
  EXPECT_EQ(state.SessionUser(logged_out), 0);

  state.SetSessionLifetimeMs(60'000);
  const std::string short_lived = state.OpenSession(1001);
  world_.clock.Advance(59'999);
  EXPECT_EQ(universe(short_lived), grpc::OK);
  world_.clock.Advance(1);
  EXPECT_EQ(universe(short_lived), grpc::UNAUTHENTICATED);
  EXPECT_EQ(universe(token_), grpc::OK);  // opened with the day-long lifetime
}

TEST_F(OwnershipTest, TradingCentreRefusesOrdersOnAnotherUsersStrategy) {
  auto stub = strategy::StrategyService::NewStub(Channel("trading_center"));
  world_.live.board->SetPrice("sh600000", 10.00);
  auto order = [&](int strategy_id, int order_id) {
    strategy::CreateOrderReq req;
    req.set_strategy_id(strategy_id);
    req.set_order_id(order_id);
    req.set_symbol("sh600000");
    req.set_openclose(79);
    req.set_buysell(66);
    req.set_order_type("LMT");
    req.set_price(10.0);
    req.set_volume(100);
    strategy::CreateOrderRsp rsp;
    EXPECT_TRUE(stub->CreateOrder(Context(token_).get(), req, &rsp).ok());
    return rsp;
  };
  const auto refused = order(theirs_.strategy_id, 1);
  EXPECT_EQ(refused.code(), 1404);
  EXPECT_EQ(refused.message(), "策略不存在");
  EXPECT_TRUE(world_.world->state().Records(theirs_.strategy_id).orders.empty());
  EXPECT_EQ(order(mine_.strategy_id, 2).code(), 0);

  strategy::QueryOpenHoldsReq holds;
  holds.set_strategy_id(theirs_.strategy_id);
  strategy::QueryOpenHoldsRsp held;
  ASSERT_TRUE(stub->QueryOpenHolds(Context(token_).get(), holds, &held).ok());
  EXPECT_EQ(held.code(), 1404);
}

}  // namespace
}  // namespace sandbox::testing
