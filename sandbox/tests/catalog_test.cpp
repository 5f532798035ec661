// The service catalogue over HTTP: a JSON object whose endpoints reach the
// running services.

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include "datacenter.grpc.pb.h"
#include "sandbox/sandbox.h"
#include "strategy_center.grpc.pb.h"
#include "test_support.h"
#include "ticks.grpc.pb.h"

namespace sandbox {
namespace {

namespace http = boost::beast::http;

struct HttpReply {
  int status = 0;
  std::string body;
};

HttpReply HttpGet(int port, const std::string& target, http::verb verb = http::verb::get) {
  boost::asio::io_context io;
  boost::beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(3));
  stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
  http::request<http::empty_body> request(verb, target, 11);
  request.set(http::field::host, "127.0.0.1");
  http::write(stream, request);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  return {static_cast<int>(response.result_int()), response.body()};
}

TEST(CatalogTest, EndpointsReachTheRunningServices) {
  Sandbox world(SandboxOptions::ForTests());
  ASSERT_TRUE(world.Start().ok());
  const auto reply = HttpGet(world.Port("catalog"), "/api/v1/service-catalog");
  ASSERT_EQ(reply.status, 200);
  const auto root = nlohmann::json::parse(reply.body);
  ASSERT_TRUE(root.is_object());
  const auto& endpoints = root.at("endpoints");
  ASSERT_TRUE(endpoints.is_object());
  EXPECT_EQ(endpoints.at("api_gateway"), "http://127.0.0.1:" + std::to_string(world.Port("catalog")));

  auto deadline = [] { return std::chrono::system_clock::now() + std::chrono::seconds(3); };
  {
    auto stub = strategy_center::StrategyCenterService::NewStub(
        testing::OwnChannel(endpoints.at("strategy_center").get<std::string>()));
    grpc::ClientContext context;
    context.set_deadline(deadline());
    strategy_center::UserLoginRsp reply_login;
    EXPECT_TRUE(stub->UserLogin(&context, strategy_center::UserLoginReq(), &reply_login).ok());
  }
  {
    auto stub =
        datacenter::DataCenter::NewStub(testing::OwnChannel(endpoints.at("data_center").get<std::string>()));
    grpc::ClientContext context;
    context.set_deadline(deadline());
    datacenter::ProductRsp products;
    EXPECT_TRUE(stub->GetProduct(&context, datacenter::ProductReq(), &products).ok());
    EXPECT_GT(products.products_size(), 0);
  }
  {
    auto stub = ticks::Ticks::NewStub(testing::OwnChannel(endpoints.at("ticks_server").get<std::string>()));
    grpc::ClientContext context;
    context.set_deadline(deadline());
    ticks::TicksReq request;
    request.set_symbol("sh600000");
    request.set_date("20250106");
    ticks::TicksRsp day;
    EXPECT_TRUE(stub->GetTicks(&context, request, &day).ok());
    EXPECT_GT(day.ticks_size(), 0);
  }
}

TEST(CatalogTest, OtherPathsAndMethodsAreRefused) {
  Sandbox world(SandboxOptions::ForTests());
  ASSERT_TRUE(world.Start().ok());
  EXPECT_EQ(HttpGet(world.Port("catalog"), "/api/v1/other").status, 404);
  EXPECT_EQ(HttpGet(world.Port("catalog"), "/api/v1/service-catalog", http::verb::post).status, 405);
  EXPECT_EQ(HttpGet(world.Port("catalog"), "/api/v1/service-catalog?x=1").status, 200);
}

TEST(CatalogTest, ArmedAnswersReplaceTheCatalogue) {
  Sandbox world(SandboxOptions::ForTests());
  ASSERT_TRUE(world.Start().ok());
  struct Row {
    const char* name;
    int status;
    std::string body;
  };
  const Row rows[] = {
      {"server error", 500, "oops"},
      {"empty success", 204, ""},
      {"no endpoints", 200, "[]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    world.catalog().OverrideReply(row.status, row.body);
    const auto reply = HttpGet(world.Port("catalog"), "/api/v1/service-catalog");
    EXPECT_EQ(reply.status, row.status);
    EXPECT_EQ(reply.body, row.body);
  }
  world.catalog().ClearFaults();
  world.catalog().SetDelayMs(300);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpGet(world.Port("catalog"), "/api/v1/service-catalog").status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_EQ(world.catalog().RequestCount(), 4);
}

TEST(CatalogTest, StoppedServicesLeaveTheCatalogue) {
  Sandbox world(SandboxOptions::ForTests());
  ASSERT_TRUE(world.Start().ok());
  world.ticks().Stop();
  const auto root = nlohmann::json::parse(world.catalog().CatalogJson());
  EXPECT_TRUE(root.at("endpoints").contains("strategy_center"));
  EXPECT_FALSE(root.at("endpoints").contains("ticks_server"));
}

TEST(CatalogTest, BadDataFolderIsAClearError) {
  SandboxOptions options = SandboxOptions::ForTests();
  options.data_dir = "/nonexistent/sandbox-data";
  Sandbox world(options);
  auto started = world.Start();
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.message().find("/nonexistent/sandbox-data"), std::string::npos);
}

}  // namespace
}  // namespace sandbox

namespace sandbox {
namespace {

// Every rpc of every schema service answers: none falls through to UNIMPLEMENTED.
TEST(ServiceCoverageTest, EveryRpcOfTheSchemasIsServed) {
  Sandbox world(SandboxOptions::ForTests());
  ASSERT_TRUE(world.Start().ok());
  struct Row {
    const google::protobuf::ServiceDescriptor* service;
    std::string address;
    int expected_methods;
  };
  const Row rows[] = {
      {google::protobuf::DescriptorPool::generated_pool()->FindServiceByName(
           "strategy_center.StrategyCenterService"),
       world.Address("strategy_center"), 22},
      {google::protobuf::DescriptorPool::generated_pool()->FindServiceByName("datacenter.DataCenter"),
       world.Address("data_center"), 52},
      {google::protobuf::DescriptorPool::generated_pool()->FindServiceByName("ticks.Ticks"),
       world.Address("ticks_server"), 2},
  };
  for (const auto& row : rows) {
    ASSERT_NE(row.service, nullptr);
    SCOPED_TRACE(row.service->full_name());
    EXPECT_EQ(row.service->method_count(), row.expected_methods);
    auto channel = testing::OwnChannel(row.address);
    for (int idx = 0; idx < row.service->method_count(); ++idx) {
      const auto* method = row.service->method(idx);
      if (method->client_streaming()) continue;  // PushStream: covered by the gateway tests
      SCOPED_TRACE(method->name());
      const auto raw =
          testing::CallRaw(channel.get(), "/" + row.service->full_name() + "/" + method->name(), "");
      EXPECT_NE(raw.status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
    }
  }
  // The gateways' own rpcs on the same port.
  auto channel = testing::OwnChannel(world.Address("strategy_center"));
  for (const char* rpc :
       {"ReportStrategyProcessExited", "ReportInvestorProcessExited", "QueryTradeInvestor"}) {
    SCOPED_TRACE(rpc);
    const auto raw =
        testing::CallRaw(channel.get(), std::string("/strategy_center.StrategyCenterService/") + rpc, "");
    EXPECT_NE(raw.status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
  }
}

}  // namespace
}  // namespace sandbox
