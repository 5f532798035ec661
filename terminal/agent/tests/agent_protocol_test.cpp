// The line protocol: what the terminal writes and how it reads the runtime.
#include "agent/process/agent_protocol.h"

#include <gtest/gtest.h>
#include <zov/testing/log_capture.h>

namespace quorvel::agent {
namespace {

using nlohmann::json;

TEST(AgentProtocolTest, InitFrameIsAsciiSortedAndOmitsEmptyPreset) {
  AgentInitParams p;
  p.api_key = "k";
  p.model = "m";
  p.system_prompt = "你好\"世界\"\n😀";
  p.allowed_tools = {"Read", "Write", "Edit", "Glob", "Grep"};
  p.permission_mode = "acceptEdits";
  const std::string line = SerializeFrame(MakeInitFrame(p));
  // The loop variable must be unsigned: as a signed char, a byte from 0x80 up would be negative
  // and pass the check.
  for (unsigned char c : line) ASSERT_LT(c, 0x80) << line;
  EXPECT_EQ(line.back(), '\n');
  // One frame is one line: the newline inside the prompt has to be escaped, and the frame ends in
  // a bare line feed without a carriage return.
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(line.find("preset"), std::string::npos);
  EXPECT_NE(line.find("\\u4f60\\u597d"), std::string::npos);
  EXPECT_NE(line.find("\\ud83d\\ude00"), std::string::npos);  // surrogate pair
  // Comparing positions checks that the keys come out in sorted order, which keeps the frame's
  // text the same for the same input.
  EXPECT_LT(line.find("\"allowed_tools\""), line.find("\"api_key\""));
  EXPECT_LT(line.find("\"system_prompt\""), line.find("\"type\""));
  EXPECT_NE(line.find(R"("allowed_tools":["Read","Write","Edit","Glob","Grep"])"), std::string::npos);
  p.preset = "trader";
  EXPECT_NE(SerializeFrame(MakeInitFrame(p)).find(R"("preset":"trader")"), std::string::npos);
  // Invalid UTF-8 from the terminal goes out as U+FFFD.
  EXPECT_EQ(SerializeFrame(MakeUserMessageFrame(std::string("a\xff"))),
            "{\"text\":\"a\\ufffd\",\"type\":\"user_message\"}\n");
}

// Separates two outcomes: a line that is dropped with a log text, and a line that is read but has
// an unknown kind. "Ready" with a capital falls in the second group, as kinds are matched by exact
// case. Two objects on one line drop the whole line, including the valid first one.
TEST(AgentProtocolTest, ReadsAndDropsLines) {
  struct Row {
    const char* name;
    std::string line;
    bool read;
    OutboundMsg::Type type;
    const char* log;  // expected log text when dropped
  };
  const Row rows[] = {
      {"ready", R"({"type":"ready"})", true, OutboundMsg::Ready, ""},
      {"text is a number", R"({"type":"assistant_text","text":5})", false, OutboundMsg::Unknown,
       "OutboundMsg::parse exception"},
      {"two objects", R"({"type":"ready"}{"type":"ready"})", false, OutboundMsg::Unknown,
       "JSON parse discarded"},
      {"object and text", R"({"type":"ready"} x)", false, OutboundMsg::Unknown, "JSON parse discarded"},
      {"not an object", R"([1,2])", false, OutboundMsg::Unknown, "OutboundMsg::parse exception"},
      {"unknown kind", R"({"type":"Ready"})", true, OutboundMsg::Unknown, ""},
      {"usage no object is ignored", R"({"type":"turn_complete","usage":3})", true, OutboundMsg::TurnComplete,
       ""},
      {"usage with a string count", R"({"type":"turn_complete","usage":{"input_tokens":"3"}})", false,
       OutboundMsg::Unknown, "OutboundMsg::parse exception"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    zov::testing::LogCapture log;
    auto msg = ReadOutboundLine(row.line);
    EXPECT_EQ(msg.ok(), row.read);
    // A dropped line has no message to look at, so the type given in those rows is not checked.
    if (msg.ok()) {
      EXPECT_EQ(msg->type, row.type);
    }
    // An empty log text means that the row makes no demand on the log.
    if (*row.log) {
      EXPECT_TRUE(log.Contains(row.log)) << log.text();
    }
  }
}

TEST(AgentProtocolTest, DefaultsAndRepairs) {
  auto text = ReadOutboundLine(R"({"type":"assistant_text"})");
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->text, "");
  EXPECT_FALSE(text->delta);
  auto result = ReadOutboundLine(R"({"type":"tool_result"})");
  ASSERT_TRUE(result.ok());
  // A tool result without "ok" counts as a success, so a runtime has to send false to report a
  // failure.
  EXPECT_TRUE(result->ok);
  auto log = ReadOutboundLine(R"({"type":"log"})");
  ASSERT_TRUE(log.ok());
  EXPECT_EQ(log->level, "INFO");
  auto usage = ReadOutboundLine(R"({"type":"turn_complete","usage":{"input_tokens":12}})");
  ASSERT_TRUE(usage.ok());
  EXPECT_EQ(usage->input_tokens, 12u);
  // A usage object may give one count alone; the other stays 0.
  EXPECT_EQ(usage->output_tokens, 0u);
  auto call =
      ReadOutboundLine(R"({"type":"host_tool_call","id":"c1","name":"list_strategies","input":{"a":1}})");
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->input["a"], 1);
  // A truncated sequence at the end of a line becomes "?".
  EXPECT_EQ(RepairUtf8("ab\xe4\xbd"), "ab??");
  // 0x80 is a continuation byte with no lead before it, and 0xF8 can't start any UTF-8 sequence.
  // Each bad byte becomes one "?", so the length in bytes stays the same and the valid "x" between
  // them is kept.
  EXPECT_EQ(RepairUtf8("\x80x\xf8"), "?x?");
  EXPECT_EQ(RepairUtf8("中文"), "中文");
}

}  // namespace
}  // namespace quorvel::agent
