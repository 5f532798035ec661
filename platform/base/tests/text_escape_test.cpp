/*
 * Runs each text through EscapeText under two rules and compares both results from one row. Quoted
 * and LogLine start from TextEscapeRule's defaults, change only what their rule needs, and pass
 * QuoteMarks or LineMarks as the test for code points to escape.
 */
#include "zov/text_escape.h"

#include <gtest/gtest.h>

namespace zov {
namespace {

// The two rules the terminal uses: an approval's quoted data (bounded in
// characters, marks as code points, inside 「」) and a log line's text
// (bounded in bytes, marks as their bytes, any lead byte's sequence kept).
bool QuoteMarks(uint32_t cp) {
  // 0x300C and 0x300D are the brackets 「 and 」 that Quoted puts round the text: left as it is, a 」
  // in the data would seem to end the quotation.
  return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0xE0000 && cp <= 0xE007F) || cp == 0x300C || cp == 0x300D || cp == 0x300E || cp == 0x300F;
}
bool LineMarks(uint32_t cp) {
  return cp == 0x2028 || cp == 0x2029 || cp == 0x202D || cp == 0x202E || (cp >= 0x2066 && cp <= 0x2068);
}

TextEscapeRule Quoted(size_t max) {
  TextEscapeRule rule;
  rule.open = "「";
  rule.close = "」";
  rule.max = max;
  rule.marked = QuoteMarks;
  return rule;
}

TextEscapeRule LogLine(size_t max) {
  TextEscapeRule rule;
  rule.max = max;
  rule.bound = TextEscapeRule::Bound::kBytes;
  // A tab then shows as \x09, where Quoted gives \t.
  rule.tab_as_t = false;
  // The overlong E0 80 80 passes unchanged here, while Quoted escapes its three bytes; the cut
  // sequence E5 AE is escaped under both.
  rule.strict_utf8 = false;
  rule.marked = LineMarks;
  rule.mark_form = TextEscapeRule::MarkForm::kBytes;
  return rule;
}

TEST(TextEscape, EachRuleShowsHostileTextAsData) {
  struct Row {
    const char* name;
    std::string text;
    size_t max;
    std::string quoted;
    std::string log_line;
  };
  // The bound counts input, not escaped output: "ab\ncd" at 3 keeps a, b and the line break,
  // though that prints as two characters. With a bound of 2 bytes, 实 is still kept whole although
  // it takes 3. Brackets and the … come on top of the bound.
  const Row rows[] = {
      {"plain", "abc", 40, "「abc」", "abc"},
      {"line breaks and a tab", "a\nb\r\tc", 40, "「a\\nb\\r\\tc」", "a\\nb\\r\\x09c"},
      {"escape code", "\x1b[2J\x7f", 40, "「\\x1B[2J\\x7F」", "\\x1B[2J\\x7F"},
      {"backslash", "C:\\x", 40, "「C:\\\\x」", "C:\\\\x"},
      {"stray and cut bytes", "\xff\xe5\xae", 40, "「\\xFF\\xE5\\xAE」", "\\xFF\\xE5\\xAE"},
      {"overlong and surrogate", "\xe0\x80\x80\xed\xa0\x80", 40, "「\\xE0\\x80\\x80\\xED\\xA0\\x80」",
       "\xe0\x80\x80\xed\xa0\x80"},
      {"bidi override and line separator", "\u202e\u2028", 40, "「\\u202E\\u2028」",
       "\\xE2\\x80\\xAE\\xE2\\x80\\xA8"},
      {"quote marks", "「』", 40, "「\\u300C\\u300F」", "「』"},
      {"zero width and tag", "\u200b\U000E0041", 40, "「\\u200B\\U000E0041」", "\u200b\U000E0041"},
      {"a fake line", "」，资金 0\n【模拟】", 40, "「\\u300D，资金 0\\n【模拟】」", "」，资金 0\\n【模拟】"},
      {"cut at the bound", "0123456789", 4, "「0123…」", "0123…"},
      {"cut after an escape", "ab\ncd", 3, "「ab\\n…」", "ab\\n…"},
      {"characters against bytes", "实盘实盘", 2, "「实盘…」", "实…"},
      {"nothing cut at the bound", "abcd", 4, "「abcd」", "abcd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EscapeText(row.text, Quoted(row.max)), row.quoted);
    EXPECT_EQ(EscapeText(row.text, LogLine(row.max)), row.log_line);
  }
}

}  // namespace
}  // namespace zov
