#pragma once
// The entry server's service catalogue: HTTP/1.1 on loopback answering
// GET "/api/v1/service-catalog" with {"endpoints": {...}} built at request
// time from the running services. Other paths get 404; other methods 405.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "sandbox/core/sandbox_service.h"

namespace sandbox {

class CatalogServer final : public SandboxService {
 public:
  using EndpointSource = std::function<std::map<std::string, std::string>()>;
  explicit CatalogServer(EndpointSource endpoints);
  ~CatalogServer() override;

  std::string Name() const override { return "catalog"; }
  std::string CatalogKey() const override { return "api_gateway"; }
  zov::Result<int> Start(const std::string& host, int port) override;
  void Stop() override;
  int Port() const override;
  std::string Address(const std::string& host) const override {
    return "http://" + host + ":" + std::to_string(Port());
  }

  // The body the catalogue answers with (for tests and logs).
  std::string CatalogJson() const;

 private:
  struct Impl;
  EndpointSource endpoints_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sandbox
