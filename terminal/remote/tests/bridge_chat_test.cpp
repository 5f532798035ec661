#include <filesystem>
#include <fstream>

#include "bridge_test_support.h"
#include "quorvel/net/push_record_builder.h"

namespace quorvel::remote::testing {
namespace {

using nlohmann::json;

TEST_F(BridgeTest, PhoneTextIsAcknowledgedAndHandedToTheAgent) {
  auto bridge = StartBridge();
  relay_.published.clear();
  bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "列出我的策略", "p-1"));
  const auto chats = relay_.Chats();
  ASSERT_EQ(chats.size(), 1u);
  EXPECT_EQ(chats[0].kind(), message_push::AGENT_CHAT_TOOL_EVENT);
  EXPECT_EQ(chats[0].text(), "已收到，正在处理…");
  EXPECT_EQ(chats[0].reply_to(), "p-1");
  EXPECT_EQ(chats[0].sender(), message_push::AGENT_PEER_PC);
  EXPECT_EQ(chats[0].terminal_id(), "term-1");
  EXPECT_FALSE(chats[0].finished());
  ASSERT_EQ(host_.sent.size(), 1u);
  EXPECT_EQ(host_.sent[0], "a1:列出我的策略");
  EXPECT_EQ(host_.ensured_names[0], "手机助手");
  EXPECT_NE(ReadFile(LogPath()).find(" u1 text 列出我的策略\n"), std::string::npos);

  bridge->ForwardAgentEvent({{"type", "turn_complete"}, {"agent_id", "a1"}, {"text", ""}});
  const auto finals = relay_.ChatsOfKind(message_push::AGENT_CHAT_AGENT_FINAL);
  ASSERT_EQ(finals.size(), 1u);  // an empty final still goes out
  EXPECT_EQ(finals[0].reply_to(), "p-1");
  EXPECT_TRUE(finals[0].finished());
}

TEST_F(BridgeTest, ForeignTerminalChangesNothing) {
  auto bridge = StartBridge();
  relay_.published.clear();
  auto m = Phone(message_push::AGENT_CHAT_TEXT, "hi");
  m.set_terminal_id("other");
  bridge->OnAgentChatMessage(m);
  EXPECT_TRUE(relay_.published.empty());
  EXPECT_TRUE(host_.sent.empty());
  EXPECT_EQ(bridge->LastPhoneMessageTime(), "");
  // Naming none, it is for the terminal the phone last named: not this one.
  m.set_terminal_id("");
  bridge->OnAgentChatMessage(m);
  EXPECT_TRUE(host_.sent.empty());
  m.set_terminal_id("term-1");
  bridge->OnAgentChatMessage(m);
  EXPECT_EQ(host_.sent.size(), 1u);
  EXPECT_NE(bridge->LastPhoneMessageTime(), "");
  m.set_terminal_id("");
  m.set_message_id("m2");
  bridge->OnAgentChatMessage(m);
  EXPECT_EQ(host_.sent.size(), 2u);
}

// Two terminals of one user hear one phone: a message naming neither is
// acted on by the one the phone last named, never by both.
TEST_F(BridgeTest, OnlyOneOfTwoTerminalsActsOnAMessageNamingNone) {
  auto first = StartBridge();
  WriteConfig("capability: develop\nterminal_id: term-2\nterminal_name: laptop\n");
  auto second = MakeBridge();
  ASSERT_TRUE(second->Start(&host_, "u1"));
  auto named = Phone(message_push::AGENT_CHAT_TEXT, "hi", "p1");
  named.set_terminal_id("term-2");
  first->OnAgentChatMessage(named);
  second->OnAgentChatMessage(named);
  ASSERT_EQ(host_.sent.size(), 1u);
  const auto unnamed = Phone(message_push::AGENT_CHAT_TEXT, "again", "p2");
  first->OnAgentChatMessage(unnamed);
  second->OnAgentChatMessage(unnamed);
  EXPECT_EQ(host_.sent.size(), 2u);
}

TEST_F(BridgeTest, ATextWithInvalidUtf8IsAnsweredNotRun) {
  auto bridge = StartBridge();
  relay_.published.clear();
  // As the push client hands it on: each bad byte as U+FFFD.
  message_push::PushMessage wire;
  *wire.mutable_agent_chat() = Phone(message_push::AGENT_CHAT_TEXT, "PLACEHOLDER", "bad-1");
  std::string bytes = wire.SerializeAsString();
  bytes.replace(bytes.find("PLACEHOLDER"), 11, "bad\xff\xfe texts");  // the same length
  message_push::PushMessage strict;
  EXPECT_FALSE(strict.ParseFromString(bytes));
  message_push::PushMessage frame;
  ASSERT_TRUE(quorvel::net::ParseRepairingUtf8(bytes, &frame));
  EXPECT_EQ(frame.agent_chat().text(), "bad\uFFFD\uFFFD texts");
  bridge->OnAgentChatMessage(frame.agent_chat());
  EXPECT_TRUE(host_.sent.empty());
  const auto errors = relay_.ChatsOfKind(message_push::AGENT_CHAT_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "消息含有无效的 UTF-8 字符，未处理，请重新发送。");
  EXPECT_EQ(errors[0].reply_to(), "bad-1");
  EXPECT_TRUE(errors[0].finished());
}

TEST_F(BridgeTest, TheLogIsPrivateEscapedCutAndRotated) {
  // A log an older build left readable by others becomes the user's alone.
  std::filesystem::create_directories(std::filesystem::path(LogPath()).parent_path());
  std::ofstream(LogPath()) << "old\n";
  std::filesystem::permissions(LogPath(), std::filesystem::perms(0644));
  log_limit_bytes_ = 1024;
  auto bridge = StartBridge();
  bridge->OnAgentChatMessage(
      Phone(message_push::AGENT_CHAT_TEXT, "a\n2026-01-01 00:00:00 u1 text 伪造\x1b[2J", "p1"));
  EXPECT_EQ(std::filesystem::status(LogPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string log = ReadFile(LogPath());
  EXPECT_NE(log.find(" u1 text a\\n2026-01-01 00:00:00 u1 text 伪造\\x1B[2J\n"), std::string::npos) << log;
  // A huge text is cut in the log, and the log moves aside at its limit.
  bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, std::string(1 << 20, 'x'), "p2"));
  for (int i = 0; i < 40; ++i)
    bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "t", "p" + std::to_string(i + 3)));
  EXPECT_TRUE(std::filesystem::exists(LogPath() + ".1"));
  EXPECT_LE(std::filesystem::file_size(LogPath()), 1024u + 600u);
  EXPECT_LE(std::filesystem::file_size(LogPath() + ".1"), 1024u + 600u);
  EXPECT_EQ(std::filesystem::status(LogPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(EscapeLogText(std::string(1000, 'y'), 400), std::string(400, 'y') + "…");
  EXPECT_EQ(EscapeLogText("\xe5\xae\x9e\xff\u202e", 400), "实\\xFF\\xE2\\x80\\xAE");
}

TEST_F(BridgeTest, RefusedTextsQueueInOrder) {
  auto bridge = StartBridge();
  host_.accepts = false;
  for (int i = 1; i <= 7; ++i) {
    bridge->OnAgentChatMessage(
        Phone(message_push::AGENT_CHAT_TEXT, "t" + std::to_string(i), "p" + std::to_string(i)));
  }
  EXPECT_EQ(bridge->queued_text_count(), 5u);
  host_.accepts = true;
  host_.sent.clear();
  bridge->ForwardAgentEvent({{"type", "status"}, {"agent_id", "a1"}, {"state", "ready"}});
  bridge->ForwardAgentEvent({{"type", "status"}, {"agent_id", "a1"}, {"state", "ready"}});
  ASSERT_EQ(host_.sent.size(), 2u);
  EXPECT_EQ(host_.sent[0], "a1:t3");
  EXPECT_EQ(host_.sent[1], "a1:t4");
  EXPECT_EQ(bridge->queued_text_count(), 3u);
}

// An agent that cannot start answers every phone text with its error, and no
// text waits for a "ready" that never comes: the next one reaches the agent
// again (which starts it once more).
TEST_F(BridgeTest, EveryTextToAFailedAgentIsAnsweredWithTheError) {
  struct Row {
    const char* name;
    bool error_at_once;  // the refusal itself carries the error (the launch failed)
  };
  const Row rows[] = {{"the start fails later", false}, {"the launch fails at once", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    host_ = FakeHost{};
    host_.workspace = (dir_ / "agent").string();
    host_.accepts = false;
    auto bridge = StartBridge();
    const json error = {{"type", "error"}, {"agent_id", "a1"}, {"message", "Agent 启动失败：HTTP 401"}};
    if (row.error_at_once) host_.on_send = [&](const std::string&) { bridge->ForwardAgentEvent(error); };
    for (const char* id : {"p1", "p2"}) {
      relay_.published.clear();
      bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, std::string("t-") + id, id));
      if (!row.error_at_once) {
        EXPECT_EQ(bridge->queued_text_count(), 1u) << "waits for the start";
        bridge->ForwardAgentEvent(error);
        bridge->ForwardAgentEvent({{"type", "status"}, {"agent_id", "a1"}, {"state", "error"}});
      }
      EXPECT_EQ(bridge->queued_text_count(), 0u);
      const auto errors = relay_.ChatsOfKind(message_push::AGENT_CHAT_ERROR);
      ASSERT_EQ(errors.size(), 1u) << id;
      EXPECT_EQ(errors[0].reply_to(), id);
      EXPECT_EQ(errors[0].text(), "Agent 启动失败：HTTP 401");
      EXPECT_TRUE(errors[0].finished());
    }
    EXPECT_EQ(host_.sent, (std::vector<std::string>{"a1:t-p1", "a1:t-p2"})) << "each text reaches the agent";
  }
}

TEST_F(BridgeTest, VoiceUsesTheTranscriptAndEmptyVoiceIsAnError) {
  auto bridge = StartBridge();
  auto voice = Phone(message_push::AGENT_CHAT_VOICE, "");
  voice.add_media()->set_transcript("查一下持仓");
  bridge->OnAgentChatMessage(voice);
  ASSERT_EQ(host_.sent.size(), 1u);
  EXPECT_EQ(host_.sent[0], "a1:查一下持仓");
  EXPECT_NE(ReadFile(LogPath()).find("voice 查一下持仓"), std::string::npos);
  relay_.published.clear();
  bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_VOICE, "", "v2"));
  const auto errors = relay_.ChatsOfKind(message_push::AGENT_CHAT_ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text(), "没有识别到语音内容，请重说一次或改用文字。");
  EXPECT_EQ(errors[0].reply_to(), "v2");
}

TEST_F(BridgeTest, ControlsInterruptAndNewSession) {
  auto bridge = StartBridge();
  bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "hello", "p1"));
  relay_.published.clear();
  auto interrupt = Phone(message_push::AGENT_CHAT_CONTROL, "", "c1");
  interrupt.set_control("interrupt");
  bridge->OnAgentChatMessage(interrupt);
  ASSERT_EQ(host_.interrupted.size(), 1u);
  auto finals = relay_.ChatsOfKind(message_push::AGENT_CHAT_AGENT_FINAL);
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].text(), "已中断当前处理。");
  EXPECT_EQ(finals[0].reply_to(), "c1");
  auto stop = Phone(message_push::AGENT_CHAT_CONTROL, "", "c2");
  stop.set_control("stop");
  bridge->OnAgentChatMessage(stop);
  ASSERT_EQ(host_.closed.size(), 1u);
  EXPECT_EQ(bridge->remote_agent_id(), "");
}

TEST_F(BridgeTest, ChatSyncFallbackOncePerRevision) {
  auto bridge = StartBridge();
  bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "hello", "p1"));
  relay_.published.clear();
  const json sync = {{"type", "chat_sync"},
                     {"agent_id", "a1"},
                     {"revision", 4},
                     {"messages", json::array({{{"role", "assistant"}, {"text", "answer"}},
                                               {{"role", "user"}, {"text", "q"}}})}};
  bridge->ForwardAgentEvent(sync);
  bridge->ForwardAgentEvent(sync);
  const auto finals = relay_.ChatsOfKind(message_push::AGENT_CHAT_AGENT_FINAL);
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].text(), "answer");
  EXPECT_EQ(finals[0].reply_to(), "p1");
}

TEST_F(BridgeTest, MalformedEventIsDropped) {
  auto bridge = StartBridge();
  bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "hello", "p1"));
  relay_.published.clear();
  bridge->ForwardAgentEvent({{"type", "turn_complete"}, {"agent_id", "a1"}, {"text", 5}});
  EXPECT_TRUE(relay_.Chats().empty());
}

TEST_F(BridgeTest, NotLoggedInSkipsChat) {
  auto bridge = StartBridge();
  relay_.logged_in = false;
  relay_.published.clear();
  bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "hello"));
  EXPECT_TRUE(relay_.Chats().empty());
  EXPECT_EQ(host_.sent.size(), 1u);
}

}  // namespace
}  // namespace quorvel::remote::testing
