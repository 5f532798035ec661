#pragma once
// What the child-process tests of the SP programs share: the sandbox with an
// SP investor and a live strategy on free ports, waiting on the child, the
// order a strategy sends through the trading centre, and the owner's stop.
// The sandbox speaks the terminal's schemas, so the gateway runs as a child.

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "sandbox/core/password_digest.h"
#include "sandbox/sandbox.h"
#include "sandbox/services/live_services/live_services.h"
#include "sandbox/testing/session_channel.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"

namespace quorvel::gateway::sp::testing {

namespace fs = std::filesystem;

inline std::string BinaryDir() {
  const char* dir = std::getenv("QUORVEL_BINARY_DIR");
  return dir ? dir : ".";
}

inline std::string HostPort(std::string address) {
  for (const char* scheme : {"ws://", "http://"}) {
    if (address.rfind(scheme, 0) == 0) address.erase(0, std::strlen(scheme));
  }
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

template <typename Fn>
bool WaitFor(Fn done, std::chrono::seconds limit = std::chrono::seconds(15)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// Whether `holds()` stays true, read every 20 ms, for all of `span`: what a
// test checks of something that must not happen (a second fill, a login).
template <typename Fn>
bool HoldsFor(Fn holds, std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (!holds()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return holds();
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sandbox's live services with investor user 1001 (SP, `auth_code` as its
// api key) and a live strategy on it.
class SpSandboxWorld {
 public:
  explicit SpSandboxWorld(const std::string& auth_code) : auth_code_(auth_code) {}
  ~SpSandboxWorld() { world_.Stop(); }

  ::testing::AssertionResult Start() {
    sandbox::LiveServicesOptions options;
    options.quote_feed.push_interval_ms = 0;
    options.trading.match_interval_ms = 0;
    live_ = sandbox::AddLiveServices(world_, options);
    auto started = world_.Start();
    if (!started.ok()) return ::testing::AssertionFailure() << started.message();
    sandbox::InvestorRecord investor;
    investor.user_id = 1001;
    investor.broker_id = "";
    investor.trade_account = "SPDEMO01";
    investor.trade_password = "broker-secret";
    investor.app_id = "SPAPP";
    investor.auth_code = auth_code_;
    investor.gateway = "sp";
    investor_ = world_.state().CreateInvestor(investor);
    sandbox::StrategyRecord strategy;
    strategy.user_id = 1001;
    strategy.name = "sp live";
    strategy.run_type = 3;
    strategy.init_cash = 1000000;
    strategy.investor_id = investor_.investor_id;
    strategy_ = world_.state().CreateStrategy(strategy);
    return ::testing::AssertionSuccess();
  }

  std::string Address(const char* service) { return HostPort(world_.Address(service)); }

  // A limit buy of one THSIH5 by the strategy, through the trading centre
  // (the default price fills at once; one below the market rests).
  ::testing::AssertionResult SendOrder(int order_id = 1, double price = 20001) {
    auto trading = strategy::StrategyService::NewStub(
        sandbox::testing::SessionChannel(Address("trading_center"), world_.state().OpenSession(1001)));
    strategy::CreateOrderReq order;
    order.set_strategy_id(strategy_.strategy_id);
    order.set_order_id(order_id);
    order.set_symbol("THSIH5");
    order.set_openclose('O');
    order.set_buysell('B');
    order.set_order_type("LMT");
    order.set_price(price);
    order.set_volume(1);
    strategy::CreateOrderRsp created;
    grpc::ClientContext context;
    if (!trading->CreateOrder(&context, order, &created).ok())
      return ::testing::AssertionFailure() << "rpc failed";
    if (created.code() != 0) return ::testing::AssertionFailure() << created.message();
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult CancelOrder(int order_id) {
    auto trading = strategy::StrategyService::NewStub(
        sandbox::testing::SessionChannel(Address("trading_center"), world_.state().OpenSession(1001)));
    strategy::CancelOrderReq cancel;
    cancel.set_strategy_id(strategy_.strategy_id);
    cancel.set_order_id(order_id);
    cancel.set_symbol("THSIH5");
    strategy::CancelOrderRsp answer;
    grpc::ClientContext context;
    if (!trading->CancelOrder(&context, cancel, &answer).ok()) return ::testing::AssertionFailure() << "rpc";
    if (answer.code() != 0) return ::testing::AssertionFailure() << answer.message();
    return ::testing::AssertionSuccess();
  }

  // The trading centre's record of one of the strategy's orders: {status, traded}; {-1, 0} when none.
  std::pair<int, int> CentreOrder(int order_id) {
    for (const auto& o : world_.state().Records(strategy_.strategy_id).orders) {
      if (o.order_id() == order_id) return {o.status(), o.trade_volume()};
    }
    return {-1, 0};
  }

  bool OrderFilled() {
    for (const auto& o : world_.state().Records(strategy_.strategy_id).orders) {
      if (o.trade_volume() == 1) return true;
    }
    return false;
  }

  // The owner stops the investor's trading.
  ::testing::AssertionResult StopTradeInvestor() {
    auto centre = strategy_center::StrategyCenterService::NewStub(
        grpc::CreateChannel(Address("strategy_center"), grpc::InsecureChannelCredentials()));
    grpc::ClientContext login_context;
    strategy_center::UserLoginReq login;
    login.set_login_id("13800138000");
    login.set_password(sandbox::PasswordDigest("13800138000", "quorvel123"));
    strategy_center::UserLoginRsp logged_in;
    if (!centre->UserLogin(&login_context, login, &logged_in).ok() || logged_in.code() != 0) {
      return ::testing::AssertionFailure() << "login refused";
    }
    grpc::ClientContext stop_context;
    stop_context.AddMetadata("x-session-token", logged_in.session_token());
    strategy_center::StopTradeInvestorReq stop;
    stop.set_user_id(1001);
    stop.set_investor_id(investor_.investor_id);
    strategy_center::StopTradeInvestorRsp stopped;
    if (!centre->StopTradeInvestor(&stop_context, stop, &stopped).ok())
      return ::testing::AssertionFailure() << "rpc";
    if (stopped.code() != 0) return ::testing::AssertionFailure() << stopped.message();
    return ::testing::AssertionSuccess();
  }

  sandbox::Sandbox world_{sandbox::SandboxOptions::ForTests()};
  sandbox::LiveServices live_;
  sandbox::InvestorRecord investor_;
  sandbox::StrategyRecord strategy_;

 private:
  std::string auth_code_;
};

// Exit status of the child, or -1 when it has not ended in time (then it keeps running).
inline int WaitChildExit(pid_t& child, std::chrono::seconds limit) {
  int status = 0;
  if (!WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, limit)) return -1;
  child = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline void KillChild(pid_t& child) {
  if (child <= 0) return;
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  child = -1;
}

}  // namespace quorvel::gateway::sp::testing
