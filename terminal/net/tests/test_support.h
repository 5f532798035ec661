#pragma once
// Small fixtures shared by the service-client tests: an in-process gRPC
// server on loopback port 0 and a log capture.

#include <grpcpp/grpcpp.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <zov/testing/log_capture.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>

namespace quorvel::net::testing {

class InProcessServer {
 public:
  explicit InProcessServer(grpc::Service* service) {
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    builder.RegisterService(service);
    server_ = builder.BuildAndStart();
  }
  ~InProcessServer() { server_->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(200)); }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  std::unique_ptr<grpc::Server> server_;
};

using zov::testing::LogCapture;

}  // namespace quorvel::net::testing
