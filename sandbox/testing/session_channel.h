#pragma once
// A channel whose every call carries a login's session token, as the
// terminal's calls do, for tests that act as a user at the data and trading
// centres.

#include <grpcpp/grpcpp.h>
#include <grpcpp/support/client_interceptor.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sandbox::testing {

class SessionTokenInterceptor : public grpc::experimental::Interceptor {
 public:
  explicit SessionTokenInterceptor(std::string token) : token_(std::move(token)) {}
  void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
    if (methods->QueryInterceptionHookPoint(
            grpc::experimental::InterceptionHookPoints::PRE_SEND_INITIAL_METADATA))
      methods->GetSendInitialMetadata()->insert({"x-session-token", token_});
    methods->Proceed();
  }

 private:
  std::string token_;
};

class SessionTokenInterceptorFactory : public grpc::experimental::ClientInterceptorFactoryInterface {
 public:
  explicit SessionTokenInterceptorFactory(std::string token) : token_(std::move(token)) {}
  grpc::experimental::Interceptor* CreateClientInterceptor(grpc::experimental::ClientRpcInfo*) override {
    return new SessionTokenInterceptor(token_);
  }

 private:
  std::string token_;
};

// `args` as for grpc::CreateCustomChannel (a test that needs a connection of
// its own sets "grpc.use_local_subchannel_pool").
inline std::shared_ptr<grpc::Channel> SessionChannel(const std::string& address, const std::string& token,
                                                     const grpc::ChannelArguments& args = {}) {
  std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> factories;
  factories.push_back(std::make_unique<SessionTokenInterceptorFactory>(token));
  return grpc::experimental::CreateCustomChannelWithInterceptors(address, grpc::InsecureChannelCredentials(),
                                                                 args, std::move(factories));
}

}  // namespace sandbox::testing
