#pragma once
// A redis-server of the test's own on 127.0.0.1 and a free port, with no
// persistence; stopped with the fixture (the sandbox's RedisServerChild).

#include <memory>

namespace sandbox::qmt {
class RedisServerChild;
}

namespace quorvel::gateway::testing {

class RedisServerFixture {
 public:
  RedisServerFixture();
  ~RedisServerFixture();
  // False when the server did not come up within 5 s.
  bool ready() const { return ready_; }
  int port() const { return port_; }

 private:
  std::unique_ptr<sandbox::qmt::RedisServerChild> server_;
  int port_ = 0;
  bool ready_ = false;
};

}  // namespace quorvel::gateway::testing
