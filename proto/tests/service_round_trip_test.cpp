// Round trips through in-process gRPC servers built from the generated
// service bases: implemented rpcs carry requests and replies intact, the
// rest answer UNIMPLEMENTED (status 12).
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <memory>

#include "datacenter.grpc.pb.h"
#include "strategy.grpc.pb.h"
#include "strategy_center.grpc.pb.h"
#include "strategy_center_mock.grpc.pb.h"
#include "ticks.grpc.pb.h"

namespace {

class LoginOnlyCenter final : public strategy_center::StrategyCenterService::Service {
 public:
  grpc::Status UserLogin(grpc::ServerContext*, const strategy_center::UserLoginReq* req,
                         strategy_center::UserLoginRsp* rsp) override {
    if (req->login_id() != "13800138000") {
      rsp->set_code(1001);
      rsp->set_message("用户不存在");
      return grpc::Status::OK;
    }
    rsp->set_user_id(7);
    rsp->set_user_name("演示用户");
    return grpc::Status::OK;
  }
};

class TicksEcho final : public ticks::Ticks::Service {
 public:
  grpc::Status GetTicks(grpc::ServerContext*, const ticks::TicksReq*, ticks::TicksRsp* rsp) override {
    rsp->set_symbol("rb2501");
    rsp->add_ticks();
    rsp->add_ticks();
    return grpc::Status::OK;
  }
};

// A server holding several services, reached through an in-process channel.
class InProcessServer {
 public:
  explicit InProcessServer(std::initializer_list<grpc::Service*> services) {
    grpc::ServerBuilder builder;
    for (auto* service : services) builder.RegisterService(service);
    server_ = builder.BuildAndStart();
  }
  ~InProcessServer() { server_->Shutdown(); }
  std::shared_ptr<grpc::Channel> Channel() { return server_->InProcessChannel(grpc::ChannelArguments()); }

 private:
  std::unique_ptr<grpc::Server> server_;
};

TEST(ServiceRoundTrip, LoginReplyAndRefusal) {
  LoginOnlyCenter center;
  InProcessServer server({&center});
  auto stub = strategy_center::StrategyCenterService::NewStub(server.Channel());

  struct Row {
    const char* login_id;
    int code;
    int user_id;
  };
  for (const Row& row : {Row{"13800138000", 0, 7}, Row{"nobody", 1001, 0}}) {
    SCOPED_TRACE(row.login_id);
    grpc::ClientContext ctx;
    strategy_center::UserLoginReq req;
    req.set_login_id(row.login_id);
    strategy_center::UserLoginRsp rsp;
    ASSERT_TRUE(stub->UserLogin(&ctx, req, &rsp).ok());
    EXPECT_EQ(rsp.code(), row.code);
    EXPECT_EQ(rsp.user_id(), row.user_id);
  }
}

TEST(ServiceRoundTrip, UnimplementedRpcsAnswerStatus12) {
  LoginOnlyCenter center;
  TicksEcho ticks_service;
  strategy::StrategyService::Service trading;  // nothing implemented
  datacenter::DataCenter::Service data;        // nothing implemented
  InProcessServer server({&center, &ticks_service, &trading, &data});
  auto channel = server.Channel();

  grpc::ClientContext c1;
  strategy_center::GetCodeRsp code_rsp;
  EXPECT_EQ(strategy_center::StrategyCenterService::NewStub(channel)
                ->GetCode(&c1, strategy_center::GetCodeReq(), &code_rsp)
                .error_code(),
            grpc::StatusCode::UNIMPLEMENTED);

  grpc::ClientContext c2;
  strategy::CreateOrderRsp order_rsp;
  EXPECT_EQ(static_cast<int>(strategy::StrategyService::NewStub(channel)
                                 ->CreateOrder(&c2, strategy::CreateOrderReq(), &order_rsp)
                                 .error_code()),
            12);

  grpc::ClientContext c3;
  datacenter::ProductRsp product_rsp;
  EXPECT_EQ(datacenter::DataCenter::NewStub(channel)
                ->GetProduct(&c3, datacenter::ProductReq(), &product_rsp)
                .error_code(),
            grpc::StatusCode::UNIMPLEMENTED);

  grpc::ClientContext c4;
  ticks::TicksRsp ticks_rsp;
  ASSERT_TRUE(ticks::Ticks::NewStub(channel)->GetTicks(&c4, ticks::TicksReq(), &ticks_rsp).ok());
  EXPECT_EQ(ticks_rsp.ticks_size(), 2);
}

TEST(ServiceRoundTrip, MockStubStandsInForTheService) {
  strategy_center::MockStrategyCenterServiceStub stub;
  EXPECT_CALL(stub, UserLogin(testing::_, testing::_, testing::_))
      .WillOnce(
          [](grpc::ClientContext*, const strategy_center::UserLoginReq&, strategy_center::UserLoginRsp* rsp) {
            rsp->set_user_id(9);
            return grpc::Status::OK;
          });
  grpc::ClientContext ctx;
  strategy_center::UserLoginRsp rsp;
  ASSERT_TRUE(stub.UserLogin(&ctx, strategy_center::UserLoginReq(), &rsp).ok());
  EXPECT_EQ(rsp.user_id(), 9);
}

}  // namespace
