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
#include <map>
#include <sstream>

#include "datafeed.pb.h"
#include "live_world.h"
#include "sandbox/testing/sandbox_program.h"
#include "strategy.grpc.pb.h"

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
