#pragma once
// The entry server's service catalogue: HTTP/1.1 on loopback answering
// GET "/api/v1/service-catalog" with {"endpoints": {...}} built at request
// time from the running services, and phone media a test put there at
// "/api/v1/agent/media/{id}". Other paths get 404; other methods 405.
// Tests can make it answer late or answer something else (a 500, an empty
// body, malformed JSON) to exercise the clients' fixed-port fallback.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sandbox/core/sandbox_service.h"
#include "sandbox/core/tls_identity.h"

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
    return (ServingTls() ? "https://" : "http://") + host + ":" + std::to_string(Port());
  }

  // The body the catalogue answers with (for tests and logs).
  std::string CatalogJson() const;

  // Replaces the catalogue's answer until cleared: HTTP status and body.
  void OverrideReply(int status, std::string body);
  // Waits this long before answering each request (0 = at once).
  void SetDelayMs(int delay_ms);
  void ClearFaults();
  // Catalogue requests answered or being answered so far.
  int RequestCount() const;

  // A phone upload served at GET "/api/v1/agent/media/{id}" to the request
  // whose "X-User-Id" and "X-Auth-Token" match; anything else gets 404.
  struct AgentMedia {
    std::string user_id;
    std::string token;
    std::string bytes;
    std::string mime = "image/png";
  };
  void PutAgentMedia(const std::string& media_id, AgentMedia media);
  std::optional<AgentMedia> FindAgentMedia(const std::string& media_id) const;

 private:
  struct Impl;
  struct Behaviour {
    int status = 0;  // 0 = the real catalogue
    std::string body;
    int delay_ms = 0;
  };
  Behaviour CurrentBehaviour() const;

  EndpointSource endpoints_;
  std::unique_ptr<Impl> impl_;
  mutable std::mutex mu_;
  Behaviour behaviour_;
  std::atomic<int> requests_{0};
  std::map<std::string, AgentMedia> media_;  // guarded by mu_
};

}  // namespace sandbox
