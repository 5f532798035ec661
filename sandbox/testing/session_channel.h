#pragma once
// A channel whose every call carries a login's session token, as the
// terminal's calls do, for tests that act as a user at the data and trading
// centres.

#include <grpcpp/grpcpp.h>
#include <grpcpp/support/client_interceptor.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sandbox::testing {

// The token a channel's calls carry; set after a login made on it, as the
// terminal keeps the token its login returned. Empty: the calls carry none.
class SessionTokenHolder {
 public:
  void Set(std::string token) {
    std::lock_guard lock(mu_);
    token_ = std::move(token);
  }
  std::string Get() const {
    std::lock_guard lock(mu_);
    return token_;
  }

 private:
  mutable std::mutex mu_;
  std::string token_;
};

// Puts the holder's value on every call as the metadata `name`.
class SessionTokenInterceptor : public grpc::experimental::Interceptor {
 public:
  SessionTokenInterceptor(std::string name, std::shared_ptr<const SessionTokenHolder> holder)
      : name_(std::move(name)), holder_(std::move(holder)) {}
  void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
    if (methods->QueryInterceptionHookPoint(
            grpc::experimental::InterceptionHookPoints::PRE_SEND_INITIAL_METADATA)) {
      if (std::string token = holder_->Get(); !token.empty())
        methods->GetSendInitialMetadata()->insert({name_, std::move(token)});
    }
    methods->Proceed();
  }

 private:
  std::string name_;
  std::shared_ptr<const SessionTokenHolder> holder_;
};

class SessionTokenInterceptorFactory : public grpc::experimental::ClientInterceptorFactoryInterface {
 public:
  SessionTokenInterceptorFactory(std::string name, std::shared_ptr<const SessionTokenHolder> holder)
      : name_(std::move(name)), holder_(std::move(holder)) {}
  grpc::experimental::Interceptor* CreateClientInterceptor(grpc::experimental::ClientRpcInfo*) override {
    return new SessionTokenInterceptor(name_, holder_);
  }

 private:
  std::string name_;
  std::shared_ptr<const SessionTokenHolder> holder_;
};

// A channel whose calls carry the holder's value as the metadata `name`.
inline std::shared_ptr<grpc::Channel> MetadataChannel(const std::string& address, const std::string& name,
                                                      std::shared_ptr<const SessionTokenHolder> holder,
                                                      const grpc::ChannelArguments& args = {}) {
  std::vector<std::unique_ptr<grpc::experimental::ClientInterceptorFactoryInterface>> factories;
  factories.push_back(std::make_unique<SessionTokenInterceptorFactory>(name, std::move(holder)));
  return grpc::experimental::CreateCustomChannelWithInterceptors(address, grpc::InsecureChannelCredentials(),
                                                                 args, std::move(factories));
}

// `args` as for grpc::CreateCustomChannel.
inline std::shared_ptr<grpc::Channel> SessionChannel(const std::string& address,
                                                     std::shared_ptr<const SessionTokenHolder> holder,
                                                     const grpc::ChannelArguments& args = {}) {
  return MetadataChannel(address, "x-session-token", std::move(holder), args);
}

// A gateway's or runner's channel of its own: every call carries the object's api key.
inline std::shared_ptr<grpc::Channel> ApiKeyChannel(const std::string& address, const std::string& api_key) {
  auto holder = std::make_shared<SessionTokenHolder>();
  holder->Set(api_key);
  grpc::ChannelArguments args;
  args.SetInt("grpc.use_local_subchannel_pool", 1);
  return MetadataChannel(address, "x-api-key", std::shared_ptr<const SessionTokenHolder>(std::move(holder)),
                         args);
}

// `args` as for grpc::CreateCustomChannel (a test that needs a connection of
// its own sets "grpc.use_local_subchannel_pool").
inline std::shared_ptr<grpc::Channel> SessionChannel(const std::string& address, const std::string& token,
                                                     const grpc::ChannelArguments& args = {}) {
  auto holder = std::make_shared<SessionTokenHolder>();
  holder->Set(token);
  return SessionChannel(address, std::shared_ptr<const SessionTokenHolder>(std::move(holder)), args);
}

}  // namespace sandbox::testing
