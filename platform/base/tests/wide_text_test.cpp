/*
 * Converts UTF-8 to wide and UTF-16 text and back, first with valid text that must survive the
 * round trip, then with malformed text that must turn into U+FFFD instead of failing. The expected
 * sizes and values assume a 32-bit wchar_t, which holds any code point in one unit.
 */
#include <gtest/gtest.h>
#include <zov/text_encoding.h>

namespace zov {
namespace {

// U+1F600 takes one wide unit but two UTF-16 units, a surrogate pair. The "embedded zero" string
// is built with an explicit length, as it would otherwise end at the zero.
TEST(WideText, RoundTrips) {
  struct Case {
    const char* name;
    std::string utf8;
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
  // Five characters of three bytes each.
  EXPECT_EQ(WideToUtf8(Utf8ToWide("行情服务器")).size(), 15u);
}

// Each maximal ill-formed subsequence becomes one U+FFFD (the Unicode
// standard's "U+FFFD substitution of maximal subparts", chapter 3, table 3-8).
TEST(WideText, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::wstring wide;
  };
  // E8 A1 is a valid start of a character, so the pair becomes one replacement. C0 can start
  // nothing and AF cannot stand alone, so C0 AF becomes two.
  const Case cases[] = {
      {"lone 0xFF", "\xFF", L"\xFFFD"},
      {"lone 0xFE", "\xFE", L"\xFFFD"},
      {"stray continuation",
       "a\x80"
       "b",
       L"a\xFFFD"
       L"b"},
      {"truncated two-byte at the end", "a\xC3", L"a\xFFFD"},
      {"truncated three-byte then ascii", "\xE8\xA1x", L"\xFFFDx"},
      {"truncated three-byte at the end", "\xE8\xA1", L"\xFFFD"},
      {"truncated four-byte at the end", "\xF0\x9F\x98", L"\xFFFD"},
      {"truncated then a whole character", "\xE8\xA1\xE8\xA1\x8C", L"\xFFFD\x884C"},
      {"overlong two-byte slash", "\xC0\xAF", L"\xFFFD\xFFFD"},
      {"overlong two-byte NUL", "\xC0\x80", L"\xFFFD\xFFFD"},
      {"overlong three-byte", "\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},
      {"overlong four-byte", "\xF0\x80\x80\xAF", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"encoded high surrogate", "\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},
      {"encoded low surrogate", "\xED\xBF\xBF", L"\xFFFD\xFFFD\xFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"embedded NUL kept", std::string("a\0\xFF", 3), std::wstring(L"a\0\xFFFD", 3)},
      {"last code point kept", "\xF4\x8F\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x10FFFF))},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Utf8ToWide(row.utf8), row.wide);
  }
  // Surrogates and values past U+10FFFF have no UTF-8 form; both come out as EF BF BD, which is
  // U+FFFD.
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
  // A low surrogate with no high one before it is replaced, and the a after it is kept. The
  // expected literal is split because \xBDa would take the a as a hex digit.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xDC00') + u"a"),
            "\xEF\xBF\xBD"
            "a");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zov
