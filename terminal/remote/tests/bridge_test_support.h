#pragma once
// A bridge on temporary files, a manual clock and the recording fakes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bridge_fakes.h"
#include "remote/bridge/mobile_agent_bridge.h"
#include "zov/clock.h"

namespace quorvel::remote::testing {

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("remote_bridge_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    host_.workspace = (dir_ / "agent").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string ConfigPath() const { return (dir_ / "config" / "mobile_agent.yml").string(); }
  std::string LogPath() const { return (dir_ / "logs" / "mobile_agent.log").string(); }

  void WriteConfig(const std::string& text) {
    std::filesystem::create_directories(dir_ / "config");
    std::ofstream(ConfigPath()) << text;
  }

  std::unique_ptr<MobileAgentBridge> MakeBridge(IAgentRelay* relay = nullptr) {
    MobileAgentBridgeOptions options;
    options.config_path = ConfigPath();
    options.log_path = LogPath();
    options.log_limit_bytes = log_limit_bytes_;
    options.clock = &clock_;
    options.relay = relay ? relay : &relay_;
    options.host_name = [] { return std::string("test-host"); };
    options.api_gateway = [this] { return gateway_; };
    return std::make_unique<MobileAgentBridge>(options);
  }

  std::unique_ptr<MobileAgentBridge> StartBridge(const std::string& capability = "develop") {
    WriteConfig("capability: " + capability + "\nterminal_id: term-1\nterminal_name: box\n");
    auto bridge = MakeBridge();
    EXPECT_TRUE(bridge->Start(&host_, "u1"));
    return bridge;
  }

  static message_push::AgentChatMsg Phone(int kind, const std::string& text, const std::string& id = "m1") {
    message_push::AgentChatMsg m;
    m.set_message_id(id);
    m.set_kind(static_cast<message_push::AgentChatKind>(kind));
    m.set_text(text);
    m.set_sender(message_push::AGENT_PEER_MOBILE);
    return m;
  }

  uint64_t log_limit_bytes_ = 2 * 1024 * 1024;

  std::string ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::filesystem::path dir_;
  zov::ManualClock clock_;
  RecordingRelay relay_;
  FakeHost host_;
  std::string gateway_;
};

}  // namespace quorvel::remote::testing
