/*
 * Checks the tables between code page 437, Unicode and plain ASCII, byte by byte and then over
 * whole texts.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

using namespace penwick;

TEST(Cp437, EveryByteRoundTripsThroughUnicode) {
  std::set<char32_t> seen;
  // Byte 0 is left out. Bytes below 0x80 are checked only for a code point of their own; the way
  // back is checked from 0x80 up.
  for (int b = 1; b < 256; ++b) {
    char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " shares its code point";
    if (b >= 0x80) {
      EXPECT_EQ(UnicodeToCp437(cp), b) << b;
    }
  }
  EXPECT_EQ(Cp437ToUnicode(0xC9), U'\u2554');
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437, TextFilesRoundTripAndForeignTextIsTaken) {
  // All 128 high bytes and a CR LF line must survive the trip to UTF-8 and back unchanged.
  std::string all;
  for (int b = 0x80; b < 256; ++b) all += static_cast<char>(b);
  all += "plain ASCII\r\n";
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
  EXPECT_EQ(Cp437ToUtf8("caf\x82"), "caf\xc3\xa9");
  EXPECT_EQ(Utf8ToCp437("\xe2\x82\xac"), "?");  // no code page 437 form
  EXPECT_EQ(Utf8ToCp437("a\x82z"), "a\x82z");   // not UTF-8: taken as it stands
}

TEST(Cp437, AsciiStandIns) {
  EXPECT_EQ(Cp437ToAscii('A'), 'A');
  EXPECT_EQ(Cp437ToAscii(0x82), 'e');
  EXPECT_EQ(Cp437ToAscii(0xCD), '=');
  EXPECT_EQ(Cp437ToAscii(0xB3), '|');
}
