#pragma once
// The update feed: HTTP GET "/download/quorvel/appcast.xml" answers an
// appcast whose one item carries the settable version, both as the
// enclosure's `sparkle:version` attribute (first, which is what the
// terminal's own check reads) and as a `sparkle:version` element.

#include <mutex>
#include <string>

#include "sandbox/core/sandbox_service.h"
#include "sandbox/core/tls_identity.h"
#include "sandbox/services/websocket_server/websocket_server.h"

namespace sandbox {

struct UpdateFeedOptions {
  std::string version = "0.59.0";  // the terminal's own: no update offered
  std::string path = "/download/quorvel/appcast.xml";
};

class UpdateFeedService final : public SandboxService {
 public:
  explicit UpdateFeedService(UpdateFeedOptions options = {});
  ~UpdateFeedService() override;

  std::string Name() const override { return "update_feed"; }
  std::string CatalogKey() const override { return ""; }
  zov::Result<int> Start(const std::string& host, int port) override;
  void Stop() override { server_.Stop(); }
  int Port() const override { return server_.port(); }
  std::string Address(const std::string& host) const override {
    return (ServingTls() ? "https://" : "http://") + host + ":" + std::to_string(Port()) + AppcastPath();
  }

  void SetVersion(const std::string& version);
  std::string Version() const;
  std::string AppcastPath() const { return options_.path; }
  // The appcast body for the current version; `base` is "http://host:port".
  std::string Appcast(const std::string& base) const;

 private:
  HttpReply Answer(const std::string& method, const std::string& target) const;

  UpdateFeedOptions options_;
  std::string host_ = "127.0.0.1";
  mutable std::mutex mu_;
  WebSocketServer server_;
};

}  // namespace sandbox
