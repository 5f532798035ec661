#include <gtest/gtest.h>
#include <zov/text_encoding.h>

#include <string>

namespace {

// "中文" in GBK is D6 D0 CE C4.
const std::string kGbkChinese("\xD6\xD0\xCE\xC4", 4);

TEST(TextEncoding, GbkRoundTrip) {
  EXPECT_EQ(zov::GbkToUtf8(kGbkChinese), "中文");
  EXPECT_EQ(zov::Utf8ToGbk("中文"), kGbkChinese);
  EXPECT_EQ(zov::GbkToUtf8("abc"), "abc");
  EXPECT_EQ(zov::GbkToUtf8(""), "");
}

TEST(TextEncoding, BadGbkBytesAreDropped) {
  // A lone lead byte at the end is a truncated sequence.
  EXPECT_EQ(zov::GbkToUtf8(kGbkChinese + "\xD6"), "中文");
}

// Text that is not UTF-8 (GBK bytes read as UTF-8) loses only its bad bytes;
// the conversion stops at the end of the input instead of reading past it.
TEST(TextEncoding, BadUtf8BytesAreDroppedOnTheWayToGbk) {
  struct Row {
    const char* name;
    std::string utf8;
    std::string gbk;
  };
  const Row rows[] = {
      {"gbk bytes only", kGbkChinese + "\n", "\n"},
      {"bad byte between good text",
       "中\xFF"
       "a",
       "\xD6\xD0"
       "a"},
      {"bad byte at the end", "中文\xFF", kGbkChinese},
      // C3 A9 happens to be UTF-8 ("é", A8 A6 in GBK).
      {"lines of gbk bytes", "\xC3\xFB\xB3\xC6\n\xB9\xF3\xD6\xDD\xC3\xA9\xCC\xA8\n", "\n\xA8\xA6\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(zov::Utf8ToGbk(row.utf8), row.gbk);
  }
}

TEST(TextEncoding, Utf8Validity) {
  struct Row {
    const char* name;
    std::string bytes;
    bool valid;
    std::string cleaned;
  };
  const Row rows[] = {
      {"ascii", "abc", true, "abc"},
      {"chinese", "中文", true, "中文"},
      {"gbk bytes", kGbkChinese, false, ""},
      {"overlong slash",
       "a\xC0\xAF"
       "b",
       false, "ab"},
      {"surrogate", "\xED\xA0\x80", false, ""},
      {"truncated", "中\xE6\x96", false, "中"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(zov::IsValidUtf8(row.bytes), row.valid);
    EXPECT_EQ(zov::DropInvalidUtf8(row.bytes), row.cleaned);
  }
}

}  // namespace

TEST(TextEncoding, Utf8HeadNeverEndsInsideACharacter) {
  struct Row {
    const char* name;
    std::string text;
    size_t max_bytes;
    std::string head;
  };
  const Row rows[] = {
      {"short text whole", "abc", 200, "abc"},
      {"ascii cut at the limit", "abcdef", 4, "abcd"},
      {"three-byte character that does not fit", "ab中文", 4, "ab"},
      {"three-byte character that fits", "ab中文", 5, "ab中"},
      {"four-byte character", "a\xF0\x9F\x98\x80z", 3, "a"},
      {"continuation bytes only", "\x80\x80\x80\x80\x80", 2, "\x80\x80"},
      {"zero", "中", 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(std::string(zov::Utf8Head(row.text, row.max_bytes)), row.head);
  }
}
