// The host's texts in the agent page, in the user's language.
#include "agent/global/host_texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace quorvel::agent {
namespace {

using nlohmann::json;

// Looks for the lead byte of a three-byte UTF-8 sequence between U+4000 and U+9FFF, where the
// common Chinese characters lie. Continuation bytes run from 0x80 to 0xBF and cannot match.
// Full-width punctuation such as "：" starts with 0xEF and does not count. The unsigned type
// matters: with a signed char these bytes would be negative and the range test would fail.
bool HasHan(const std::string& text) {
  for (unsigned char ch : text)
    if (ch >= 0xE4 && ch <= 0xE9) return true;
  return false;
}

size_t Holes(const std::string& text) {
  size_t holes = 0;
  // The search resumes two characters on, past the pair just found, so "{}{}" counts as 2.
  for (size_t at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + 2)) ++holes;
  return holes;
}

// The English catalogue as shipped; a text without an entry stays as it is.
TextTranslator English() {
  std::ifstream in(std::string(QUORVEL_SKIN_FOLDER) + "/lang/en-US.json");
  std::stringstream text;
  text << in.rdbuf();
  // Shared ownership keeps the map alive inside the returned function after this one ends.
  // std::less<> lets find take a string_view without building a string.
  auto entries = std::make_shared<std::map<std::string, std::string, std::less<>>>();
  // A catalogue that cannot be opened leaves the text empty, and parse then throws, so the test
  // fails instead of running without entries.
  const json catalogue = json::parse(text.str());
  for (const auto& [key, value] : catalogue.items()) (*entries)[key] = value.get<std::string>();
  return [entries](std::string_view source) {
    const auto it = entries->find(source);
    return it == entries->end() ? std::string(source) : it->second;
  };
}

TEST(HostTextsTest, EveryTextTheHostWritesHasItsEnglishEntry) {
  const TextTranslator english = English();
  for (const std::string& text : HostTexts()) {
    EXPECT_FALSE(HasHan(english(text))) << "\"" << text << "\" has no English entry";
  }
  for (const std::string& pattern : HostTextPatterns()) {
    const std::string shown = english(pattern);
    EXPECT_FALSE(HasHan(shown)) << "\"" << pattern << "\" has no English entry";
    // A translation that drops or adds a hole would lose a run or leave a gap; the order of the
    // holes is not compared.
    EXPECT_EQ(Holes(shown), Holes(pattern)) << "\"" << pattern << "\" -> \"" << shown << "\"";
  }
}

TEST(HostTextsTest, ComposedTextsShowTheirRunsInTurn) {
  const std::map<std::string, std::string, std::less<>> entries = {
      {"配置已保存", "Saved"},
      {"Agent 启动失败：{}", "The agent did not start: {}"},
      {"未知原因", "unknown reason"},
      {"已绑定{}策略 {}（{}）。{}", "Bound to {} strategy {} ({}). {}"},
      {"模拟交易", "paper"},
      {"跟随趋势", "trend"},
      {"已授权模拟盘自动交易。", "Paper auto trading granted."},
      {"[调用工具] {}", "[Tool] {}"}};
  const TextTranslator translate = [&](std::string_view source) {
    const auto it = entries.find(source);
    return it == entries.end() ? std::string(source) : it->second;
  };
  // A run that fills a hole is looked up too: "未知原因" becomes "unknown reason", while "我的策略" has no
  // entry and passes through. The four-hole pattern is filled with "paper", 8, "trend" and the
  // granted sentence.
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"配置已保存", "Saved"},
      {"Agent 启动失败：未知原因", "The agent did not start: unknown reason"},
      {"Agent 启动失败：我的策略", "The agent did not start: 我的策略"},  // data stays
      {"已绑定模拟交易策略 8（跟随趋势）。已授权模拟盘自动交易。",
       "Bound to paper strategy 8 (trend). Paper auto trading granted."},
      {"[调用工具] get_positions", "[Tool] get_positions"},
      {"模型写的话", "模型写的话"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ShowHostText(c.text, translate), c.shown) << c.text;
  // An empty translator leaves the text as it is.
  EXPECT_EQ(ShowHostText("配置已保存", {}), "配置已保存");

  // Only the host's own texts: what the user typed and the model wrote stays.
  const json event = {{"type", "chat_sync"},
                      {"messages",
                       {{{"role", "system"}, {"text", "配置已保存"}},
                        {{"role", "tool"}, {"text", "[调用工具] get_positions"}},
                        {{"role", "user"}, {"text", "配置已保存"}},
                        {{"role", "assistant"}, {"text", "配置已保存"}}}}};
  // All but the tool message carry the same text, so the role alone decides: system and tool texts
  // are translated, user and assistant texts are not.
  const json shown = ShowHostTexts(event, translate);
  EXPECT_EQ(shown["messages"][0]["text"], "Saved");
  EXPECT_EQ(shown["messages"][1]["text"], "[Tool] get_positions");
  EXPECT_EQ(shown["messages"][2]["text"], "配置已保存");
  EXPECT_EQ(shown["messages"][3]["text"], "配置已保存");
  EXPECT_EQ(ShowHostTexts({{"type", "user"}, {"text", "配置已保存"}}, translate)["text"], "配置已保存");
  EXPECT_EQ(ShowHostTexts({{"type", "error"}, {"message", "配置已保存"}}, translate)["message"], "Saved");
  // The extra brace level makes "agents" an array with one object, not an object.
  EXPECT_EQ(ShowHostTexts({{"type", "agents"}, {"agents", {{{"grant_text", "配置已保存"}}}}},
                          translate)["agents"][0]["grant_text"],
            "Saved");
}

}  // namespace
}  // namespace quorvel::agent
