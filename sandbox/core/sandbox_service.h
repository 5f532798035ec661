#pragma once
// What the sandbox program and the test fixtures know of one service: a
// name, the key under which the catalogue lists it, and start/stop on a port.
// Every service of the outside world (gRPC, websocket, HTTP) implements this.

#include <string>

#include "zov/result.h"

namespace sandbox {

class SandboxService {
 public:
  virtual ~SandboxService() = default;
  // Short name for logs and the command line ("strategy_center").
  virtual std::string Name() const = 0;
  // Key in the catalogue's "endpoints" object; empty when not listed.
  virtual std::string CatalogKey() const = 0;
  // Listens on host:port (0 = a free port) and returns the bound port.
  virtual zov::Result<int> Start(const std::string& host, int port) = 0;
  virtual void Stop() = 0;
  virtual int Port() const = 0;
  // The address as the catalogue gives it: "host:port" for gRPC, a URL for
  // websockets and HTTP.
  virtual std::string Address(const std::string& host) const { return host + ":" + std::to_string(Port()); }
};

}  // namespace sandbox
