/*
 * Checks bytes to hex and back: output is lower case, input may be either case, and bad input
 * gives nullopt, not partial bytes.
 */
#include "zov/hex_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HexText, BytesGoToHexAndBackWhateverTheirValue) {
  const std::string every_byte = [] {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
  }();
  // The length is given because the first byte is NUL; the bare literal would read as empty.
  EXPECT_EQ(zov::HexOf(std::string_view("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(zov::HexOf(""), "");
  EXPECT_EQ(zov::BytesOfHex(zov::HexOf(every_byte)), every_byte);
  EXPECT_EQ(zov::BytesOfHex("00FFa0"), std::string("\x00\xff\xa0", 3));
}

TEST(HexText, AnythingButAnEvenRunOfDigitsIsRefused) {
  for (const char* bad : {"0", "abc", "0g", " 00", "00 ", "-1", "0x00"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(zov::BytesOfHex(bad), std::nullopt);
  }
  // No digits is an even run too: it succeeds with no bytes.
  EXPECT_EQ(zov::BytesOfHex(""), std::string());
  EXPECT_EQ(zov::HexDigitValue('7'), 7);
  EXPECT_EQ(zov::HexDigitValue('F'), 15);
  EXPECT_EQ(zov::HexDigitValue('g'), -1);
}

}  // namespace
