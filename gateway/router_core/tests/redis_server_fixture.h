#pragma once
// A redis-server of the test's own on 127.0.0.1 and a free port, with no
// persistence; stopped with the fixture.

#include <optional>
#include <string>

#include "zov/os/process.h"

namespace quorvel::gateway::testing {

class RedisServerFixture {
 public:
  RedisServerFixture();
  ~RedisServerFixture();
  // False when the server did not come up within 5 s.
  bool ready() const { return ready_; }
  int port() const { return port_; }

 private:
  int port_ = 0;
  bool ready_ = false;
  std::string dir_;
  std::optional<zov::os::Process> server_;
};

}  // namespace quorvel::gateway::testing
