/*
 * Starts the child server on construction and records whether it came up and on which port.
 */
#include "redis_server_fixture.h"

#include "sandbox/qmt/qmt_stand_in.h"

namespace quorvel::gateway::testing {

RedisServerFixture::RedisServerFixture() : server_(std::make_unique<sandbox::qmt::RedisServerChild>()) {
  ready_ = server_->Start(0).ok();
  port_ = server_->port();
}

// Defined here because unique_ptr needs the complete RedisServerChild to delete it.
RedisServerFixture::~RedisServerFixture() = default;

}  // namespace quorvel::gateway::testing
