// Phone messages into the phone bridge (no network, no agent): texts,
// controls, images inline or by media id, confirmation answers, interleaved
// with tool calls the gate holds, so that a run carries a pending
// confirmation from frame to frame. Frames that do not parse are skipped, as
// the message centre's client would.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "frame_split.h"
#include "fuzz_support.h"
#include "message_push.pb.h"
#include "remote/bridge/mobile_agent_bridge.h"
#include "remote/bridge/remote_agent_host.h"
#include "zov/clock.h"

namespace {

namespace fs = std::filesystem;

class Relay final : public quorvel::remote::IAgentRelay {
 public:
  void Subscribe(const std::string&) override {}
  bool IsLoggedIn() const override { return true; }
  std::string Token() const override { return "session-token"; }
  // ByteSizeLong walks the set fields of the message, so what the bridge built is really read; an
  // empty message counts as a failed publish.
  bool PublishRelay(const std::string&, const message_push::PushMessage& m, int32_t) override {
    return m.ByteSizeLong() > 0;
  }
};

class Host final : public quorvel::remote::IRemoteAgentHost {
 public:
  std::string EnsureRemoteAgent(const std::string&) override { return "a1"; }
  // The answer depends on the text alone, so a crash replays the same way: "ok" (2 bytes) is
  // taken, "yes" (3 bytes) is refused.
  bool SendAgentMessageFromRemote(const std::string&, const std::string& text) override {
    return text.size() % 2 == 0;  // sometimes busy: the bridge queues
  }
  void InterruptAgent(const std::string&) override {}
  void CloseAgent(const std::string&) override {}
  bool IsAgentBusy(const std::string&) const override { return false; }
  bool HasAgentProcess(const std::string&) const override { return true; }
  std::string GetAgentWorkspaceDir(const std::string&) const override { return workspace; }
  bool ApiConfigured() const override { return true; }
  std::string Model() const override { return "m"; }
  int32_t SettleStrategy(const std::string&, const quorvel::agent::PendingHostToolCall&) const override {
    return 7;
  }
  // Every strategy counts as live, including the 7 that SettleStrategy hands out.
  bool IsLiveTradingStrategy(int32_t) const override { return true; }
  bool ExecuteApprovedToolCall(const std::string&, const quorvel::agent::PendingHostToolCall&,
                               int32_t) override {
    return true;
  }
  void RejectHostToolCall(const std::string&, const std::string&, const std::string&) override {}
  std::string workspace;
};

// Set once at start-up and read by each run. It is built before the exit handler is registered, so
// it is still alive when that handler deletes the folder.
fs::path g_root;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quorvel::fuzz::QuietProcess();
  quorvel::fuzz::QuietProtobuf();
  // The process id keeps fuzzers running side by side out of each other's folders.
  g_root = fs::temp_directory_path() / ("fuzz_phone_bridge_" + std::to_string(::getpid()));
  fs::create_directories(g_root / "agent");
  // The unnamed stream closes at the end of this statement, so the settings are on disk before any
  // bridge opens them.
  std::ofstream(g_root / "mobile_agent.yml") << "capability: trade\nconfirm_timeout_sec: 15\n";
  // The run's folder goes with the process.
  std::atexit([] {
    std::error_code ec;
    // The error_code form reports failure without throwing a filesystem error; an exception
    // leaving an exit handler would end the process through std::terminate.
    fs::remove_all(g_root, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return -1;
  zov::ManualClock clock;
  // The clock, relay and host are declared before the bridge, which is given their addresses;
  // locals are destroyed in reverse order, so they outlive it.
  Relay relay;
  Host host;
  host.workspace = (g_root / "agent").string();
  quorvel::remote::MobileAgentBridgeOptions options;
  options.config_path = (g_root / "mobile_agent.yml").string();
  options.log_path = (g_root / "mobile_agent.log").string();
  options.clock = &clock;
  options.relay = &relay;
  options.host_name = [] { return std::string("fuzz"); };
  options.api_gateway = [] { return std::string(); };  // media by id fails without a request
  quorvel::remote::MobileAgentBridge bridge(options);
  if (!bridge.Start(&host, "u1")) return 0;
  int index = 0;
  for (const std::string& frame : quorvel::fuzz::SplitFrames(quorvel::fuzz::AsText(data, size), 16)) {
    message_push::AgentChatMsg message;
    if (message.ParseFromString(frame)) bridge.OnAgentChatMessage(message);
    // Counts every frame, parsed or not. Frames 3 and 6 raise calls "c3" and "c6", so call ids do
    // not repeat within a run.
    if (++index % 3 == 0) {
      std::string reason;
      bridge.DecideToolGate("a1", {"c" + std::to_string(index), "place_strategy_order", {{"qty", 1}}},
                            reason);
    }
    // Taking the step as milliseconds, three of them make the configured 15 seconds: a call raised
    // at frame 3 reaches that age by the Tick after frame 5, just before frame 6 raises the next
    // one.
    clock.Advance(5000);
    bridge.Tick();
  }
  bridge.Stop();
  std::error_code ec;
  // Clears what a run may leave behind, after Stop, so the next input starts from the same folder.
  // The settings file stays because it is written only once per process.
  fs::remove_all(g_root / "agent" / "inbox", ec);
  fs::remove(g_root / "mobile_agent.log", ec);
  return 0;
}
