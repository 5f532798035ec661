/*
 * Checks that matching a text against a pattern with {} holes yields the run behind each hole, and
 * that filling the pattern with those runs rebuilds the text.
 */
#include "zov/text_pattern.h"

#include <gtest/gtest.h>

namespace zov {
namespace {

TEST(TextPatternTest, MatchesTakeEachHolesRunAndFillPutsThemBack) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
    std::vector<std::string> runs;
  } cases[] = {
      {"无法连接服务器 {}", "无法连接服务器 127.0.0.1:8400", true, {"127.0.0.1:8400"}},
      {"服务器 {} 在 {} 秒内没有应答", "服务器 a:1 在 30 秒内没有应答", true, {"a:1", "30"}},
      {"Agent 启动失败：{}", "Agent 启动失败：", false, {}},  // a hole stands for something
      {"{}。请重试", "已断开。请重试", true, {"已断开"}},
      {"plain", "plain", true, {}},
      {"plain", "plain text", false, {}},
      {"a{}b", "xayb", false, {}},
  };
  // The pattern must cover the whole text: "a{}b" fails on "xayb" because of the leading x.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> runs;
    ASSERT_EQ(MatchTextPattern(c.pattern, c.text, runs), c.matches);
    if (!c.matches) continue;
    EXPECT_EQ(runs, c.runs);
    EXPECT_EQ(FillTextPattern(c.pattern, runs), c.text);
  }
  // With fewer runs than holes, the second hole is filled with nothing.
  EXPECT_EQ(FillTextPattern("{} / {}", {"1"}), "1 / ");
}

}  // namespace
}  // namespace zov
