/*
 * Checks trimming, case change and caseless comparison, mostly through tables of rows whose name
 * SCOPED_TRACE adds to a failure. The rows hold the functions to one rule: case and blanks are
 * matters of ASCII only, and the bytes of UTF-8 or GBK characters pass through as they are.
 */
#include "zov/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zov {
namespace {

TEST(AsciiText, TrimTakesTheSetOffBothEnds) {
  struct Row {
    const char* name;
    std::string text;
    std::string_view set;
    std::string trimmed;
  };
  // The sets differ in reach: kAsciiWhitespace takes \v and \f too, kBlanksAndLineEnds leaves \f,
  // and kBlanks leaves line ends as well. The NUL row gives its length, 5, because a string built
  // from the bare literal would stop at the NUL.
  const Row rows[] = {
      {"empty", "", kAsciiWhitespace, ""},
      {"all blank", " \t\r\n\v\f", kAsciiWhitespace, ""},
      {"both ends", " \t600000.SH\r\n", kAsciiWhitespace, "600000.SH"},
      {"inside kept", "  a b  ", kAsciiWhitespace, "a b"},
      {"vertical tab and form feed", "\v\fx\f\v", kAsciiWhitespace, "x"},
      {"line ends set keeps form feed", "\fx\r\n", kBlanksAndLineEnds, "\fx"},
      {"blanks set keeps line ends", " \tx\r\n", kBlanks, "x\r\n"},
      {"utf-8 kept", " 行情 ", kAsciiWhitespace, "行情"},
      {"no-break space is not ASCII", "\xC2\xA0x\xC2\xA0", kAsciiWhitespace, "\xC2\xA0x\xC2\xA0"},
      {"embedded NUL kept", std::string(" a\0b ", 5), kAsciiWhitespace, std::string("a\0b", 3)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Trim(row.text, row.set), row.trimmed);
  }
}

TEST(AsciiText, FirstLineTrimmedIsTheAnswerLine) {
  struct Row {
    const char* name;
    std::string text;
    std::string line;
  };
  // The line is cut before it is trimmed: " \r\nsecond" answers with an empty line, not with
  // "second".
  const Row rows[] = {
      {"empty", "", ""},
      {"one line", " 3.11.2 \r\n", "3.11.2"},
      {"second line left", "  3.11.2 \r\n/usr\n", "3.11.2"},
      {"trailing tab", "/usr/bin/python3\t\nother", "/usr/bin/python3"},
      {"leading tab", "\t/usr/bin/python3", "/usr/bin/python3"},
      {"first line blank", " \r\nsecond", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FirstLineTrimmed(row.text), row.line);
  }
}

TEST(AsciiText, CaseChangesOnlyAsciiLetters) {
  struct Row {
    const char* name;
    std::string text;
    std::string lower;
    std::string upper;
  };
  // The marks @ [ ` { sit right beside the letter ranges A-Z and a-z, so a range one too wide
  // shows here. The GBK literals are split before the "a" because a hex escape would otherwise
  // take it as a further digit.
  const Row rows[] = {
      {"empty", "", "", ""},
      {"mixed", "Sh600000.sZ", "sh600000.sz", "SH600000.SZ"},
      {"digits and marks", "0-9_@[`{", "0-9_@[`{", "0-9_@[`{"},
      {"utf-8 kept", "ÄB行", "Äb行", "ÄB行"},
      {"gbk bytes kept",
       "\xD6\xD0"
       "a",
       "\xD6\xD0"
       "a",
       "\xD6\xD0"
       "A"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AsciiLower(row.text), row.lower);
    EXPECT_EQ(AsciiUpper(row.text), row.upper);
  }
}

TEST(AsciiText, CompareIgnoringCaseTakesOnlyAsciiLettersAsOne) {
  struct Row {
    const char* name;
    std::string text;
    std::string other;
    bool equal;
    bool starts;   // `text` starts with `other`
    size_t found;  // `other` in `text`
  };
  constexpr size_t kNowhere = std::string_view::npos;
  // '[' and '{' differ only in bit 0x20, like a letter's two cases; so do '@' and '`', and the GBK
  // bytes D6 D0 and F6 F0. A comparison that ignored that bit for every byte would take them as
  // equal. In the last row "cab" matches at 2, across the change of case in "abcABC".
  const Row rows[] = {
      {"both empty", "", "", true, true, 0},
      {"empty part", "Window", "", false, true, 0},
      {"same", "window", "window", true, true, 0},
      {"cases differ", "WinDow", "wINdOW", true, true, 0},
      {"prefix", "HTTPS://host", "https://", false, true, 0},
      {"inside", "<Item Version=\"2\">", "version", false, false, 6},
      {"longer part", "sh", "SH600000", false, false, kNowhere},
      {"one letter off", "window", "windaw", false, false, kNowhere},
      {"marks are not letters", "[", "{", false, false, kNowhere},
      {"at and backquote", "@`", "`@", false, false, kNowhere},
      {"utf-8 kept", "ÄB行", "äb行", false, false, kNowhere},
      {"utf-8 same", "ÄB行", "Äb行", true, true, 0},
      {"gbk bytes kept",
       "\xD6\xD0"
       "a",
       "\xF6\xF0"
       "A",
       false, false, kNowhere},
      {"last place", "abcABC", "cab", false, false, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(EqualsIgnoreCase(row.text, row.other), row.equal);
    // Equality must hold both ways round; prefix and search depend on which text is the part.
    EXPECT_EQ(EqualsIgnoreCase(row.other, row.text), row.equal);
    EXPECT_EQ(StartsWithIgnoreCase(row.text, row.other), row.starts);
    EXPECT_EQ(FindIgnoreCase(row.text, row.other), row.found);
  }
}

TEST(AsciiText, FindIgnoringCaseStartsWhereItIsTold) {
  // Starting at 1 passes over the match at 0. The answer, 5, counts from the start of the text,
  // not from the offset.
  EXPECT_EQ(FindIgnoreCase("Name name NAME", "name", 1), 5u);
  EXPECT_EQ(FindIgnoreCase("Name name NAME", "name", 6), 10u);
  EXPECT_EQ(FindIgnoreCase("Name", "name", 1), std::string_view::npos);
  // An empty part is found at the offset itself, up to and including the text's length: 4 still
  // fits "Name", 5 does not.
  EXPECT_EQ(FindIgnoreCase("Name", "", 4), 4u);
  EXPECT_EQ(FindIgnoreCase("Name", "", 5), std::string_view::npos);
}

}  // namespace
}  // namespace zov
