#include <filesystem>
#include <fstream>

#include "bridge_test_support.h"
#include "quorvel/net/push_record_builder.h"
#include "zov/testing/log_capture.h"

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

// The phone talks to a terminal by naming it or by answering one of its
// messages; a message naming none is for the one it talked to last.
TEST_F(BridgeTest, AMessageNamingNoneIsForTheTerminalThePhoneLastAnswered) {
  auto first = StartBridge();
  WriteConfig("capability: develop\nterminal_id: term-2\nterminal_name: laptop\n");
  auto second = MakeBridge();
  ASSERT_TRUE(second->Start(&host_, "u1"));
  auto both_hear = [&](const message_push::AgentChatMsg& m) {
    first->OnAgentChatMessage(m);
    second->OnAgentChatMessage(m);
  };
  auto to_first = Phone(message_push::AGENT_CHAT_TEXT, "one", "p1");
  to_first.set_terminal_id("term-1");
  both_hear(to_first);
  ASSERT_EQ(relay_.Chats().size(), 1u);
  const std::string first_ack = relay_.Chats()[0].message_id();
  auto to_second = Phone(message_push::AGENT_CHAT_TEXT, "two", "p2");
  to_second.set_terminal_id("term-2");
  both_hear(to_second);
  ASSERT_EQ(host_.sent.size(), 2u);

  // Naming none but answering term-1's message: term-1's alone.
  auto answer = Phone(message_push::AGENT_CHAT_TEXT, "three", "p3");
  answer.set_reply_to(first_ack);
  both_hear(answer);
  ASSERT_EQ(relay_.Chats().size(), 3u);
  EXPECT_EQ(relay_.Chats()[2].terminal_id(), "term-1");
  EXPECT_EQ(host_.sent.size(), 3u);
  // And so is the next one naming none.
  both_hear(Phone(message_push::AGENT_CHAT_TEXT, "four", "p4"));
  ASSERT_EQ(relay_.Chats().size(), 4u);
  EXPECT_EQ(relay_.Chats()[3].terminal_id(), "term-1");
}

// Two terminals of one user, each with its own agent, on the user's channels.
class TwoTerminalsTest : public BridgeTest {
 protected:
  void SetUp() override {
    BridgeTest::SetUp();
    first_ = StartOn(first_line_, host_, "term-1");
    second_ = StartOn(second_line_, second_host_, "term-2");
    channels_.Deliver();  // each hears the other's presence
  }
  std::unique_ptr<MobileAgentBridge> StartOn(UserChannels::Connection& line, FakeHost& host,
                                             const std::string& id) {
    WriteConfig("capability: develop\nterminal_id: " + id + "\nterminal_name: " + id + "\n");
    auto bridge = MakeBridge(&line);
    line.bridge = bridge.get();
    EXPECT_TRUE(bridge->Start(&host, "u1"));
    return bridge;
  }
  void PhoneSays(const std::string& text, const std::string& id) {
    channels_.FromPhone(Phone(message_push::AGENT_CHAT_TEXT, text, id));
    channels_.Deliver();
  }
  void TickBoth() {
    if (first_line_.connected) first_->Tick();
    second_->Tick();
    channels_.Deliver();
  }

  UserChannels channels_;
  UserChannels::Connection& first_line_ = channels_.Connect();
  UserChannels::Connection& second_line_ = channels_.Connect();
  FakeHost second_host_;
  std::unique_ptr<MobileAgentBridge> first_, second_;
};

// Before the phone has talked to either, a message naming none is taken by
// one of them (the lower id), and so is the next: the other stays silent.
TEST_F(TwoTerminalsTest, TheFirstMessageNamingNoneIsTakenByOne) {
  ASSERT_TRUE(first_->KnowsTerminal("term-2"));
  ASSERT_TRUE(second_->KnowsTerminal("term-1"));
  PhoneSays("看看", "p1");
  PhoneSays("再看看", "p2");
  TickBoth();
  EXPECT_EQ(host_.sent, (std::vector<std::string>{"a1:看看", "a1:再看看"}));
  EXPECT_TRUE(second_host_.sent.empty());
  EXPECT_TRUE(second_line_.chats.empty());
  EXPECT_EQ(second_->LastPhoneMessageTime(), "");
}

// Asked who is there, every terminal answers.
TEST_F(TwoTerminalsTest, EveryTerminalAnswersWhoIsThere) {
  auto query = Phone(message_push::AGENT_CHAT_CONTROL, "", "q1");
  query.set_control("presence_query");
  channels_.FromPhone(query);
  channels_.Deliver();
  for (const auto* line : {&first_line_, &second_line_}) {
    ASSERT_EQ(line->presences.size(), 2u);  // at the start and now
    EXPECT_TRUE(line->presences[1].online());
  }
}

// A terminal that vanished without a word does not leave the phone
// unanswered: once its presence lapses the other takes what it left.
TEST_F(TwoTerminalsTest, AVanishedTerminalsMessageIsTakenWhenItsPresenceLapses) {
  first_line_.connected = false;
  PhoneSays("看看", "p1");
  EXPECT_TRUE(second_host_.sent.empty());
  clock_.Advance(TerminalRoster::kPresenceLifeMs - 1);
  TickBoth();
  EXPECT_TRUE(second_host_.sent.empty());
  clock_.Advance(1);
  TickBoth();
  EXPECT_EQ(second_host_.sent, (std::vector<std::string>{"a1:看看"}));
  ASSERT_FALSE(second_line_.chats.empty());
  EXPECT_EQ(second_line_.chats[0].reply_to(), "p1");
  PhoneSays("再看看", "p2");
  EXPECT_EQ(second_host_.sent.size(), 2u);
}

// One that stops says so: the next message is the other's at once.
TEST_F(TwoTerminalsTest, AStoppedTerminalLeavesTheNextMessageToTheOther) {
  PhoneSays("看看", "p1");
  first_->Stop();
  channels_.Deliver();
  PhoneSays("再看看", "p2");
  EXPECT_EQ(host_.sent, (std::vector<std::string>{"a1:看看"}));
  EXPECT_EQ(second_host_.sent, (std::vector<std::string>{"a1:再看看"}));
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

// What the phone was sent, as "KIND text" lines (kinds by their short names).
std::vector<std::string> Sent(const RecordingRelay& relay) {
  std::vector<std::string> out;
  for (const auto& c : relay.Chats()) {
    const char* kind = c.kind() == message_push::AGENT_CHAT_AGENT_DELTA   ? "DELTA"
                       : c.kind() == message_push::AGENT_CHAT_TOOL_EVENT  ? "TOOL"
                       : c.kind() == message_push::AGENT_CHAT_AGENT_FINAL ? "FINAL"
                       : c.kind() == message_push::AGENT_CHAT_ERROR       ? "ERROR"
                                                                          : "OTHER";
    out.push_back(std::string(kind) + " " + c.text());
  }
  return out;
}

json Piece(const std::string& text) {
  return {{"type", "assistant_text"}, {"agent_id", "a1"}, {"text", text}, {"delta", true}};
}

TEST_F(BridgeTest, ReplyTextIsBatchedAndToolNoticesKeepTheirPlace) {
  auto bridge = StartBridge();
  bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "看看", "p1"));
  relay_.published.clear();
  const int64_t start = clock_.WallMs();
  zov::testing::LogCapture log;

  bridge->ForwardAgentEvent(Piece("A"));  // nothing sent before: at once
  clock_.Advance(30);
  bridge->ForwardAgentEvent(Piece("B"));
  bridge->Tick();
  clock_.Advance(49);
  bridge->ForwardAgentEvent(Piece("C"));
  bridge->Tick();
  EXPECT_EQ(Sent(relay_), std::vector<std::string>{"DELTA A"}) << "79 ms after the first delta";
  clock_.Advance(1);
  bridge->Tick();
  EXPECT_EQ(Sent(relay_), (std::vector<std::string>{"DELTA A", "DELTA BC"}));

  bridge->ForwardAgentEvent(
      {{"type", "tool_use"}, {"agent_id", "a1"}, {"id", "t1"}, {"name", "list_strategies"}});
  clock_.Advance(10);
  bridge->ForwardAgentEvent(Piece("D"));
  // Half a character at byte 300 is left out: "x" and 99 of the 150 characters.
  std::string output = "x";
  for (int i = 0; i < 150; ++i) output += "汉";
  bridge->ForwardAgentEvent(
      {{"type", "tool_result"}, {"agent_id", "a1"}, {"id", "t2"}, {"ok", false}, {"content", output}});
  bridge->ForwardAgentEvent(
      {{"type", "tool_result"}, {"agent_id", "a1"}, {"id", "t3"}, {"ok", true}, {"content", "fine"}});
  bridge->ForwardAgentEvent({{"type", "turn_complete"}, {"agent_id", "a1"}, {"text", "ABCD"}});
  EXPECT_EQ(Sent(relay_).size(), 3u) << "the rest waits behind D, whose delta is not due";
  clock_.Advance(69);
  bridge->Tick();
  EXPECT_EQ(Sent(relay_).size(), 3u);
  clock_.Advance(1);
  bridge->Tick();
  std::string shown = "x";
  for (int i = 0; i < 99; ++i) shown += "汉";
  EXPECT_EQ(Sent(relay_), (std::vector<std::string>{"DELTA A", "DELTA BC", "TOOL 正在执行：list_strategies",
                                                    "DELTA D", "TOOL 执行失败：" + shown, "FINAL ABCD"}));
  const auto chats = relay_.Chats();
  for (const auto& c : chats) EXPECT_EQ(c.reply_to(), "p1") << c.text();
  const auto deltas = relay_.ChatsOfKind(message_push::AGENT_CHAT_AGENT_DELTA);
  ASSERT_EQ(deltas.size(), 3u);
  EXPECT_EQ(deltas[0].timestamp_ms(), start);
  EXPECT_EQ(deltas[1].timestamp_ms(), start + 80);
  EXPECT_EQ(deltas[2].timestamp_ms(), start + 160);
  for (const auto& d : deltas) EXPECT_FALSE(d.finished());
  EXPECT_TRUE(chats.back().finished());
  // Several deltas a second are diagnostics; the other messages stay at info.
  EXPECT_EQ(log.Count("[debug] [MobileAgent] 出站 kind=5 "), 3u) << log.text();
  EXPECT_EQ(log.Count("[info] [MobileAgent] 出站 kind=7 "), 2u) << log.text();

  // A reply text that is not streamed is one delta of its own, after the pieces before it.
  relay_.published.clear();
  clock_.Advance(100);
  bridge->ForwardAgentEvent(Piece("E"));
  bridge->ForwardAgentEvent(
      {{"type", "assistant_text"}, {"agent_id", "a1"}, {"text", "全文"}, {"delta", false}});
  clock_.Advance(80);
  bridge->Tick();
  EXPECT_EQ(Sent(relay_), (std::vector<std::string>{"DELTA E", "DELTA 全文"}));
}

// Text not yet sent when the phone interrupts, starts anew or the bridge stops.
TEST_F(BridgeTest, UnsentReplyTextIsSentFirstOrForgotten) {
  struct Row {
    const char* name;
    const char* control;  // empty: the bridge stops
    std::vector<std::string> sent;
  };
  const Row rows[] = {
      {"interrupt sends what is left, then its answer",
       "interrupt",
       {"DELTA 余下", "FINAL 已中断当前处理。"}},
      {"a new session forgets it", "new_session", {}},
      {"stop forgets it", "stop", {}},
      {"stopping the bridge sends it at once", "", {"DELTA 余下"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    relay_ = RecordingRelay{};
    auto bridge = StartBridge();
    bridge->OnAgentChatMessage(Phone(message_push::AGENT_CHAT_TEXT, "看看", "p1"));
    bridge->ForwardAgentEvent(Piece("已发"));
    clock_.Advance(20);
    bridge->ForwardAgentEvent(Piece("余下"));
    relay_.published.clear();
    if (*row.control) {
      auto control = Phone(message_push::AGENT_CHAT_CONTROL, "", "c1");
      control.set_control(row.control);
      bridge->OnAgentChatMessage(control);
    } else {
      bridge->Stop();
    }
    clock_.Advance(80);
    bridge->Tick();
    EXPECT_EQ(Sent(relay_), row.sent);
  }
}

}  // namespace
}  // namespace quorvel::remote::testing
