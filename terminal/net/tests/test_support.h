#pragma once
// Small fixtures shared by the service-client tests: an in-process gRPC
// server on loopback port 0 and a log capture.

#include <grpcpp/grpcpp.h>
#include <grpcpp/support/client_interceptor.h>
#include <grpcpp/support/server_interceptor.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <zov/testing/log_capture.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "zov/thread_handoff.h"

namespace quorvel::net::testing {

// A call passes the test's data to the fake's handler thread and back
// through gRPC, whose locking the thread sanitizer cannot see: the client
// side names the call in its metadata and hands off before sending and takes
// over at the status; the server side takes over before the handler and
// hands off at the status.
inline constexpr const char* kHandOffKey = "x-test-handoff";

class HandOffClientInterceptor final : public grpc::experimental::Interceptor {
 public:
  void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
    using Hook = grpc::experimental::InterceptionHookPoints;
    if (methods->QueryInterceptionHookPoint(Hook::PRE_SEND_INITIAL_METADATA)) {
      methods->GetSendInitialMetadata()->insert(
          {kHandOffKey, std::to_string(reinterpret_cast<std::uintptr_t>(this))});
      zov::HandOff(this);
    }
    if (methods->QueryInterceptionHookPoint(Hook::POST_RECV_STATUS)) zov::TakeOver(this);
    methods->Proceed();
  }
};

class HandOffServerInterceptor final : public grpc::experimental::Interceptor {
 public:
  void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override {
    using Hook = grpc::experimental::InterceptionHookPoints;
    if (methods->QueryInterceptionHookPoint(Hook::POST_RECV_INITIAL_METADATA)) {
      const auto* metadata = methods->GetRecvInitialMetadata();
      if (auto it = metadata->find(kHandOffKey); it != metadata->end()) {
        key_ = reinterpret_cast<const void*>(std::stoull(std::string(it->second.data(), it->second.size())));
        zov::TakeOver(key_);
      }
    }
    if (methods->QueryInterceptionHookPoint(Hook::PRE_SEND_STATUS) && key_ != nullptr) zov::HandOff(key_);
    methods->Proceed();
  }

 private:
  const void* key_ = nullptr;
};

struct HandOffClientInterceptors final : grpc::experimental::ClientInterceptorFactoryInterface {
  grpc::experimental::Interceptor* CreateClientInterceptor(grpc::experimental::ClientRpcInfo*) override {
    return new HandOffClientInterceptor();
  }
};

struct HandOffServerInterceptors final : grpc::experimental::ServerInterceptorFactoryInterface {
  grpc::experimental::Interceptor* CreateServerInterceptor(grpc::experimental::ServerRpcInfo*) override {
    return new HandOffServerInterceptor();
  }
};

class InProcessServer {
 public:
  explicit InProcessServer(grpc::Service* service) {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(service);
#if defined(__SANITIZE_THREAD__)
    // Once per process, before the clients of the test make their channels.
    static const bool client_side = [] {
      static HandOffClientInterceptors factory;
      grpc::experimental::RegisterGlobalClientInterceptorFactory(&factory);
      return true;
    }();
    (void)client_side;
    std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>> server_side;
    server_side.push_back(std::make_unique<HandOffServerInterceptors>());
    builder.experimental().SetInterceptorCreators(std::move(server_side));
#endif
    server_ = builder.BuildAndStart();
  }
  ~InProcessServer() {
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(200));
  }
  std::string address() const {
    return "127.0.0.1:" + std::to_string(port_);
  }

 private:
  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
};

using zov::testing::LogCapture;

}  // namespace quorvel::net::testing
