#pragma once
// A throwaway MariaDB server for tests and the local run: a fresh data folder
// made by mariadb-install-db, mariadbd on 127.0.0.1 and a free port, one
// database and one user with a password. Everything goes when it stops.

#include <optional>
#include <string>

#include "zov/os/process.h"
#include "zov/result.h"

namespace sandbox::ib {

struct MariaDbOptions {
  std::string host = "127.0.0.1";  // a loopback address
  int port = 0;                    // 0: a free port on `host`
  std::string database = "ib_gateway";
  std::string user = "ibgw";
  std::string password = "ibgw-secret";
};

class MariaDbServer {
 public:
  MariaDbServer() = default;
  ~MariaDbServer();
  MariaDbServer(const MariaDbServer&) = delete;
  MariaDbServer& operator=(const MariaDbServer&) = delete;

  // Fails when the tools are missing or the server did not answer within 60 s.
  zov::Status Start(const MariaDbOptions& options = {});
  void Stop();

  int port() const { return port_; }
  const MariaDbOptions& options() const { return options_; }
  // Runs SQL as the server's root over its private socket; the output (tab separated, no headers).
  zov::Result<std::string> Query(const std::string& sql) const;

 private:
  bool Serve();  // mariadbd on port_, true once it answers

  int port_ = 0;
  MariaDbOptions options_;
  std::string dir_;
  std::optional<zov::os::Process> server_;
};

// A free TCP port on a loopback address (bound and released).
int FreeLoopbackTcpPort(const std::string& host = "127.0.0.1");

}  // namespace sandbox::ib
