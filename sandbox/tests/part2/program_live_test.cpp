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
#include "strategy.grpc.pb.h"

// Passed to posix_spawn so that the program inherits the test's environment.
extern char** environ;

namespace sandbox::testing {
namespace {

// Starts the program with every port free-chosen; returns its pid and the printed addresses.
pid_t Launch(std::map<std::string, std::string>* addresses) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  // In the child the pipe's write end becomes stdout, and the read end, which belongs to the
  // parent, is closed.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> args = {QUORVEL_SANDBOX_PROGRAM, "--port", "*=0"};
  for (const char* name : {"catalog", "strategy_center", "data_center", "ticks_server"}) {
    args.push_back("--port");
    args.push_back(std::string(name) + "=0");
  }
  // These pointers lead into the strings of args, so args must not change from here until the
  // spawn.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, QUORVEL_SANDBOX_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end has to go, or read would never report end of file after the
  // program exits.
  close(fds[1]);
  std::string text;
  char buffer[512];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (pid > 0 && std::chrono::steady_clock::now() < deadline && text.find("ready\n") == std::string::npos) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fds[0], &set);
    // Waiting in slices of 100 ms lets the loop look at its deadline even when nothing is printed.
    timeval tv{0, 100000};
    if (select(fds[0] + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  // Each line is a name and an address. The closing "ready" has no second word, so the extraction
  // fails there and it is not stored.
  std::istringstream lines(text);
  std::string name, address;
  while (lines >> name >> address) (*addresses)[name] = address;
  return pid;
}

// Port of "host:port", "ws://host:port/" or "http://host:port/path".
int PortOf(std::string address) {
  if (const auto scheme = address.find("://"); scheme != std::string::npos) address = address.substr(scheme + 3);
  address = address.substr(0, address.find('/'));
  const auto colon = address.rfind(':');
  return colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
}

TEST(ProgramLiveTest, StartsTheLiveServices) {
  std::map<std::string, std::string> at;
  const pid_t pid = Launch(&at);
  ASSERT_GT(pid, 0);
  for (const char* name : {"message_center", "quote_feed", "quote_feed_2", "trading_center", "strategy_router",
                           "update_feed"}) {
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
  // A lone "x" is the tag of a varint field with no value after it, so it cannot be parsed and a
  // missing reply fails here.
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

  // The three websocket clients are still connected, so the program has to stop with sessions
  // open.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  int status = 0;
  pid_t done = 0;
  // One hundred tries 50 ms apart give the 5 s; WNOHANG returns 0 while the program still runs.
  for (int tries = 0; tries < 100 && done == 0; ++tries) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) usleep(50'000);
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "did not stop within 5 s of SIGTERM";
  }
  // Tells a return from main or exit apart from death by a signal, for which the exit status below
  // would mean nothing.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace sandbox::testing
