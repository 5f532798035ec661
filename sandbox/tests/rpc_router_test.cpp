// The method-path router under calls from many client threads at once: each
// call gets its own answer, and (in the thread-sanitizer pass) no reactor is
// freed unordered with gRPC binding it to its call: a call gRPC ends before
// the thread that bound its reactor is through (an unknown path's at once)
// is freed on another thread.

#include "sandbox/core/rpc_router.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace sandbox {
namespace {

TEST(RpcRouterTest, ConcurrentUnaryCallsEachGetTheirOwnAnswer) {
  RpcRouter router("test.Router");
  router.AddUnary("Echo", [](const std::string& request, std::string* reply, const CallInfo&) {
    *reply = request;
    return RpcStatus::Ok();
  });
  router.AddUnary("Refuse", [](const std::string&, std::string*, const CallInfo&) {
    return RpcStatus::PermissionDenied("refused");
  });
  const zov::Result<int> port = router.Start("127.0.0.1", 0);
  ASSERT_TRUE(port.ok());
  const std::string address = "127.0.0.1:" + std::to_string(port.value());

  struct Row {
    const char* rpc;
    grpc::StatusCode code;
    bool echoes;
  };
  // Answered by the handler, by a failing handler, and by the router for an
  // unknown path (each its own kind of reactor).
  const Row rows[] = {
      {"Echo", grpc::StatusCode::OK, true},
      {"Refuse", grpc::StatusCode::PERMISSION_DENIED, false},
      {"Missing", grpc::StatusCode::UNIMPLEMENTED, false},
  };
  constexpr int kThreads = 8;
  constexpr int kCallsPerThread = 30;
  std::vector<std::vector<std::string>> failures(kThreads);
  std::vector<std::thread> callers;
  for (int t = 0; t < kThreads; ++t) {
    callers.emplace_back([&, t] {
      auto channel = testing::OwnChannel(address);
      // A first connect a loaded machine refuses fails every call at once for
      // the reconnect backoff; the router's answers are what this is about.
      if (!channel->WaitForConnected(std::chrono::system_clock::now() + std::chrono::seconds(20))) {
        failures[t].push_back("thread " + std::to_string(t) + ": no connection");
        return;
      }
      for (int i = 0; i < kCallsPerThread; ++i) {
        const Row& row = rows[(t + i) % std::size(rows)];
        const std::string request = "call " + std::to_string(t) + "." + std::to_string(i);
        testing::RawReply reply =
            testing::CallRaw(channel.get(), std::string("/test.Router/") + row.rpc, request);
        if (reply.status.error_code() != row.code)
          failures[t].push_back(request + " " + row.rpc + ": status " +
                                std::to_string(reply.status.error_code()) + " " +
                                reply.status.error_message());
        else if (row.echoes && reply.bytes != request)
          failures[t].push_back(request + " " + row.rpc + ": reply '" + reply.bytes + "'");
      }
    });
  }
  for (std::thread& caller : callers) caller.join();
  for (const auto& thread_failures : failures)
    for (const std::string& failure : thread_failures) ADD_FAILURE() << failure;
  EXPECT_EQ(router.Received("Echo").size() + router.Received("Refuse").size(),
            static_cast<size_t>(kThreads * kCallsPerThread * 2 / 3));
  router.Stop();
}

}  // namespace
}  // namespace sandbox
