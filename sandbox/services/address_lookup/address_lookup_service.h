#pragma once
// The address-lookup service of the login dialog's server list: HTTP GET
// "/query_ip?name=NAME" answers the address of a named server as the first
// line of the body. "master" and "hk_office1" answer this sandbox's own
// loopback address; any other name gets an empty body.

#include <map>
#include <mutex>
#include <string>

#include "sandbox/core/sandbox_service.h"
#include "sandbox/core/tls_identity.h"
#include "sandbox/services/websocket_server/websocket_server.h"

namespace sandbox {

class AddressLookupService final : public SandboxService {
 public:
  AddressLookupService();
  ~AddressLookupService() override;
  std::string Name() const override { return "address_lookup"; }
  std::string CatalogKey() const override { return ""; }
  zov::Result<int> Start(const std::string& host, int port) override;
  void Stop() override { server_.Stop(); }
  int Port() const override { return server_.port(); }
  std::string Address(const std::string& host) const override {
    return (ServingTls() ? "https://" : "http://") + host + ":" + std::to_string(Port()) + "/query_ip";
  }
  // Tests: the answer for a name ("" removes it).
  void SetAnswer(const std::string& name, const std::string& body);

 private:
  HttpReply Answer(const std::string& method, const std::string& target) const;

  mutable std::mutex mu_;
  std::map<std::string, std::string> answers_;
  WebSocketServer server_;
};

// Fixed port of the lookup service.
inline constexpr int kAddressLookupPort = 9580;

}  // namespace sandbox
