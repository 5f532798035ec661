/*
 * Checks the UTF-8, wide and UTF-16 conversions in both directions, first on valid text that must
 * survive the round trip, then on malformed input that must come out as U+FFFD instead of failing.
 */
#include <app/text_conversion.h>
#include <gtest/gtest.h>

namespace quorvel::app {
namespace {

TEST(TextConversion, RoundTrips) {
  struct Case {
    const char* name;
    std::string utf8;
    // A wide unit holds a whole code point here, so the emoji counts 1, while UTF-16 needs a
    // surrogate pair and counts 2.
    size_t wide_units;
    size_t utf16_units;
  };
  const Case cases[] = {
      {"chinese", "行情服务器", 5, 5},
      {"empty", "", 0, 0},
      {"ascii", "abc", 3, 3},
      {"embedded zero", std::string("a\0b", 3), 3, 3},
      {"outside the basic plane", "\xF0\x9F\x98\x80", 1, 2},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    std::wstring wide = Utf8ToWide(row.utf8);
    EXPECT_EQ(wide.size(), row.wide_units);
    EXPECT_EQ(WideToUtf8(wide), row.utf8);
    std::u16string utf16 = Utf8ToUtf16(row.utf8);
    EXPECT_EQ(utf16.size(), row.utf16_units);
    EXPECT_EQ(Utf16ToUtf8(utf16), row.utf8);
  }
  // Five Chinese characters at three UTF-8 bytes each give 15.
  EXPECT_EQ(WideToUtf8(Utf8ToWide("行情服务器")).size(), 15u);
}

TEST(TextConversion, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
  };
  // E8 A1 is a valid start cut short, so the pair yields one U+FFFD; C0 AF and ED A0 80 can never
  // start a valid sequence, so each byte yields its own. Literals are split before "b" because \x
  // would swallow it as a hex digit.
  const Case cases[] = {
      {"lone 0xFF", "\xFF", L"\xFFFD"},
      {"truncated sequence then ascii", "\xE8\xA1x", L"\xFFFDx"},
      {"overlong", "\xC0\xAF", L"\xFFFD\xFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},
      {"stray continuation",
       "a\x80"
       "b",
       L"a\xFFFD"
       L"b"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf8ToWide(row.utf8), row.wide);
  }
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00') + u"a"),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quorvel::app
