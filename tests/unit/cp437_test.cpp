#include "host/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <string>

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
  std::string all;
  for (int b = 0x80; b < 256; ++b) all += static_cast<char>(b);
  all += "plain ASCII\r\n";
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
  EXPECT_EQ(Cp437ToUtf8("caf\x82"), "caf\xc3\xa9");
  EXPECT_EQ(Utf8ToCp437("Montr\xc3\xa9"
                        "al \xe2\x80\x94 she \xe2\x82\xac"),
            "Montr\x82"
            "al -- she EUR");
  EXPECT_EQ(Utf8ToCp437("a\xf0\x9f\x98\x80z"), "a?z");  // no form and no transliteration
  EXPECT_EQ(Utf8ToCp437("a\x82z"), "a\x82z");           // not UTF-8: taken as it stands
}

// The nearest PC characters come from the C library's transliteration under a locale of its
// own: the same in the C locale (a cron job's) as in a UTF-8 one.
TEST(Cp437, NearestCharactersWhateverTheLocale) {
  const struct {
    const char* utf8;
    const char* nearest;  // "" for none
  } kCases[] = {
      {"\xe2\x80\x94", "--"},  {"\xe2\x80\x9c", "\""},   {"\xe2\x80\x9d", "\""},  {"\xe2\x80\x99", "'"},
      {"\xe2\x80\xa6", "..."}, {"\xc5\x82", "l"},        {"\xe2\x82\xac", "EUR"}, {"\xc5\x93", "oe"},
      {"\xc5\x91", "o"},       {"\xf0\x9f\x98\x80", ""}, {"\xe2\x98\xba", ":)"},
  };
  const std::string before = setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "C.UTF-8"}) {
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr) << locale;
    for (const auto& c : kCases) {
      char32_t codePoint;
      ASSERT_GT(DecodeUtf8(c.utf8, codePoint), 0);
      EXPECT_EQ(NearestCp437(codePoint), c.nearest) << locale << " " << c.utf8;
    }
  }
  setlocale(LC_ALL, before.c_str());
}

TEST(Cp437, AsciiStandIns) {
  EXPECT_EQ(Cp437ToAscii('A'), 'A');
  EXPECT_EQ(Cp437ToAscii(0x82), 'e');
  EXPECT_EQ(Cp437ToAscii(0xCD), '=');
  EXPECT_EQ(Cp437ToAscii(0xB3), '|');
  // Symbols get no letter or digit.
  for (int b : {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF})
    EXPECT_EQ(Cp437ToAscii(static_cast<uint8_t>(b)), '#') << b;
  EXPECT_EQ(Cp437ToAscii(0xAB), '?');  // one half
  EXPECT_EQ(Cp437ToAscii(0xAC), '?');  // one quarter
}
