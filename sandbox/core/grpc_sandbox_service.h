#pragma once
// Base of the sandbox's gRPC services: one router on one port, with the
// router's fault and record hooks open to tests.

#include <string>

#include "sandbox/core/rpc_router.h"
#include "sandbox/core/sandbox_service.h"

namespace sandbox {

class GrpcSandboxService : public SandboxService {
 public:
  GrpcSandboxService(std::string name, std::string catalog_key, std::string service_path)
      : name_(std::move(name)), catalog_key_(std::move(catalog_key)), router_(std::move(service_path)) {}

  std::string Name() const override { return name_; }
  std::string CatalogKey() const override { return catalog_key_; }
  zov::Result<int> Start(const std::string& host, int port) override { return router_.Start(host, port); }
  void Stop() override { router_.Stop(); }
  int Port() const override { return router_.port(); }

  RpcRouter& router() { return router_; }

 private:
  std::string name_;
  std::string catalog_key_;

 protected:
  RpcRouter router_;
};

}  // namespace sandbox
