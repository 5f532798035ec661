/*
 * Pins how calls from page script turn into host messages, first at the decoders and then through
 * a fake view that holds a current page. A decoded call reports separately whether it was handled,
 * what message it carries and what it returns to the page, so it can be handled and still send
 * nothing. The URL table fixes which pages count as local, and the last test moves one view from a
 * local page to an http one to see the bridge close.
 */
#include <gtest/gtest.h>
#include <zov/browser/bridge.h>
#include <zov/browser/editor_scripts.h>
#include <zov/browser/fake_web_view.h>
#include <zov/os/base64.h>

#include <vector>

namespace zov::browser {
namespace {

using A = BridgeArg;

TEST(BridgeCall, FunctionsArgumentsAndMessages) {
  struct Row {
    const char* name;
    const char* function;
    std::vector<BridgeArg> args;
    bool handled;
    const char* message;  // nullptr: nothing reaches the host
    // Compared only when a message is expected; in the other rows the 0 and the empty text are
    // mere fillers.
    int strategy_id;
    const char* text;
  };
  const Row rows[] = {
      {"save with id", "jsSaveCode", {A::Int(12), A::String("print(1)")}, true, "savecode", 12, "print(1)"},
      {"save with id 0 sends nothing", "jsSaveCode", {A::Int(0), A::String("x")}, true, nullptr, 0, ""},
      {"save with a non-integer id reads 0",
       "jsSaveCode",
       {A::Other(), A::String("x")},
       true,
       nullptr,
       0,
       ""},
      {"save with one argument is not ours", "jsSaveCode", {A::Int(3)}, false, nullptr, 0, ""},
      {"code to host", "jsSendCodeToHost", {A::String("a=1")}, true, "getcode_reply", 0, "a=1"},
      {"code to host with a number", "jsSendCodeToHost", {A::Int(5)}, false, nullptr, 0, ""},
      {"code to host with two strings",
       "jsSendCodeToHost",
       {A::String("a"), A::String("b")},
       false,
       nullptr,
       0,
       ""},
      {"follow-up ignores extra args",
       "jsSendFollowUp",
       {A::String("why?"), A::Int(1)},
       true,
       "followup",
       0,
       "why?"},
      {"agent payload", "jsAgentHost", {A::String("{\"k\":1}")}, true, "agent_host", 0, "{\"k\":1}"},
      {"agent without args", "jsAgentHost", {}, false, nullptr, 0, ""},
      {"unknown function", "jsOther", {A::String("x")}, false, nullptr, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = DecodeBridgeCall(row.function, row.args);
    EXPECT_EQ(result.handled, row.handled);
    // ASSERT rather than EXPECT, because the checks below dereference the optional. A mismatch
    // ends the whole test, so later rows do not run.
    ASSERT_EQ(result.message.has_value(), row.message != nullptr);
    if (row.message) {
      EXPECT_EQ(result.message->name, row.message);
      EXPECT_EQ(result.message->strategy_id, row.strategy_id);
      EXPECT_EQ(result.message->text, row.text);
    }
  }
}

TEST(BridgeCall, SaveAnswersCodeWithSuffix) {
  // Id 0 sends no message, yet the page still gets its answer: "abc" comes back as "abchello...".
  const auto result = DecodeBridgeCall("jsSaveCode", {A::Int(0), A::String("abc")});
  ASSERT_TRUE(result.return_value.has_value());
  EXPECT_EQ(*result.return_value, "abchello...");
}

TEST(BridgeCall, PostedJsonIsDecodedLikeNativeArguments) {
  // In the posted form an integer is wrapped as {"i":7} while a string stands bare.
  const auto save = DecodeBridgePost(R"({"fn":"jsSaveCode","args":[{"i":7},"x=1"]})");
  ASSERT_TRUE(save.message.has_value());
  EXPECT_EQ(save.message->strategy_id, 7);
  EXPECT_EQ(save.message->text, "x=1");

  EXPECT_FALSE(DecodeBridgePost("not json").handled);
  EXPECT_FALSE(DecodeBridgePost(R"({"fn":"jsSendCodeToHost"})").handled);
  EXPECT_FALSE(DecodeBridgePost(R"({"fn":"jsSendCodeToHost","args":[{"o":1}]})").handled);
  // 99999999999 does not fit a 32-bit int (at most 2147483647), and no message may go out under a
  // truncated id.
  EXPECT_FALSE(DecodeBridgePost(R"({"fn":"jsSaveCode","args":[{"i":99999999999},"x"]})").message.has_value());
}

TEST(LocalPages, OnlyFilesUnderTheRootAreOurs) {
  struct Row {
    const char* url;
    bool local;
  };
  // The path is judged after percent-decoding and dot segments: web%2F..%2F..%2Fetc/passwd names
  // /opt/etc/passwd, outside the root. A shared prefix is not enough (webx), nor is the root
  // itself, and a host other than localhost rules the URL out.
  const Row rows[] = {
      {"file:///opt/quorvel/web/index.html?skin=1", true},
      {"file://localhost/opt/quorvel/web/editor/index.html", true},
      {"file:///opt/quorvel/web/../secret.html", false},
      {"file:///opt/quorvel/web%2F..%2F..%2Fetc/passwd", false},
      {"file:///opt/quorvel/webx/index.html", false},
      {"file:///opt/quorvel/web", false},
      {"file://evil.example/opt/quorvel/web/index.html", false},
      {"http://127.0.0.1:8080/index.html", false},
      {"about:blank", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    EXPECT_EQ(IsLocalPageUrl(row.url, "/opt/quorvel/web"), row.local);
  }
}

TEST(FakeWebView, RecordsScriptsAndGatesTheBridge) {
  FakeWebView view("/opt/quorvel/web");
  std::vector<BridgeMessage> received;
  view.SetBridgeHandler([&](const BridgeMessage& msg) { received.push_back(msg); });

  // A script run before the first load is dropped, not queued; the count of exactly one further
  // down also shows that it is not replayed later.
  view.RunScript("ignored before a page exists");
  EXPECT_TRUE(view.scripts().empty());

  view.LoadUrl(EditorPageUrl("/opt/quorvel/web", 2));
  EXPECT_EQ(view.CurrentUrl(), "file:///opt/quorvel/web/index.html?skin=2");
  view.RunScript(BuildSetTextScript("print('中文')"));
  ASSERT_EQ(view.scripts().size(), 1u);
  EXPECT_EQ(view.scripts()[0], "var code = \"" + zov::os::EncodeBase64("print('中文')") + "\";setVal(code);");

  view.CallBridge("jsSendCodeToHost", {A::String("code")});
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].name, "getcode_reply");

  // The same function with the same kind of argument was accepted a moment ago; only the current
  // page has changed.
  view.LoadUrl("http://127.0.0.1:9/page.html");
  EXPECT_FALSE(view.CallBridge("jsSendCodeToHost", {A::String("evil")}).handled);
  EXPECT_EQ(received.size(), 1u);
}

}  // namespace
}  // namespace zov::browser
