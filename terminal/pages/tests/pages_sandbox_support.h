#pragma once
// The pages' headless window beside an in-process sandbox whose strategy
// centre the terminal's client is logged in to as the demo user; the demo
// user starts without strategies and each test adds its own.

#include <memory>
#include <string>

#include "net/session_token.h"
#include "net/strategy_center_client.h"
#include "pages_test_support.h"
#include "sandbox/sandbox.h"

namespace quorvel::pages::testing {

class SandboxPagesTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    sandbox::SandboxOptions options = sandbox::SandboxOptions::ForTests();
    options.demo_accounts = false;
    world_ = std::make_unique<sandbox::Sandbox>(options);
    AddServices(*world_);
    ASSERT_TRUE(world_->Start().ok());
    auto user = world_->state().FindUserByLogin("13800138000");
    ASSERT_TRUE(user.has_value());
    user_id_ = user->user_id;
    // Signed in as the demo user, as the terminal is after its login.
    quorvel::net::SetSessionToken(world_->state().OpenSession(user_id_));
    client_ = CStrategyCenterClient::Instance();
    client_->Connect(world_->Address("strategy_center"));
  }
  void TearDown() override {
    PagesTest::TearDown();
    client_->InstallLink(nullptr);
    quorvel::net::ClearSessionToken();
    world_->Stop();
  }
  // Services a test adds before the sandbox starts.
  virtual void AddServices(sandbox::Sandbox& /*world*/) {}
  // A strategy of the demo user in the sandbox.
  int32_t AddStrategy(int run_type, const std::string& name, int investor_id = 0,
                      const std::string& code = {}) {
    sandbox::StrategyRecord record;
    record.user_id = user_id_;
    record.run_type = run_type;
    record.name = name;
    record.investor_id = investor_id;
    record.python_code = code;
    return world_->state().CreateStrategy(record).strategy_id;
  }
  // Logs in and loads the strategies into the user context.
  void LogIn() {
    std::string error;
    ASSERT_TRUE(client_->UserLogin("13800138000", "quorvel123", error)) << error;
    ASSERT_TRUE(client_->QueryStrategyList(user_id_));
  }

  std::unique_ptr<sandbox::Sandbox> world_;
  std::shared_ptr<CStrategyCenterClient> client_;
  int user_id_ = 0;
};

}  // namespace quorvel::pages::testing
