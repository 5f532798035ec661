// sandbox-phone against the phone bridge, both on the sandbox's message centre.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "message_push.pb.h"
#include "quorvel/net/message_push_client.h"
#include "remote/bridge/mobile_agent_bridge.h"
#include "sandbox/testing/sandbox_program.h"
#include "zov/os/process.h"

namespace {

namespace fs = std::filesystem;
using quorvel::remote::IAgentRelay;
using quorvel::remote::IRemoteAgentHost;

// Holds received pushes until the test thread collects them, because the bridge is driven by the
// test and not by the connection. Chats and full records are kept in separate lists, each emptied
// by its own method; both are guarded by one mutex.
class Inbox : public quorvel::net::IPushPoster {
 public:
  bool Post(uint32_t, std::unique_ptr<quorvel::net::PushRecord> record) override {
    std::lock_guard lock(mutex_);
    if (auto* chat = std::get_if<message_push::AgentChatMsg>(record.get())) {
      // Messages sent by a PC are left out, so a bridge fed from Take() never gets a terminal's
      // own chat back. The copy is made here because the record is moved away just below.
      if (chat->sender() != message_push::AGENT_PEER_PC) chats_.push_back(*chat);
    }
    records_.push_back(std::move(*record));
    return true;
  }
  // The phone's messages.
  std::vector<message_push::AgentChatMsg> Take() {
    std::lock_guard lock(mutex_);
    // Returns the list and leaves an empty one under the same lock, so a message is handed out
    // once and none is lost in between.
    return std::exchange(chats_, {});
  }
  // Everything, in order.
  std::vector<quorvel::net::PushRecord> TakeRecords() {
    std::lock_guard lock(mutex_);
    return std::exchange(records_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<message_push::AgentChatMsg> chats_;
  std::vector<quorvel::net::PushRecord> records_;
};

// Lets the bridge publish and subscribe through a real client. It keeps a reference, so the client
// must outlive it.
class ClientRelay : public IAgentRelay {
 public:
  explicit ClientRelay(CMessagePushClient& client) : client_(client) {}
  void Subscribe(const std::string& channel) override { client_.Subscribe(channel, "mobile_agent"); }
  bool IsLoggedIn() const override { return client_.IsLoggedIn(); }
  std::string Token() const override { return client_.GetToken(); }
  bool PublishRelay(const std::string& channel, const message_push::PushMessage& m, int32_t ttl) override {
    return client_.PublishRelay(channel, m, ttl);
  }

 private:
  CMessagePushClient& client_;
};

// Plays the terminal's agent side with fixed answers and records the two things the tests check:
// texts that came from the phone and tool calls that were approved.
class Host : public IRemoteAgentHost {
 public:
  // The same id is passed to DecideToolGate later, so the question belongs to the agent that got
  // the phone's text.
  std::string EnsureRemoteAgent(const std::string&) override { return "a1"; }
  bool SendAgentMessageFromRemote(const std::string&, const std::string& text) override {
    texts.push_back(text);
    return true;
  }
  void InterruptAgent(const std::string&) override {}
  void CloseAgent(const std::string&) override {}
  bool IsAgentBusy(const std::string&) const override { return false; }
  bool HasAgentProcess(const std::string&) const override { return true; }
  std::string GetAgentWorkspaceDir(const std::string&) const override { return "/tmp"; }
  bool ApiConfigured() const override { return true; }
  std::string Model() const override { return "m"; }
  int32_t SettleStrategy(const std::string&, const quorvel::agent::PendingHostToolCall&) const override {
    return 7;
  }
  bool IsLiveTradingStrategy(int32_t) const override { return false; }
  bool ExecuteApprovedToolCall(const std::string&, const quorvel::agent::PendingHostToolCall& call,
                               int32_t) override {
    // Recording the call is also what ends the first test's main loop.
    executed.push_back(call.name);
    return true;
  }
  void RejectHostToolCall(const std::string&, const std::string&, const std::string&) override {}
  std::vector<std::string> texts, executed;
};

TEST(PhoneStandIn, TalksWithTheBridgeOverTheMessageCentre) {
  sandbox::testing::SandboxProgram sandbox;
  ASSERT_TRUE(sandbox.ready()) << sandbox.text();
  // The pid in the name keeps test processes running side by side out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("phone_bridge_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  auto inbox = std::make_shared<Inbox>();
  CMessagePushClient client;
  client.SetCredentials("13800138000", "quorvel123");
  client.SetPoster(inbox);
  ASSERT_TRUE(client.Connect(sandbox.Address("message_center"), 0));
  client.MarkConnecting();
  client.StartIoThread();
  // 200 rounds of 25 ms, so about five seconds at most.
  for (int i = 0; i < 200 && !client.IsLoggedIn(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(client.IsLoggedIn());

  ClientRelay relay(client);
  Host host;
  quorvel::remote::MobileAgentBridgeOptions options;
  options.config_path = (dir / "mobile_agent.yml").string();
  options.log_path = (dir / "mobile_agent.log").string();
  options.relay = &relay;
  { std::ofstream(options.config_path) << "capability: trade\nterminal_id: t1\nterminal_name: box\n"; }
  // The configuration file has been closed by the end of the block above, so the bridge finds it
  // complete.
  quorvel::remote::MobileAgentBridge bridge(options);
  ASSERT_TRUE(bridge.Start(&host, "13800138000"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the chat channel's subscription

  zov::os::SpawnOptions phone;
  phone.argv = {QUORVEL_PHONE_PROGRAM, "--login", "13800138000", "--server", sandbox.HostPort("catalog")};
  zov::os::RunOutput output;
  // Run blocks until the phone program ends, while the bridge has to be served in the meantime, so
  // the phone gets a thread of its own.
  std::thread runner([&] {
    // The script starts with the password and the message. The pause before "yes" leaves time for
    // the confirmation request to reach the phone. The last argument bounds the run.
    auto run = zov::os::Process::Run(phone, "quorvel123\n列出我的策略\n/wait 1500\nyes\n/wait 800\n", 20000);
    if (run) output = *run;
  });
  bool asked = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline && host.executed.empty()) {
    // Received chats are given to the bridge on this thread, the same one that calls Tick and
    // DecideToolGate.
    for (const auto& chat : inbox->Take()) bridge.OnAgentChatMessage(chat);
    // The gate is asked once, and only after the phone's text has reached the host, so the
    // confirmation has a message to reply to.
    if (!asked && !host.texts.empty()) {
      std::string reason;
      bridge.DecideToolGate("a1", {"c1", "cancel_strategy_order", {{"order_id", 3}, {"symbol", "sh600000"}}},
                            reason);
      asked = true;
    }
    bridge.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // `output` is written by the runner, so it may be read only after this join.
  runner.join();
  // The bridge stops before the client because it publishes through it.
  bridge.Stop();
  client.Stop();
  fs::remove_all(dir);

  ASSERT_EQ(host.texts.size(), 1u) << output.out << output.err;
  EXPECT_EQ(host.texts[0], "列出我的策略");
  EXPECT_NE(output.out.find("logged in"), std::string::npos) << output.out << output.err;
  EXPECT_NE(output.out.find("chat TOOL_EVENT reply_to=phone-1 finished=0 text=已收到，正在处理…"),
            std::string::npos)
      << output.out;
  EXPECT_NE(output.out.find("chat CONFIRM_REQ reply_to=phone-1 finished=0 tool=cancel_strategy_order"),
            std::string::npos)
      << output.out;
  EXPECT_NE(output.out.find("presence online=1 ready=1 capabilities=trade terminal=box"), std::string::npos)
      << output.out;
  ASSERT_EQ(host.executed.size(), 1u);
  EXPECT_EQ(host.executed[0], "cancel_strategy_order");
}

// One terminal of the user on its own message-centre connection.
struct Terminal {
  // `relay` binds to `client`, which is declared before it and is therefore already constructed.
  // The bridge is left empty here; the test creates it after login.
  Terminal(const sandbox::testing::SandboxProgram& sandbox, const fs::path& dir, const std::string& id)
      : inbox(std::make_shared<Inbox>()), relay(client) {
    client.SetCredentials("13800138000", "quorvel123");
    client.SetPoster(inbox);
    // Kept in a member because a fatal gtest assertion can't be used in a constructor; the test
    // checks it afterwards.
    connected = client.Connect(sandbox.Address("message_center"), 0);
    client.MarkConnecting();
    client.StartIoThread();
    options.config_path = (dir / (id + ".yml")).string();
    options.log_path = (dir / (id + ".log")).string();
    options.relay = &relay;
    std::ofstream(options.config_path)
        << "capability: trade\nterminal_id: " << id << "\nterminal_name: " << id << "\n";
  }
  // Runs while all members are still alive. The bridge is then destroyed before the relay and
  // client it points to.
  ~Terminal() { client.Stop(); }
  // Hands what the connection received to the bridge; true when a message answering `id` came.
  bool Pump(const std::string& id) {
    // Needs `bridge` to be set. The records are taken out in one go, so the inbox lock is not held
    // while the bridge handles them.
    for (const auto& record : inbox->TakeRecords()) {
      std::visit(
          [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, message_push::AgentChatMsg>) {
              // Stays true once set, so an answer seen in one round still counts in later rounds.
              if (value.reply_to() == id) answered = true;
              bridge->OnAgentChatMessage(value);
            } else if constexpr (std::is_same_v<T, message_push::AgentPresence>) {
              bridge->OnAgentPresence(value);
            }
          },
          record);
    }
    // Called even when nothing arrived, so that the bridge's timed work goes on.
    bridge->Tick();
    return answered;
  }

  std::shared_ptr<Inbox> inbox;
  CMessagePushClient client;
  ClientRelay relay;
  Host host;
  quorvel::remote::MobileAgentBridgeOptions options;
  std::unique_ptr<quorvel::remote::MobileAgentBridge> bridge;
  bool connected = false;
  bool answered = false;
};

// Two terminals of one user hear the phone's first message, which names
// neither: exactly one of them takes it.
TEST(PhoneStandIn, OneOfTwoTerminalsTakesTheFirstMessageNamingNone) {
  sandbox::testing::SandboxProgram sandbox;
  ASSERT_TRUE(sandbox.ready()) << sandbox.text();
  const fs::path dir = fs::temp_directory_path() / ("phone_two_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Terminal first(sandbox, dir, "t1");
  Terminal second(sandbox, dir, "t2");
  ASSERT_TRUE(first.connected && second.connected);
  const auto logged_in = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!(first.client.IsLoggedIn() && second.client.IsLoggedIn()) &&
         std::chrono::steady_clock::now() < logged_in)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(first.client.IsLoggedIn() && second.client.IsLoggedIn());
  for (Terminal* t : {&first, &second}) {
    t->bridge = std::make_unique<quorvel::remote::MobileAgentBridge>(t->options);
    ASSERT_TRUE(t->bridge->Start(&t->host, "13800138000"));
  }
  // Each knows the other from its presence before the phone speaks.
  const auto met = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Both directions are required. If one terminal did not know of the other, it could take the
  // message as though it were alone.
  while (!(first.bridge->KnowsTerminal("t2") && second.bridge->KnowsTerminal("t1")) &&
         std::chrono::steady_clock::now() < met) {
    first.Pump({});
    second.Pump({});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(first.bridge->KnowsTerminal("t2") && second.bridge->KnowsTerminal("t1"));

  zov::os::SpawnOptions phone;
  phone.argv = {QUORVEL_PHONE_PROGRAM, "--login", "13800138000", "--server", sandbox.HostPort("catalog")};
  zov::os::RunOutput output;
  // Set after `output` has been filled, and read by the loop below while the runner is still
  // active.
  std::atomic<bool> done{false};
  std::thread runner([&] {
    // The script waits for a TOOL_EVENT instead of a fixed time, so the phone stays until a
    // terminal has answered.
    auto run = zov::os::Process::Run(phone, "quorvel123\n看看\n/await TOOL_EVENT\n", 20000);
    if (run) output = *run;
    done = true;
  });
  // Both connections carry the answer to the phone; wait until each has handed it on.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < deadline &&
         first.host.texts.size() + second.host.texts.size() < 2) {
    const bool a = first.Pump("phone-1");
    const bool b = second.Pump("phone-1");
    // Both terminals must have handled the answer before the count is trusted; stopping at the
    // first text would miss a second terminal that took the message late.
    if (a && b && done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  runner.join();
  first.bridge->Stop();
  second.bridge->Stop();
  fs::remove_all(dir);

  // The sum shows that exactly one terminal took the message; the next check shows which, as "t1"
  // sorts before "t2".
  EXPECT_EQ(first.host.texts.size() + second.host.texts.size(), 1u) << output.out << output.err;
  EXPECT_EQ(first.host.texts.size(), 1u) << "the lower terminal id takes it";
  EXPECT_NE(output.out.find("chat TOOL_EVENT reply_to=phone-1 finished=0 text=已收到，正在处理…"),
            std::string::npos)
      << output.out;
}

}  // namespace
