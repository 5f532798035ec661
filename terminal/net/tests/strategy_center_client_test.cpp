/*
 * Runs CStrategyCenterClient against gRPC servers inside the process and checks both ends of a
 * call: the request fields that arrived, and the results, error texts and user state that the
 * client left behind. The fixture holds a fake service, a server on top of it and a connected
 * client. Calls block until they are answered, so a recorded request can be read as soon as the
 * call returns. T_UserContext, CDataCenterClient and the client's own Instance() are shared by the
 * process, so SetUp resets the user's id and name, and tests that connect a singleton remove its
 * link at the end.
 */
#include "net/strategy_center_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "detail/service_links.h"
#include "fake_data_center.h"
#include "net/call_cancel.h"
#include "net/data_center_client.h"
#include "net/login_name.h"
#include "test_support.h"

using quorvel::net::PasswordDigest;
using quorvel::net::TradeInvestorPtr;

namespace sc = strategy_center;

namespace {

// A strategy centre that records requests and answers as told.
class FakeStrategyCenter final : public sc::StrategyCenterService::Service {
 public:
  // Accepts any login id whose password is the digest of that same id and "pw". A refusal travels
  // as code 1 inside an OK status and without a message, so the client must look at the code and
  // find its own words.
  grpc::Status UserLogin(grpc::ServerContext*, const sc::UserLoginReq* req, sc::UserLoginRsp* rsp) override {
    std::lock_guard lock(mutex);
    last_login = *req;
    if (req->password() != PasswordDigest(req->login_id(), "pw")) {
      rsp->set_code(1);
      return grpc::Status::OK;
    }
    rsp->set_user_id(42);
    rsp->set_user_name("张三");
    return grpc::Status::OK;
  }
  // Answers with whatever the test has put into strategies. It takes no lock, so the list has to
  // be complete before the call is made.
  grpc::Status QueryStrategyList(grpc::ServerContext*, const sc::QueryStrategyListReq*,
                                 sc::QueryStrategyListRsp* rsp) override {
    *rsp = strategies;
    return grpc::Status::OK;
  }
  grpc::Status GetMobileValidCode(grpc::ServerContext*, const sc::GetMobileValidCodeReq* req,
                                  sc::GetMobileValidCodeRsp* rsp) override {
    std::lock_guard lock(mutex);
    // Recorded before the refusal, so the form in which the number was sent can be checked
    // although the call fails.
    last_mobile = req->mobile();
    rsp->set_code(7);  // refused, no text
    return grpc::Status::OK;
  }
  grpc::Status CreateStrategy(grpc::ServerContext*, const sc::CreateStrategyReq* req,
                              sc::CreateStrategyRsp*) override {
    std::lock_guard lock(mutex);
    last_create = *req;
    // The reply is left untouched; its default code of 0 means success to the client.
    return grpc::Status::OK;
  }
  grpc::Status QueryTradeInvestorList(grpc::ServerContext*, const sc::QueryTradeInvestorListReq*,
                                      sc::QueryTradeInvestorListRsp* rsp) override {
    // Id 3 comes twice: three entries but two distinct ids, which tells a plain list from a map
    // keyed by id.
    for (int id : {3, 4, 3}) {
      auto* investor = rsp->add_trade_investors();
      investor->set_investor_id(id);
      investor->set_trade_account("acct" + std::to_string(id));
    }
    return grpc::Status::OK;
  }
  grpc::Status StopStrategy(grpc::ServerContext*, const sc::StopStrategyReq* req,
                            sc::StopStrategyRsp* rsp) override {
    // Only id 13 is refused, so one server can show both outcomes of a stop.
    if (req->strategy_id() == 13) {
      rsp->set_code(2);
      rsp->set_message("策略未运行");
    }
    return grpc::Status::OK;
  }
  // Handlers run on gRPC's threads, and the lock orders them among themselves. Tests read the
  // recorded requests without it, after the call has returned.
  std::mutex mutex;
  sc::UserLoginReq last_login;
  sc::CreateStrategyReq last_create;
  std::string last_mobile;
  sc::QueryStrategyListRsp strategies;
};

class StrategyCenterClientTest : public ::testing::Test {
 protected:
  // Without the reset, an id or name left by an earlier login could satisfy the checks. The
  // strategy containers are not cleared here; the list tests count on QueryStrategyList to rebuild
  // them.
  void SetUp() override {
    client.Connect(server.address());
    auto user = T_UserContext::Instance();
    user->user_id = 0;
    user->user_name.clear();
  }
  // The order of these members matters. The server holds a pointer to the service, and members are
  // destroyed in reverse, so the client goes first, then the server shuts down, and the service
  // goes last.
  FakeStrategyCenter service;
  quorvel::net::testing::InProcessServer server{&service};
  CStrategyCenterClient client;
};

TEST_F(StrategyCenterClientTest, LoginSendsNormalisedIdAndDigestAndFillsTheUser) {
  quorvel::net::testing::LogCapture log;
  std::string error;
  ASSERT_TRUE(client.UserLogin("138-0013-8000", "pw", error)) << error;
  EXPECT_EQ(service.last_login.login_id(), "13800138000");
  // The digest covers the normalised id: it is the one for 13800138000 and "pw". Hashing the
  // number with its dashes would be refused by the fake.
  EXPECT_EQ(service.last_login.password(),
            "55e4067e8eb66e4724e844de103dfb8da3baaca9c9d5eab4c9fd131e9eb7b623");
  EXPECT_EQ(service.last_login.login_type(), 0);
  EXPECT_EQ(T_UserContext::Instance()->user_id, 42);
  EXPECT_EQ(T_UserContext::Instance()->user_name, "张三");
  // Neither the password nor its digest reaches the log.
  EXPECT_FALSE(log.Contains("55e4067e")) << log.text();

  // A name that is no phone number is sent as typed, and the digest is built from that same text.
  ASSERT_TRUE(client.UserLogin("alice", "pw", error));
  EXPECT_EQ(service.last_login.login_id(), "alice");
  EXPECT_EQ(service.last_login.password(), PasswordDigest("alice", "pw"));

  EXPECT_FALSE(client.UserLogin("alice", "wrong", error));
  EXPECT_EQ(error, "登录失败，请检查账号或密码");
}

TEST(StrategyCenterClient, UnconnectedAndUnreachable) {
  CStrategyCenterClient unconnected;
  std::string error;
  EXPECT_FALSE(unconnected.UserLogin("13800138000", "pw", error));
  EXPECT_EQ(error, "未连接策略中心，请检查网络或服务器地址");
  std::string code;
  EXPECT_FALSE(unconnected.GetMobileValidCode(1, "abc", code, error));
  EXPECT_EQ(error, "手机号格式不正确");  // the number is tested before the connection

  // Nothing listens on port 1 of loopback: the call fails with a status text.
  CStrategyCenterClient dead;
  dead.Connect("127.0.0.1:1");
  // Limits the wait to half a second in case the connection is not refused at once.
  dead.SetCallTimeout(std::chrono::milliseconds(500));
  // The text of the earlier failure is still in error; unless it is cleared, the check that it is
  // not empty proves nothing.
  error.clear();
  EXPECT_FALSE(dead.UserLogin("alice", "pw", error));
  EXPECT_FALSE(error.empty());
}

TEST_F(StrategyCenterClientTest, RefusedVerificationCodeUsesTheOperationsText) {
  // Starts with old text to show that a refused request empties the output, so a caller cannot
  // take an earlier code for a new one.
  std::string code = "stale", error;
  EXPECT_FALSE(client.GetMobileValidCode(1, "+852 9123 4567", code, error));
  // The plus sign and the blanks are dropped, and the country code 852 stays.
  EXPECT_EQ(service.last_mobile, "85291234567");
  EXPECT_EQ(code, "");
  EXPECT_EQ(error, "获取验证码失败");
}

TEST_F(StrategyCenterClientTest, CreateSendsTheDefaultCodeAsUtf8) {
  // CreateStrategy has no parameter for the user; the id in the request comes from the shared
  // context, so it is set first.
  T_UserContext::Instance()->user_id = 9;
  std::string error;
  ASSERT_TRUE(client.CreateStrategy("双均线", 3, 100000, 5, "", "", error, {"rb2405"}));
  EXPECT_EQ(service.last_create.user_id(), 9);
  EXPECT_EQ(service.last_create.freq_type(), "1m");
  // The expected text is built by the generator itself from the same symbols, so this check holds
  // when the template changes.
  EXPECT_EQ(service.last_create.python_code(), BuildDefaultStrategyCode({"rb2405"}));
}

TEST_F(StrategyCenterClientTest, ListRebuildByRunType) {
  const auto add = [this](int id, int run_type) {
    auto* info = service.strategies.add_strategy_info();
    info->set_strategy_id(id);
    info->set_run_type(run_type);
    info->set_total_assets(1.0);  // no balance completion needed
    info->set_name("s" + std::to_string(id));
  };
  add(1, 0);
  add(2, 3);
  add(2, 1);  // same id again: both listed, the map keeps the later
  add(3, 7);  // outside the run types: only in the map
  ASSERT_TRUE(client.QueryStrategyList(42));
  auto user = T_UserContext::Instance();
  // Run type 0 goes to the research list, 3 to the live one and 1 to the backtest one. The entry
  // with type 7 is in none of them, yet it counts among the three ids of the map.
  EXPECT_EQ(user->research_strategies.size(), 1u);
  EXPECT_EQ(user->livetrading_strategies.size(), 1u);
  EXPECT_EQ(user->backtest_strategies.size(), 1u);
  ASSERT_EQ(user->strategies.size(), 3u);
  EXPECT_EQ(user->strategies[2]->run_type, 1);
  EXPECT_EQ(user->strategies[3]->run_type, 7);
  EXPECT_EQ(user->strategies[1]->listed, 1);
}

// Live strategies without a total take it from their balance.
class BalanceDataCenter final : public quorvel::net::testing::FakeDataCenter {
 public:
  grpc::Status GetStrategyBalance(grpc::ServerContext*, const datacenter::GetStrategyBalanceReq* req,
                                  datacenter::GetStrategyBalanceRsp* rsp) override {
    // One of the two ids fails, to show that a missing balance does not fail the whole list query.
    if (req->strategy_id() == 21) return grpc::Status(grpc::StatusCode::NOT_FOUND, "none");
    auto* b = rsp->mutable_strategy_balance();
    // The expected total is balance and margin together, 900 + 100 = 1000; the balance alone would
    // give 900.
    b->set_balance(900);
    b->set_margin(100);
    b->set_init_cash(1000);
    return grpc::Status::OK;
  }
};

TEST_F(StrategyCenterClientTest, LiveTotalsCompletedFromTheBalance) {
  BalanceDataCenter data_service;
  quorvel::net::testing::InProcessServer data_server(&data_service);
  // The client under test fetches balances through this singleton, so it must point to the fake
  // data centre before the list is queried.
  CDataCenterClient::Instance()->Connect(data_server.address());
  for (int id : {20, 21}) {
    auto* info = service.strategies.add_strategy_info();
    info->set_strategy_id(id);
    // A live strategy whose total_assets is not set is the case in which the client asks for the
    // balance.
    info->set_run_type(3);
  }
  ASSERT_TRUE(client.QueryStrategyList(42));
  auto user = T_UserContext::Instance();
  EXPECT_DOUBLE_EQ(user->strategies[20]->total_assets, 1000);
  EXPECT_DOUBLE_EQ(user->strategies[20]->init_cash, 1000);
  EXPECT_DOUBLE_EQ(user->strategies[21]->total_assets, 0);  // failed fetch: left as it was
  // The singleton outlives data_server. Without its link it cannot send later tests' calls to a
  // server that is gone.
  CDataCenterClient::Instance()->InstallLink(nullptr);
}

TEST_F(StrategyCenterClientTest, TradeInvestorsAndStopTask) {
  std::vector<TradeInvestorPtr> list;
  client.QueryTradeInvestorList(42, list);
  // The caller's list keeps the reply as it came, id 3 twice, while the map in the user context is
  // keyed by id and holds 3 and 4.
  EXPECT_EQ(list.size(), 3u);
  auto user = T_UserContext::Instance();
  ASSERT_EQ(user->trade_investors.size(), 2u);
  EXPECT_EQ(user->trade_investors[3]->remote_local, "");  // every field comes from the reply

  // StopStrategyTask is given no client and goes through the singleton, so that one is connected
  // to the fixture's server too.
  CStrategyCenterClient::Instance()->Connect(server.address());
  GrpcBoolResult stopped, refused;
  // The outcome is written through a plain pointer, which has to stay valid until the function
  // returns.
  StopStrategyTask(12, &stopped);
  StopStrategyTask(13, &refused);
  EXPECT_TRUE(stopped.ok);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "策略未运行");
  CStrategyCenterClient::Instance()->InstallLink(nullptr);
}

TEST(Singletons, FirstCallsFromManyThreadsShareOneObject) {
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::set<const void*> seen;
  for (int idx = 0; idx < 8; ++idx) {
    threads.emplace_back([&] {
      // Both singletons are fetched outside the lock so that the first calls can really overlap;
      // only the inserts into the set take turns.
      const void* user = T_UserContext::Instance().get();
      const void* data = CDataCenterClient::Instance().get();
      std::lock_guard lock(mutex);
      seen.insert(user);
      seen.insert(data);
    });
  }
  for (auto& thread : threads) thread.join();
  // Eight threads make sixteen inserts, and two addresses remain, one for each singleton.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(StrategyCenterClient, UpdateTradeInvestorOnAServerWithoutTheCall) {
  sc::StrategyCenterService::Service bare;  // every call answers UNIMPLEMENTED
  quorvel::net::testing::InProcessServer server(&bare);
  CStrategyCenterClient client;
  client.Connect(server.address());
  std::string error;
  EXPECT_FALSE(client.UpdateTradeInvestor(T_TradeInvestor{}, &error));
  EXPECT_EQ(error, "strategy-center has no UpdateTradeInvestor, restart the server");
}

// A strategy centre that takes the login and never answers it.
class SilentLogin final : public sc::StrategyCenterService::Service {
 public:
  grpc::Status UserLogin(grpc::ServerContext* context, const sc::UserLoginReq*, sc::UserLoginRsp*) override {
    // Counted on entry, before the wait, so the test can tell that the request has arrived and
    // later that no second one followed.
    ++taken;
    // The limit of 20 seconds keeps the handler from running for ever if no cancel arrives.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!context->IsCancelled() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return grpc::Status::OK;
  }
  std::atomic<int> taken{0};
};

// A login waiting on a silent server ends as soon as another thread cancels
// it, not at its deadline; a call after that fails at once without a request.
TEST(StrategyCenterClient, ACancelledLoginEndsAtOnceAndTheNextCallIsNotMade) {
  SilentLogin service;
  quorvel::net::testing::InProcessServer server(&service);
  CStrategyCenterClient client;
  client.Connect(server.address());
  auto cancel = std::make_shared<quorvel::net::CallCancel>();
  std::atomic<bool> ended{false};
  std::string first, second;
  // Both start as true, so finding false proves that the two calls ran and failed.
  bool first_ok = true, second_ok = true;
  std::thread login([&] {
    // The scope ties the cancel object to this thread while it lasts. Both calls are inside it,
    // which is why the second meets the cancel that ended the first.
    quorvel::net::CallCancel::Scope scope(cancel);
    first_ok = client.UserLogin("13800138000", "pw", first);
    second_ok = client.UserLogin("13800138000", "pw", second);
    ended = true;
  });
  const auto started = std::chrono::steady_clock::now();
  // A cancel before the request has reached the server would test a call that was never sent, so
  // this waits for the handler's count, for 10 seconds at most.
  while (service.taken == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(service.taken.load(), 1);
  EXPECT_FALSE(ended.load());
  cancel->Cancel();
  // The two texts and the two flags are ordinary variables written by the login thread; the join
  // is what makes it valid to read them below.
  login.join();
  // Less than the handler's own 20 seconds, so the login cannot have ended because the server gave
  // up waiting.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(first_ok);
  EXPECT_NE(first.find("请求已取消"), std::string::npos) << first;
  EXPECT_NE(first.find(server.address()), std::string::npos) << first;
  EXPECT_FALSE(second_ok);
  EXPECT_FALSE(second.empty());
  EXPECT_EQ(service.taken.load(), 1) << "no request after the cancel";
  EXPECT_EQ(quorvel::net::CallCancel::Current(), nullptr);
}

}  // namespace
