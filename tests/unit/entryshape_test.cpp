/*
 * Checks the conversions between a stored record and an entry's exported or imported form. On the
 * way out, ShapeForExport turns a stored date, heading and text into a full date and trimmed
 * UTF-8. On the way in, UTF-8 is checked, mapped to code page 437 and cut to the field, and ISO
 * dates become month, day and two-digit year. Several tests run both directions against each
 * other, so a change to the character table or the two-digit rule has to suit both.
 */
#include "formats/entryshape.h"

#include <gtest/gtest.h>

#include "dates/storeddate.h"
#include "host/cp437.h"

namespace penwick {
namespace {

// The reference year for two-digit years: 45 becomes 2045, while 46 becomes 1946.
constexpr int kYear = 2026;

TEST(EntryShape, StoredDatesBecomeFullDatesByTheTwoDigitRule) {
  struct Case {
    const char* stored;
    bool calendar;
    int year, month, day;
  };
  // clang-format off
  const Case cases[] = {
      {"12/21/93", true, 1993, 12, 21},
      {"01/05/05", true, 2005, 1, 5},
      {"07/04/45", true, 2045, 7, 4},
      {"07/04/46", true, 1946, 7, 4},
      {"02/29/00", true, 2000, 2, 29},  // 2000 is a leap year
      {"02/29/01", false, 1900, 1, 1},
      {"04/31/93", false, 1900, 1, 1},
      {"13/01/93", false, 1900, 1, 1},
      {"00/10/93", false, 1900, 1, 1},
      {"12-21-93", true, 1993, 12, 21},  // separators are skipped, as the date formatting does
      {"ab/cd/ef", false, 1900, 1, 1},
      {"        ", false, 1900, 1, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    ExportedEntry e = ShapeForExport(c.stored, "", "", kYear);
    EXPECT_EQ(e.calendarDate, c.calendar) << c.stored;
    EXPECT_EQ(e.date.year, c.year) << c.stored;
    EXPECT_EQ(e.date.month, c.month) << c.stored;
    EXPECT_EQ(e.date.day, c.day) << c.stored;
    // The stored text is kept exactly as it was, even when it is no date.
    EXPECT_EQ(e.storedDate, c.stored);
  }
}

TEST(EntryShape, ExportTrimsPaddingAndMapsEveryByteThroughTheTable) {
  // In code page 437 the byte 0x82 is é and 0x01 is a smiling face. The heading is then padded
  // with blanks to 20 bytes, as a stored one is.
  std::string heading = "Caf\x82 \x01";
  heading.resize(20, ' ');
  // The padding ends in a zero byte, which has to be trimmed along with the blanks, while the two
  // blanks between the words stay.
  std::string text = std::string("two  blanks\x0A") + std::string(2600, ' ') + std::string(1, '\0');
  ExportedEntry e = ShapeForExport("12/21/93", heading, text, kYear);
  EXPECT_EQ(e.title, "Caf\u00e9 \u263a");
  EXPECT_EQ(e.body, "two  blanks\u25d9");  // 0x0A is a glyph in a record, not a line end

  std::string all;
  // Zero is left out because it is exported as a blank and so couldn't come back as itself.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string back;
  bool mapped = false, cut = false;
  // The limit counts record bytes, and 1000 is well above the 255 here, so nothing may be cut.
  ASSERT_TRUE(Utf8ToRecordText(RecordTextToUtf8(all), back, 1000, mapped, cut));
  EXPECT_EQ(back, all);
  EXPECT_FALSE(mapped || cut);
  EXPECT_EQ(RecordTextToUtf8(std::string(1, '\0')), " ");

  // Printable ASCII is taken in runs: every byte, at every place beside a run, is still
  // converted alone.
  for (size_t before = 0; before <= 40; ++before)
    for (int b = 0; b < 256; ++b) {
      // The tested byte follows 0 to 40 plain letters and precedes 20 more, so it meets a run at
      // each of these offsets, whatever block size the conversion works in.
      const std::string bytes = std::string(before, 'a') + static_cast<char>(b) + std::string(20, 'z');
      std::string expected;
      for (unsigned char c : bytes) AppendUtf8(expected, Cp437ToUnicode(c));
      ASSERT_EQ(RecordTextToUtf8(bytes), expected) << before << " " << b;
    }
}

TEST(EntryShape, AnEntryShapedAgainHoldsOnlyTheNewRecord) {
  // The reused entry first holds a long text and a valid date, so anything left over shows against
  // the shorter records. The first of these has no calendar date, which must reset the date; the
  // next must set it again.
  const std::string text = std::string("long text ") + std::string(2000, 'x');
  ExportedEntry reused = ShapeForExport("12/21/93", "first heading", text, kYear);
  for (const char* date : {"ab/cd/ef", "01/05/05"}) {
    ShapeForExport(date, "second", "short \x82", kYear, reused);
    const ExportedEntry fresh = ShapeForExport(date, "second", "short \x82", kYear);
    EXPECT_EQ(reused.storedDate, fresh.storedDate);
    EXPECT_EQ(reused.title, fresh.title);
    EXPECT_EQ(reused.body, fresh.body);
    EXPECT_EQ(reused.calendarDate, fresh.calendarDate);
    EXPECT_EQ(reused.date.year, fresh.date.year);
    EXPECT_EQ(reused.date.month, fresh.date.month);
    EXPECT_EQ(reused.date.day, fresh.date.day);
  }
}

TEST(EntryShape, Utf8IsDecodedCheckedAndCut) {
  struct Case {
    std::string utf8;
    // The limit applies to the converted bytes, not to the UTF-8: one euro sign becomes three
    // letters, so after "ab" a limit of 4 leaves room for "EU".
    size_t limit;
    bool valid;
    std::string bytes;
    bool mapped, cut;
  };
  // clang-format off
  const Case cases[] = {
      {"caf\xc3\xa9", 10, true, "caf\x82", false, false},
      {"\xe2\x98\xba", 10, true, "\x01", false, false},
      {"\xe2\x82\xac 5", 10, true, "EUR 5", true, false},    // the euro sign has no form: its nearest
      {"ab\xe2\x82\xac", 4, true, "abEU", true, true},      // cut inside them
      {"\xf0\x9f\x98\x80", 10, true, "?", true, false},      // none at all
      {"abcdef", 3, true, "abc", false, true},
      {"abc   ", 3, true, "abc", false, false},              // blanks past the end are padding
      {"ab\xc3", 10, false, "", false, false},               // cut off inside a character
      {"a\x82z", 10, false, "", false, false},               // a code page 437 byte, not UTF-8
      {"\xed\xa0\x80", 10, false, "", false, false},         // a surrogate
      {"\xc0\xaf", 10, false, "", false, false},             // overlong
      {std::string("abc") + "\xff", 2, false, "", false, false},  // checked past the limit too
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string out;
    bool mapped = false, cut = false;
    EXPECT_EQ(Utf8ToRecordText(c.utf8, out, c.limit, mapped, cut), c.valid) << c.utf8;
    // For invalid input only the answer is checked; the other columns of those rows are fillers.
    if (!c.valid) continue;
    EXPECT_EQ(out, c.bytes) << c.utf8;
    EXPECT_EQ(mapped, c.mapped) << c.utf8;
    EXPECT_EQ(cut, c.cut) << c.utf8;
  }
}

TEST(EntryShape, ImportedDatesAreStoredAsMonthDayYear) {
  struct Case {
    const char* iso;
    bool valid;
    const char* stored;
    // A note is due just where the stored digits read back as another year: 1850 is stored as 50,
    // which is read as 1950.
    bool noted;
  };
  // clang-format off
  const Case cases[] = {
      {"1993-12-21", true, "12/21/93", false},
      {"2045-07-04", true, "07/04/45", false},
      {"2046-07-04", true, "07/04/46", true},   // 46 reads back as 1946
      {"1946-07-04", true, "07/04/46", false},
      {"1850-01-31", true, "01/31/50", true},
      {"2024-02-29", true, "02/29/24", false},
      {"2023-02-29", false, "", false},
      {"2024-13-01", false, "", false},
      {"2024-1-01", false, "", false},
      {"2024/01/01", false, "", false},
      {"", false, "", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    CivilDate date;
    ASSERT_EQ(ParseIsoDate(c.iso, date), c.valid) << c.iso;
    if (!c.valid) continue;
    std::vector<std::string> notes;
    EXPECT_EQ(StoredDateOf(date, kYear, notes), c.stored) << c.iso;
    EXPECT_EQ(!notes.empty(), c.noted) << c.iso;
  }
}

TEST(EntryShape, BodyLinesAreJoinedWithOneBlankAndCutToTheField) {
  BodyBuilder body;
  // A carriage return with a line feed is one line end, and either alone is one too, so each gives
  // a single blank.
  ASSERT_TRUE(body.AddText("one\r\ntwo\nthree\rfour"));
  // An empty line still gets its joining blank, which is why two blanks stand before "five".
  ASSERT_TRUE(body.AddLine(""));
  ASSERT_TRUE(body.AddLine("five"));
  ImportedEntry entry;
  body.Finish(entry);
  EXPECT_EQ(entry.text, "one two three four  five");
  EXPECT_TRUE(entry.notes.empty());

  BodyBuilder longBody;
  ASSERT_TRUE(longBody.AddLine(std::string(2000, 'a')));
  ASSERT_TRUE(longBody.AddLine(std::string(2000, 'b')));
  ImportedEntry cut;
  longBody.Finish(cut);
  ASSERT_EQ(cut.text.size(), 2622u);
  // The joined text would be 2000 + 1 + 2000 = 4001 bytes. The joining blank is at index 2000, and
  // the cut at 2622 falls among the b's.
  EXPECT_EQ(cut.text.substr(1999, 3), "a b");
  ASSERT_EQ(cut.notes.size(), 1u);
  EXPECT_NE(cut.notes[0].find("2622"), std::string::npos);

  ImportedEntry heading;
  ASSERT_TRUE(ShapeHeading("a heading of more than twenty", heading));
  EXPECT_EQ(heading.heading, "a heading of more th");
  // The heading field holds 20 bytes. The full title is kept here when it doesn't fit, so the cut
  // loses nothing.
  EXPECT_EQ(heading.titleInText, "a heading of more than twenty");
  ASSERT_EQ(heading.notes.size(), 1u);
  // 0xC3 opens a two-byte character, and "(" can't continue it, so the heading is refused.
  EXPECT_FALSE(ShapeHeading("bad \xc3(", heading));
}

}  // namespace
}  // namespace penwick
