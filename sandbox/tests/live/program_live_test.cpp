// quorvel-sandbox starts the live services too, each answering on its port.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "datacenter.grpc.pb.h"
#include "datafeed.pb.h"
#include "investor.pb.h"
#include "live_world.h"
#include "sandbox/core/password_digest.h"
#include "sandbox/testing/sandbox_program.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"

extern char** environ;

namespace sandbox::testing {
namespace {

// Starts the program with every port free-chosen; returns its pid and the printed addresses.
pid_t Launch(std::map<std::string, std::string>* addresses) {
  SandboxProgram program({"--port", "catalog=0", "--port", "strategy_center=0", "--port", "data_center=0",
                          "--port", "ticks_server=0"});
  *addresses = program.addresses();
  return program.Release();
}

// Port of "host:port", "ws://host:port/" or "http://host:port/path".
int PortOf(std::string address) {
  if (const auto scheme = address.find("://"); scheme != std::string::npos)
    address = address.substr(scheme + 3);
  address = address.substr(0, address.find('/'));
  const auto colon = address.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
}

std::chrono::system_clock::time_point Soon() {
  return std::chrono::system_clock::now() + std::chrono::seconds(3);
}

// The demo user's login at the program's strategy centre.
std::string DemoToken(const std::string& strategy_center) {
  auto stub = strategy_center::StrategyCenterService::NewStub(
      grpc::CreateChannel(strategy_center, grpc::InsecureChannelCredentials()));
  grpc::ClientContext context;
  context.set_deadline(Soon());
  strategy_center::UserLoginReq login;
  login.set_login_id("13800138000");
  login.set_password(PasswordDigest("13800138000", "quorvel123"));
  strategy_center::UserLoginRsp logged;
  if (!stub->UserLogin(&context, login, &logged).ok() || logged.code() != 0) return {};
  return logged.session_token();
}

// The gateway of `investor_id` logged in at the order channel.
std::unique_ptr<WsTestClient> GatewayAt(const std::string& router, int investor_id, const std::string& key) {
  auto gateway = std::make_unique<WsTestClient>();
  if (!gateway->Connect(router)) return nullptr;
  ::investor::PushMessage login;
  login.mutable_user_login_req()->set_investor_id(investor_id);
  login.mutable_user_login_req()->set_apikey(key);
  gateway->Send(login.SerializeAsString());
  ::investor::PushMessage reply;
  if (!reply.ParseFromString(gateway->Next().value_or("")) || reply.user_login_rsp().code() != 0)
    return nullptr;
  return gateway;
}

// One order as the data centre serves it: "status/traded".
std::string ServedOrder(const std::string& data_center, const std::string& token, int strategy_id,
                        int order_id) {
  datacenter::GetStrategyOrdersReq query;
  query.set_strategy_id(strategy_id);
  datacenter::GetStrategyOrdersRsp orders;
  grpc::ClientContext context;
  context.set_deadline(Soon());
  datacenter::DataCenter::NewStub(SessionChannel(data_center, token))
      ->GetStrategyOrders(&context, query, &orders);
  for (const auto& order : orders.strategy_orders()) {
    if (order.order_id() == order_id)
      return std::to_string(order.status()) + "/" + std::to_string(order.trade_volume());
  }
  return "none";
}

// A services process SIGKILLed while a gateway's order rests at its broker: started again on
// its --state it knows the order, asks the gateway's next login for it again, and the
// gateway's report ends it in one final state, which a later report of another does not change.
// The ids of a live strategy's order left resting at its broker.
struct Resting {
  int investor_id = 0;
  int strategy_id = 0;
  int order_id = 0;
};

// A first life of the program on `args`: an investor, its live strategy and one order the
// gateway took and left resting; then the program is SIGKILLed.
void RestAndKill(const std::vector<std::string>& args, const std::string& account, Resting* out) {
  int investor_id = 0, strategy_id = 0, order_id = 0;
  SandboxProgram first(args);
  ASSERT_TRUE(first.ready());
  auto at = first.addresses();
  const std::string token = DemoToken(at["strategy_center"]);
  ASSERT_FALSE(token.empty());
  auto centre = strategy_center::StrategyCenterService::NewStub(SessionChannel(at["strategy_center"], token));
  {
    grpc::ClientContext context;
    context.set_deadline(Soon());
    strategy_center::CreateTradeInvestorReq create;
    create.set_user_id(1001);
    create.set_broker_id("9999");
    create.set_trade_account(account);
    create.set_auth_code("kept-key");
    create.set_gateway("ctp");
    create.set_remote_local("local");
    strategy_center::CreateTradeInvestorRsp created;
    ASSERT_TRUE(centre->CreateTradeInvestor(&context, create, &created).ok());
    ASSERT_EQ(created.code(), 0) << created.message();
    grpc::ClientContext list_context;
    list_context.set_deadline(Soon());
    strategy_center::QueryTradeInvestorListReq query;
    query.set_user_id(1001);
    strategy_center::QueryTradeInvestorListRsp investors;
    ASSERT_TRUE(centre->QueryTradeInvestorList(&list_context, query, &investors).ok());
    for (const auto& investor : investors.trade_investors()) {
      if (investor.trade_account() == account) investor_id = investor.investor_id();
    }
    ASSERT_GT(investor_id, 0);
  }
  {
    grpc::ClientContext context;
    context.set_deadline(Soon());
    strategy_center::CreateStrategyReq create;
    create.set_user_id(1001);
    create.set_run_type(3);
    create.set_name("留存实盘");
    create.set_investor_id(investor_id);
    strategy_center::CreateStrategyRsp created;
    ASSERT_TRUE(centre->CreateStrategy(&context, create, &created).ok());
    ASSERT_EQ(created.code(), 0) << created.message();
    grpc::ClientContext list_context;
    list_context.set_deadline(Soon());
    strategy_center::QueryStrategyListRsp list;
    ASSERT_TRUE(
        centre->QueryStrategyList(&list_context, strategy_center::QueryStrategyListReq(), &list).ok());
    for (const auto& info : list.strategy_info()) {
      if (info.name() == "留存实盘") strategy_id = info.strategy_id();
    }
    ASSERT_GT(strategy_id, 0);
  }
  auto gateway = GatewayAt(at["strategy_router"], investor_id, "kept-key");
  ASSERT_TRUE(gateway);
  strategy::CreateOrderReq order;
  order.set_strategy_id(strategy_id);
  order.set_symbol("sh600000");
  order.set_openclose(79);
  order.set_buysell(66);
  order.set_order_type("LMT");
  order.set_price(1.0);
  order.set_volume(100);
  strategy::CreateOrderRsp placed;
  grpc::ClientContext context;
  context.set_deadline(Soon());
  ASSERT_TRUE(strategy::StrategyService::NewStub(SessionChannel(at["trading_center"], token))
                  ->CreateOrder(&context, order, &placed)
                  .ok());
  ASSERT_EQ(placed.code(), 0) << placed.message();
  order_id = placed.order_id();
  // The broker takes it and it rests there.
  ASSERT_EQ(gateway->Collect(1).size(), 1u);
  ::investor::PushMessage accepted;
  accepted.mutable_create_order_rsp()->set_strategy_id(strategy_id);
  accepted.mutable_create_order_rsp()->set_order_id(order_id);
  gateway->Send(accepted.SerializeAsString());
  ASSERT_EQ(ServedOrder(at["data_center"], token, strategy_id, order_id), "1/0");
  const pid_t pid = first.Release();
  ::kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  *out = {investor_id, strategy_id, order_id};
}

TEST(ProgramLiveTest, AnOrderRestingWhenTheServicesAreKilledEndsOnceAfterTheirRestart) {
  const std::filesystem::path state =
      std::filesystem::temp_directory_path() / ("quorvel-live-state-" + std::to_string(::getpid()));
  std::filesystem::remove_all(state);
  const std::vector<std::string> args = {"--state", state.string()};
  const std::string account = "kept-" + std::to_string(::getpid());
  Resting kept;
  ASSERT_NO_FATAL_FAILURE(RestAndKill(args, account, &kept));
  const int investor_id = kept.investor_id, strategy_id = kept.strategy_id, order_id = kept.order_id;
  SandboxProgram second(args);
  ASSERT_TRUE(second.ready());
  auto at = second.addresses();
  const std::string token = DemoToken(at["strategy_center"]);
  ASSERT_EQ(ServedOrder(at["data_center"], token, strategy_id, order_id), "1/0");
  auto gateway = GatewayAt(at["strategy_router"], investor_id, "kept-key");
  ASSERT_TRUE(gateway);
  // This life never heard of the order from the gateway: it asks again.
  const auto asked = gateway->Collect(1);
  ASSERT_EQ(asked.size(), 1u);
  ::investor::PushMessage request;
  ASSERT_TRUE(request.ParseFromString(asked[0]));
  ASSERT_TRUE(request.has_create_order_req());
  EXPECT_EQ(request.create_order_req().order_id(), order_id);
  // The gateway holds it already; then the broker cancels it, and a stray later report says filled.
  ::investor::PushMessage held;
  held.mutable_create_order_rsp()->set_strategy_id(strategy_id);
  held.mutable_create_order_rsp()->set_order_id(order_id);
  held.mutable_create_order_rsp()->set_code(8);
  held.mutable_create_order_rsp()->set_message("订单编号出现重复");
  gateway->Send(held.SerializeAsString());
  for (int gateway_status : {5, 3}) {
    ::investor::PushMessage frame;
    auto* push = frame.mutable_order_push();
    push->set_strategy_id(strategy_id);
    push->set_order_id(order_id);
    push->set_symbol("sh600000");
    push->set_open_close(79);
    push->set_buy_sell(66);
    push->set_qty(100);
    push->set_order_status(gateway_status);
    gateway->Send(frame.SerializeAsString());
  }
  // Frames of one connection are handled in order: a fresh login answered, the reports are booked.
  ::investor::PushMessage again;
  again.mutable_user_login_req()->set_investor_id(investor_id);
  again.mutable_user_login_req()->set_apikey("kept-key");
  gateway->Send(again.SerializeAsString());
  gateway->Collect(1);
  EXPECT_EQ(ServedOrder(at["data_center"], token, strategy_id, order_id), "5/0");
  gateway.reset();
  const pid_t pid = second.Release();
  ::kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // And so it stays in the next life.
  SandboxProgram third(args);
  ASSERT_TRUE(third.ready());
  EXPECT_EQ(ServedOrder(third.addresses().at("data_center"),
                        DemoToken(third.addresses().at("strategy_center")), strategy_id, order_id),
            "5/0");
  std::filesystem::remove_all(state);
}

TEST(ProgramLiveTest, StartsTheLiveServices) {
  std::map<std::string, std::string> at;
  const pid_t pid = Launch(&at);
  ASSERT_GT(pid, 0);
  for (const char* name :
       {"message_center", "quote_feed", "quote_feed_2", "trading_center", "strategy_router", "update_feed"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(at.count(name));
    EXPECT_GT(PortOf(at[name]), 0);
  }

  WsTestClient messages;
  ASSERT_TRUE(messages.Connect(at["message_center"]));
  EXPECT_EQ(LoginPush(messages, "demo", "quorvel123").code(), 0);

  WsTestClient quotes;
  ASSERT_TRUE(quotes.Connect(at["quote_feed"]));
  datafeed::DF_ApiRequest login;
  login.mutable_user_login()->set_login_id("zov");
  login.mutable_user_login()->set_password("63917058");
  quotes.Send(login.SerializeAsString());
  datafeed::DF_ApiReply reply;
  ASSERT_TRUE(reply.ParseFromString(quotes.Next().value_or("x")));
  EXPECT_EQ(reply.api(), datafeed::USER_LOGIN);

  WsTestClient gateway;
  EXPECT_TRUE(gateway.Connect(at["strategy_router"]));

  auto stub = strategy::StrategyService::NewStub(
      grpc::CreateChannel(at["trading_center"], grpc::InsecureChannelCredentials()));
  grpc::ClientContext context;
  context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(3));
  strategy::QueryOpenHoldsRsp holds;
  EXPECT_TRUE(stub->QueryOpenHolds(&context, strategy::QueryOpenHoldsReq(), &holds).ok());

  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  for (int tries = 0; tries < 100 && done == 0; ++tries) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) usleep(50'000);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "did not stop within 5 s of SIGTERM";
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace sandbox::testing
