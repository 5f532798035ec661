#include "redis_server_fixture.h"

#include <arpa/inet.h>
#include <hiredis/hiredis.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace quorvel::gateway::testing {
namespace {

int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace

RedisServerFixture::RedisServerFixture() {
  char pattern[] = "/tmp/quorvel-redis-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return;
  dir_ = pattern;
  port_ = FreeLoopbackPort();
  zov::os::SpawnOptions options;
  options.argv = {"redis-server", "--bind", "127.0.0.1", "--port", std::to_string(port_), "--save", "",
                  "--appendonly", "no", "--dir", dir_};
  options.stdout_mode = zov::os::StdioMode::kNull;
  options.stderr_mode = zov::os::StdioMode::kNull;
  auto spawned = zov::os::Process::Spawn(options);
  if (!spawned.ok()) return;
  server_.emplace(std::move(*spawned));
  const timeval timeout{0, 200'000};
  for (int attempt = 0; attempt < 100 && !ready_; ++attempt) {
    redisContext* context = redisConnectWithTimeout("127.0.0.1", port_, timeout);
    if (context != nullptr && context->err == 0) {
      auto* reply = static_cast<redisReply*>(redisCommand(context, "PING"));
      ready_ = reply != nullptr && reply->type == REDIS_REPLY_STATUS;
      if (reply) freeReplyObject(reply);
    }
    if (context) redisFree(context);
    if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

RedisServerFixture::~RedisServerFixture() {
  if (server_) server_->Stop(2000);
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

}  // namespace quorvel::gateway::testing
