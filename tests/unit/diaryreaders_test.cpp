/*
 * Feeds diary text in the jrnl and JSON formats through ReadJrnl and ReadJson, and checks the
 * entries, notes, line numbers and errors that come out. Import serves a string to an InputSource
 * in pieces and gathers what the reader passes to its sink; Export runs records through a
 * DiaryWriter, so that the round trip can compare both directions. ReadJsonWith and ExpectSame run
 * the JSON reader with and without threads and compare the two outcomes, the reading without
 * threads being the measure. A small chunk size makes stamps, characters and line ends fall across
 * reads, and results must not depend on it.
 */
#include "formats/diaryreaders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "formats/diarywriters.h"

namespace penwick {
namespace {

// Both the readers and ShapeForExport get this fixed year, so what becomes of a date does not
// change with the day the tests run.
constexpr int kYear = 2026;

// The default comparison goes field by field and counts blanks, so both sides must be padded the
// same way first; Stored does that for entries from a reader.
struct Record {
  std::string date, heading, text;
  bool operator==(const Record&) const = default;
};

// Since resize also shortens, a longer text loses its tail: Padded("abc", 2) gives "ab", and
// Padded("abc", 5) gives "abc" and two blanks.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// What one reading gave. entries and lines grow together in the sink, so lines[i] is the line told
// for entries[i]. Entries passed on before an error stay here even when end is BadInput.
struct Imported {
  ReadEnd end;
  BadInput bad;
  std::vector<ImportedEntry> entries;
  std::vector<int> lines;
};

// Reads input to its end or to the first error and returns what reached the sink. The callback
// holds references to input and at, which both live until the reader returns. jsonLimit counts for
// JSON alone; ReadJrnl takes no such limit.
Imported Import(DiaryFormat format, const std::string& input, size_t chunk = 4096,
                uint64_t jsonLimit = kJsonValueLimit) {
  size_t at = 0;
  InputSource in(
      [&](char* data, size_t size) {
        // The count falls to 0 once at reaches the end, which is how the source learns that the
        // input is over. Ten bytes asked for seven at a time come as 7, 3 and then 0.
        size_t n = std::min(size, input.size() - at);
        std::memcpy(data, input.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      chunk);
  Imported result;
  EntrySink take = [&](ImportedEntry& entry, int line) {
    // The entry arrives by reference, so it is copied: the result must not depend on what the
    // reader does with its own object after this call.
    result.entries.push_back(entry);
    result.lines.push_back(line);
    // True asks for the next entry; a false here would end the reading as Stopped.
    return true;
  };
  result.end = format == DiaryFormat::Json ? ReadJson(in, kYear, take, result.bad, jsonLimit)
                                           : ReadJrnl(in, kYear, take, result.bad);
  return result;
}

// Begin, one Add for each record and Finish all append to the same string, and must run in this
// order to give a whole document. The dates are shaped with the year that Import uses, so a
// two-digit year means the same on the way out and back.
std::string Export(DiaryFormat format, const std::vector<Record>& records) {
  DiaryWriter writer(format, {"work", "12/01/93", "notes"});
  std::string out;
  writer.Begin(out);
  for (const Record& r : records) writer.Add(ShapeForExport(r.date, r.heading, r.text, kYear), out);
  writer.Finish(out);
  return out;
}

// An entry as the diary stores it: the fields padded to their widths.
Record Stored(const ImportedEntry& e) {
  // The widths add up to 8 + 20 + 2622 = 2650 characters. After this padding, an entry whose
  // heading lost its trailing blanks equals one that kept them.
  return {Padded(e.date, 8), Padded(e.heading, 20), Padded(e.text, 2622)};
}

// One input holds the unusual forms together: a byte order mark, CR LF beside LF, the placeholder
// title, a year that two digits cannot hold, a stamp without a title and empty lines inside a
// text.
TEST(DiaryReaders, JrnlEntriesAsJrnlWritesThem) {
  const std::string input =
      "\xEF\xBB\xBF[2024-03-01 09:15] Went hiking. It was great.\r\n"
      "More text\r\n"
      "\r\n"
      "[2024-03-02 10:00] Untitled\n"
      "\n"
      "[1850-03-03 23:59] A very long heading without a mark\n"
      "first\n"
      "\n"
      "\n"
      "after two empty lines\n"
      "[2024-03-04 00:00]\n"
      "[2024-03-05 00:00] v1.2 released\n";
  Imported got = Import(DiaryFormat::Jrnl, input);
  ASSERT_EQ(got.end, ReadEnd::Done) << got.bad.message;
  ASSERT_EQ(got.entries.size(), 5u);
  EXPECT_EQ(got.lines, (std::vector<int>{1, 4, 6, 11, 12}));
  EXPECT_EQ(got.entries[0].date, "03/01/24");
  EXPECT_EQ(got.entries[0].heading, "Went hiking.");
  // What follows the sentence mark on the title line starts the text, and the next line joins it
  // after one blank. The empty line before the next stamp leaves nothing behind.
  EXPECT_EQ(got.entries[0].text, "It was great. More text");
  EXPECT_TRUE(got.entries[0].notes.empty());
  // "Untitled" is what the jrnl export writes for an empty heading, so it is read back as an empty
  // one.
  EXPECT_EQ(got.entries[1].heading, "");
  EXPECT_EQ(got.entries[1].text, "");
  // The stored date has room for two digits of the year, so 1850 becomes 50 and the century is
  // lost; one of the two notes tells that.
  EXPECT_EQ(got.entries[2].date, "03/03/50");
  // The cut comes after exactly 20 characters, here just behind the word, so the heading ends in a
  // blank.
  EXPECT_EQ(got.entries[2].heading, "A very long heading ");
  // Each line end inside a text becomes one blank: the three between "first" and "after" give
  // three blanks.
  EXPECT_EQ(got.entries[2].text, "A very long heading without a mark first   after two empty lines");
  EXPECT_EQ(got.entries[2].notes.size(), 2u);  // the year, and the title kept in the text
  EXPECT_EQ(got.entries[3].heading, "");
  EXPECT_EQ(got.entries[4].heading, "v1.2 released");  // a mark inside a word ends nothing
}

TEST(DiaryReaders, JsonEntriesWithOrWithoutTheStoredDate) {
  const std::string input = R"({"diary": {"name": "x", "more": [1, {"a": null}]},
    "entries": [
      {"date": "1993-12-21", "time": "08:00", "title": "Caf\u00e9 \u20ac", "body": "one\ntwo\r\nthree",
       "tags": ["@home"], "starred": false},
      {"date": "2024-01-01", "stored_date": "13/45/99", "title": "", "body": ""},
      {"stored_date": "1/2/3"}
    ]})";
  Imported got = Import(DiaryFormat::Json, input);
  ASSERT_EQ(got.end, ReadEnd::Done) << got.bad.message;
  ASSERT_EQ(got.entries.size(), 3u);
  EXPECT_EQ(got.lines, (std::vector<int>{3, 5, 6}));
  EXPECT_EQ(got.entries[0].date, "12/21/93");
  // The accented letter has a byte of its own in the record's character set, while the euro sign
  // has none and takes three characters instead of one.
  EXPECT_EQ(got.entries[0].heading, "Caf\x82 EUR");
  // An escaped CR LF counts as one line end and gives one blank, as \n does.
  EXPECT_EQ(got.entries[0].text, "one two three");
  EXPECT_EQ(got.entries[0].notes.size(), 1u);  // the euro sign
  EXPECT_EQ(got.entries[1].date, "13/45/99");  // the stored date wins, calendar date or not
  // A stored date is taken as it stands, calendar date or not, and filled with three blanks to its
  // width of 8.
  EXPECT_EQ(got.entries[2].date, "1/2/3   ");
  EXPECT_EQ(got.entries[2].notes.size(), 1u);
}

// A title longer than the heading: the heading takes its first 20 characters and the whole
// title starts the text, one blank before the rest, whichever key of a JSON entry comes first.
TEST(DiaryReaders, ATitleLongerThanTheHeadingIsKeptWholeInTheText) {
  // The wording of the note is compared in full and is the same for both formats.
  const std::string kept = "title longer than a heading, kept whole in the text";
  // Long enough to pass the text's width together with the title. The title's 30 characters and a
  // blank take 31 places, so 2622 - 31 = 2591 of the 2600 letters stay and 9 are cut, which adds a
  // second note.
  const std::string long2600(2600, 'x');
  // The notes are compared as a whole list, so a missing, extra or misplaced one fails the case.
  // The titles sit around the limit: one has 21 characters and is kept in the text, while another
  // has 20 and trailing blanks, which do not make it too long.
  struct Case {
    const char* what;
    DiaryFormat format;
    std::string input;
    std::string heading, text;
    std::vector<std::string> notes;
  };
  // clang-format off
  const Case cases[] = {
      {"jrnl, a mark ends the title", DiaryFormat::Jrnl,
       "[2024-01-01 10:00] Walked to the old mill by the river. Then home\nfor tea\n",
       "Walked to the old mi", "Walked to the old mill by the river. Then home for tea", {kept}},
      {"jrnl, no text", DiaryFormat::Jrnl, "[2024-01-01 10:00] A title of twenty-one\n",
       "A title of twenty-on", "A title of twenty-one", {kept}},
      {"jrnl, twenty and blanks", DiaryFormat::Jrnl, "[2024-01-01 10:00] Exactly twenty chars      \nbody\n",
       "Exactly twenty chars", "body", {}},
      {"JSON, the body first", DiaryFormat::Json,
       R"({"entries": [{"body": "the text", "date": "2024-01-01", "title": "On the train\nto the coast again"}]})",
       "On the train to the ", "On the train to the coast again the text", {kept}},
      {"JSON, no body", DiaryFormat::Json,
       R"({"entries": [{"date": "2024-01-01", "title": "Caf\u00e9 with the neighbours"}]})",
       "Caf\x82 with the neighb", "Caf\x82 with the neighbours", {kept}},
      {"JSON, both over the text's width", DiaryFormat::Json,
       R"({"entries": [{"date": "2024-01-01", "title": "A title of thirty characters..", "body": ")" + long2600 + R"("}]})",
       "A title of thirty ch", "A title of thirty characters.. " + long2600.substr(0, 2622 - 31),
       {kept, "text cut to 2622 characters"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A stamp such as [2024-01-01 10:00] has 18 characters, so pieces of 7 bytes cannot hold one
    // whole, and many keys are split as well.
    Imported got = Import(c.format, c.input, 7);
    ASSERT_EQ(got.end, ReadEnd::Done) << c.what << ": " << got.bad.message;
    ASSERT_EQ(got.entries.size(), 1u) << c.what;
    EXPECT_EQ(got.entries[0].heading, c.heading) << c.what;
    EXPECT_EQ(got.entries[0].text, c.text) << c.what;
    EXPECT_EQ(got.entries[0].notes, c.notes) << c.what;
  }
}

// Characters the PC set lacks become their nearest ones (the C library's transliteration),
// '?' where there are none, in either format; the entry says it was changed.
TEST(DiaryReaders, CharactersOutsideThePcSetBecomeTheirNearest) {
  // Pairs of UTF-8 input and the bytes expected in the record. Some literals are split behind a \x
  // escape because such an escape takes in as many hexadecimal digits as follow: in "\x82al" the
  // letter a would become part of the number.
  const struct {
    const char* utf8;
    const char* record;
  } kChars[] = {
      {"Montr\xc3\xa9"
       "al",
       "Montr\x82"
       "al"},
      {"\xe2\x80\x94", "--"},
      {"\xe2\x80\x9cq\xe2\x80\x9d", "\"q\""},
      {"it\xe2\x80\x99s", "it's"},
      {"\xe2\x80\xa6", "..."},
      {"\xc5\x81\xc3\xb3"
       "d\xc5\xba",
       "L\xa2"
       "dz"},
      {"5\xe2\x82\xac", "5EUR"},
      {"c\xc5\x93ur", "coeur"},
      {"\xf0\x9f\x98\x80", "?"},
  };
  // The samples are joined by blanks into one body and the expected bytes in step with them, so a
  // single comparison covers the whole table.
  std::string body, want;
  for (const auto& c : kChars) {
    body += std::string(body.empty() ? "" : " ") + c.utf8;
    want += std::string(want.empty() ? "" : " ") + c.record;
  }
  const std::string jrnl = "[2024-01-01 10:00] Plain\n" + body + "\n\n[2024-01-02 10:00] Plain\nplain\n";
  // The samples go into the JSON string as raw UTF-8. That works because none of them holds a
  // plain quote, a backslash or a control character; a new sample with one of these would have to
  // be escaped here.
  const std::string json = R"({"entries": [{"date": "2024-01-01", "title": "Plain", "body": ")" + body +
                           R"("}, {"date": "2024-01-02", "title": "Plain", "body": "plain"}]})";
  for (const auto& [format, input] :
       {std::pair{DiaryFormat::Jrnl, jrnl}, std::pair{DiaryFormat::Json, json}}) {
    Imported got = Import(format, input);
    ASSERT_EQ(got.end, ReadEnd::Done) << got.bad.message;
    ASSERT_EQ(got.entries.size(), 2u);
    EXPECT_EQ(got.entries[0].text, want);
    // Many characters were changed, yet the entry carries one note for them together.
    ASSERT_EQ(got.entries[0].notes.size(), 1u);
    EXPECT_NE(got.entries[0].notes[0].find("nearest"), std::string::npos) << got.entries[0].notes[0];
    // The second entry holds plain letters alone, so a note here would be one carried over from
    // the entry before.
    EXPECT_TRUE(got.entries[1].notes.empty());
  }
}

TEST(DiaryReaders, MalformedInputNamesItsLine) {
  // line and message say where and how the reading must fail. input is a std::string because some
  // cases hold a NUL byte, at which a plain C string would end.
  struct Case {
    const char* what;
    DiaryFormat format;
    std::string input;
    int line;
    const char* message;
  };
  const std::string ok = "[2024-01-01 10:00] fine\n";
  // clang-format off
  const Case cases[] = {
      {"truncated JSON", DiaryFormat::Json, "{\"entries\": [\n{\"date\": \"2024-01-01\", \"title\": \"a\"},\n{\"date\": \"2024-01-", 3, "missing closing quote"},
      {"JSON cut after an entry", DiaryFormat::Json, "{\"entries\": [\n{\"date\": \"2024-01-01\"},\n", 3, "unexpected end of input"},
      {"trailing garbage", DiaryFormat::Json, "{\"entries\": []} x", 1, "text after the end of the JSON value"},
      {"JSON after a NUL", DiaryFormat::Json, std::string("{\"entries\": []}\n") + '\0' + "{\"entries\": [{\"date\": \"2024-01-01\"}]}", 2, "text after the end"},
      {"a NUL alone after the value", DiaryFormat::Json, std::string("{\"entries\": []}\r\n\n") + '\0', 3, "text after the end"},
      {"a title twice", DiaryFormat::Json, "{\"entries\": [\n{\"date\": \"2024-01-01\", \"title\": \"a\",\n\"title\": \"b\"}]}", 3, "the key \"title\" twice in one entry"},
      {"a body twice", DiaryFormat::Json, "{\"entries\": [{\"date\": \"2024-01-01\"},\n{\"body\": \"a\", \"date\": \"2024-01-01\", \"body\": \"b\"}]}", 2, "the key \"body\" twice"},
      {"an unknown key twice", DiaryFormat::Json, "{\"entries\": [{\"date\": \"2024-01-01\", \"x\": 1, \"x\": [2]}]}", 1, "the key \"x\" twice"},
      {"no entries", DiaryFormat::Json, "{\"diary\": {}}", 1, "no \"entries\""},
      {"not an object", DiaryFormat::Json, "[1, 2]", 1, "not an object"},
      {"entries not an array", DiaryFormat::Json, "{\"entries\": {}}", 1, "must be an array"},
      {"entry not an object", DiaryFormat::Json, "{\"entries\": [\n\"x\"]}", 2, "must be an object"},
      {"title a number", DiaryFormat::Json, "{\"entries\": [\n{\"date\": \"2024-01-01\", \"title\": 5}]}", 2, "\"title\" must be a string"},
      {"no date", DiaryFormat::Json, "{\"entries\": [{\"title\": \"a\"}\n]}", 1, "without \"date\""},
      {"bad JSON date", DiaryFormat::Json, "{\"entries\": [{\"date\": \"2024-02-30\"}]}", 1, "bad date"},
      {"invalid UTF-8 in JSON", DiaryFormat::Json, "{\"entries\": [\n{\"date\": \"2024-01-01\", \"body\": \"a\x82z\"}]}", 2, "UTF-8"},
      {"bad jrnl date", DiaryFormat::Jrnl, ok + "\n[2024-02-30 10:00] Leap day\n", 3, "bad date [2024-02-30 10:00]"},
      {"bad jrnl time", DiaryFormat::Jrnl, "[2024-02-03 24:00] Midnight\n", 1, "bad date"},
      {"no stamp first", DiaryFormat::Jrnl, "\nJust text\n", 2, "an entry starts with"},
      {"JSON read as jrnl", DiaryFormat::Jrnl, "{\"entries\": []}\n", 1, "use --format json"},
      {"invalid UTF-8 in jrnl", DiaryFormat::Jrnl, ok + "body \xc3\x28\n", 2, "not valid UTF-8"},
      {"invalid UTF-8 in a title", DiaryFormat::Jrnl, "[2024-01-01 10:00] Caf\x82\n", 1, "not valid UTF-8"},
      {"invalid UTF-8 past the kept part", DiaryFormat::Jrnl, ok + std::string(70000, 'a') + "\xff\n", 2, "not valid UTF-8"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // With pieces of one byte, every character of several bytes and every CR LF pair is split;
    // with 4096, most of the inputs arrive in one piece. The reported line and message must be the
    // same.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
      Imported got = Import(c.format, c.input, chunk);
      EXPECT_EQ(got.end, ReadEnd::BadInput) << c.what;
      EXPECT_EQ(got.bad.line, c.line) << c.what << ", chunk " << chunk << ": " << got.bad.message;
      // A part of the message is enough, so that a case does not depend on details, such as a
      // position, that the reader may add around it.
      EXPECT_NE(got.bad.message.find(c.message), std::string::npos) << c.what << ": " << got.bad.message;
    }
  }
}

// An entry of thousands of keys: each checked against all before it (however many), a key
// twice refused wherever it comes, and the next entry free to use the same keys again.
TEST(DiaryReaders, EveryKeyOfABigEntryIsCheckedAgainstAllBeforeIt) {
  // keys counts the numbered keys alone. "date" and the empty key come on top, so 5000 means 5002
  // different keys in an entry.
  struct Case {
    const char* what;
    int keys;
    std::string again;  // put after the keys, one line further down; "" for none
  };
  const Case cases[] = {
      {"distinct keys, a few", 10, ""},
      {"distinct keys, thousands", 5000, ""},
      {"the first again after a few", 10, "\"k0\""},
      {"the first again after thousands", 5000, "\"k0\""},
      {"a middle one again", 5000, "\"k2500\""},
      {"the last again", 5000, "\"k4999\""},
      {"the date again", 5000, "\"date\""},
      {"an empty key twice", 5000, "\"\""},
  };
  for (const Case& c : cases) {
    // For two keys the entry begins {"date": "2024-01-01", "": 0, "k0": 0, "k1": 1. The closing
    // brace is added later, after the repeated key if there is one.
    std::string entry = "{\"date\": \"2024-01-01\", \"\": 0";
    for (int k = 0; k < c.keys; ++k) entry += ", \"k" + std::to_string(k) + "\": " + std::to_string(k);
    if (!c.again.empty()) entry += ",\n" + c.again + ": 1";
    // The second entry is the first without its repeated key. The keys are joined by a comma and a
    // blank, so the first comma with a line feed is the one just added; when there is none, find
    // gives npos and substr takes the whole entry.
    const std::string input = "{\"entries\": [" + entry + "},\n" + entry.substr(0, entry.find(",\n")) + "}]}";
    Imported got = Import(DiaryFormat::Json, input);
    if (c.again.empty()) {
      EXPECT_EQ(got.end, ReadEnd::Done) << c.what << ": " << got.bad.message;
      EXPECT_EQ(got.entries.size(), 2u) << c.what;
    } else {
      EXPECT_EQ(got.end, ReadEnd::BadInput) << c.what;
      EXPECT_EQ(got.bad.line, 2) << c.what;
      // The key is told with its quotes, so the empty key reads: the key "" twice in one entry.
      EXPECT_EQ(got.bad.message, "the key " + c.again + " twice in one entry") << c.what;
      // The entry with the repeated key is not handed to the sink, and the good one behind it is
      // not reached.
      EXPECT_TRUE(got.entries.empty()) << c.what;
    }
  }
}

// CR, LF and CR LF all end a line, whichever buffer the CR and the LF of a pair arrive in;
// white space after the root value of JSON is taken, and the same key in two entries too.
TEST(DiaryReaders, LineEndsOfEverySystemAndJsonThatEndsWell) {
  std::string lf;
  for (int i = 1; i <= 50; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[2024-01-%02d 10:00] Day ", (i - 1) % 28 + 1);
    lf += stamp + std::to_string(i) + "\nline one\nline two\n\n";
  }
  // The reading with plain line feeds is the measure for the others; it is checked first, as two
  // equally wrong results would agree.
  const Imported want = Import(DiaryFormat::Jrnl, lf);
  ASSERT_EQ(want.end, ReadEnd::Done) << want.bad.message;
  ASSERT_EQ(want.entries.size(), 50u);
  for (const char* end : {"\r\n", "\r"}) {
    std::string other;
    // Replaces each line feed and leaves the rest alone, so the line numbers must stay the same
    // too. A reader that took CR LF for two ends would see empty lines between the text lines and
    // count too many.
    for (char c : lf) other += c == '\n' ? std::string(end) : std::string(1, c);
    // At one byte a piece, the CR and the LF of a pair come from different reads, so the reader
    // has to remember the CR.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
      const Imported got = Import(DiaryFormat::Jrnl, other, chunk);
      ASSERT_EQ(got.end, ReadEnd::Done) << got.bad.message;
      ASSERT_EQ(got.entries.size(), 50u) << chunk;
      for (size_t i = 0; i < 50; ++i) {
        EXPECT_EQ(Stored(got.entries[i]), Stored(want.entries[i])) << i;
        EXPECT_EQ(got.lines[i], want.lines[i]) << i;
      }
    }
  }
  const Imported json = Import(DiaryFormat::Json,
                               "{\"entries\": [{\"date\": \"2024-01-01\", \"title\": \"a\"},\n"
                               "{\"date\": \"2024-01-02\", \"title\": \"b\"}]} \r\n\t\n");
  EXPECT_EQ(json.end, ReadEnd::Done) << json.bad.message;
  EXPECT_EQ(json.entries.size(), 2u);
}

TEST(DiaryReaders, ATenMegabyteBodyIsCutWithoutHoldingIt) {
  const std::string big(10 << 20, 'x');
  std::string lines;
  // Cuts the body into lines of 999 letters and a line feed. None of them is empty, so they remain
  // one text, and the empty line added below ends the entry.
  for (size_t i = 0; i < big.size(); i += 1000) lines += big.substr(i, 999) + "\n";
  const std::string inputs[][2] = {
      {"jrnl, one line", "[2024-01-01 10:00] Big\n" + big + "\n\n[2024-01-02 10:00] Next\n"},
      {"jrnl, many lines", "[2024-01-01 10:00] Big\n" + lines + "\n[2024-01-02 10:00] Next\n"},
      {"json", "{\"entries\": [{\"date\": \"2024-01-01\", \"title\": \"Big\", \"body\": \"" + big +
                   "\"}, {\"date\": \"2024-01-02\", \"title\": \"Next\"}]}"},
  };
  for (const auto& [what, input] : inputs) {
    // The first character tells the format: the JSON input starts with a brace, the jrnl ones with
    // the bracket of a stamp.
    Imported got = Import(input.front() == '{' ? DiaryFormat::Json : DiaryFormat::Jrnl, input, 64 * 1024);
    ASSERT_EQ(got.end, ReadEnd::Done) << what << ": " << got.bad.message;
    ASSERT_EQ(got.entries.size(), 2u) << what;
    EXPECT_EQ(got.entries[0].text.size(), 2622u) << what;
    ASSERT_EQ(got.entries[0].notes.size(), 1u) << what;
    EXPECT_NE(got.entries[0].notes[0].find("cut"), std::string::npos) << what;
    // The rest of the long body has to be read past, not merely dropped, or the entry behind it
    // would not be found.
    EXPECT_EQ(got.entries[1].heading, "Next") << what;
  }
  // Past the value limit the JSON parser would have to hold too much: refused.
  Imported over = Import(DiaryFormat::Json, inputs[2][1], 4096, 1 << 20);
  // The limit is 1 << 20 = 1048576 bytes and the body is ten times as long. The same input passed
  // above under the default limit.
  EXPECT_EQ(over.end, ReadEnd::BadInput);
  EXPECT_NE(over.bad.message.find("longer than"), std::string::npos) << over.bad.message;
}

TEST(DiaryReaders, ASinkThatFailsStopsTheReading) {
  size_t at = 0;
  const std::string input = "[2024-01-01 10:00] a\n\n[2024-01-02 10:00] b\n";
  InputSource in(
      [&](char* data, size_t size) {
        size_t n = std::min(size, input.size() - at);
        std::memcpy(data, input.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      16);
  int taken = 0;
  BadInput bad;
  // The counter is raised before it is compared, so the first call asks 1 < 1 and returns false.
  // The second entry must then not be offered, which the count of 1 below shows.
  EXPECT_EQ(ReadJrnl(
                in, kYear, [&](ImportedEntry&, int) { return ++taken < 1; }, bad),
            ReadEnd::Stopped);
  EXPECT_EQ(taken, 1);
}

TEST(DiaryReaders, AReadErrorIsKeptForTheCaller) {
  int calls = 0;
  // The first call gives a whole line of 21 bytes and the next one fails, so the error comes after
  // good data. The copy does not look at the size offered and relies on the default buffer holding
  // at least 21 bytes.
  InputSource in([&](char* data, size_t) -> long {
    if (++calls == 1) {
      std::memcpy(data, "[2024-01-01 10:00] a\n", 21);
      return 21;
    }
    // The source takes its error from errno, so it must be set before -1 is returned.
    errno = EIO;
    return -1;
  });
  BadInput bad;
  ReadJrnl(
      in, kYear, [](ImportedEntry&, int) { return true; }, bad);
  // The result of ReadJrnl is not looked at: a failed read is learned from the source itself,
  // which a caller has to ask after reading.
  EXPECT_EQ(in.Error(), EIO);
}

// The JSON reader with threads reading ahead against the one reader: the same end, message,
// line, entries and lines, wherever the input goes wrong and however it arrives.
struct Outcome {
  ReadEnd end;
  BadInput bad;
  int error;
  // Kept in the padded form of Stored, so that two outcomes can be compared with ==.
  std::vector<Record> entries;
  std::vector<std::vector<std::string>> notes;
  std::vector<int> lines;
};

// Reads JSON under one set of conditions. Empty threads give the one reader. failAt is the number
// of bytes handed out before reads begin to fail, and npos means that they do not fail. stopAfter
// is the number of entries after which the sink refuses more, 0 for no such limit.
Outcome ReadJsonWith(const std::string& input, size_t chunk, const JsonThreads& threads,
                     uint64_t limit = kJsonValueLimit, size_t failAt = std::string::npos,
                     size_t stopAfter = 0) {
  size_t at = 0;
  InputSource in(
      [&](char* data, size_t size) -> long {
        if (at >= failAt) {
          errno = EIO;
          return -1;
        }
        // The third bound hands out what lies before failAt in full, so the error comes at exactly
        // that byte. With failAt 900 and 64 bytes asked for each time, 14 reads give 896 bytes,
        // the next gives 4, and the one after fails.
        size_t n = std::min({size, input.size() - at, failAt - at});
        std::memcpy(data, input.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      chunk);
  Outcome got;
  EntrySink take = [&](ImportedEntry& entry, int line) {
    got.entries.push_back(Stored(entry));
    got.notes.push_back(entry.notes);
    got.lines.push_back(line);
    // The entry has already been stored when this is decided: with stopAfter 7, the seventh is in
    // the list and the answer is false.
    return stopAfter == 0 || got.entries.size() < stopAfter;
  };
  got.end = ReadJson(in, kYear, take, got.bad, limit, threads);
  got.error = in.Error();
  return got;
}

// Checks that go on after a failure show the differing parts side by side. A difference in the
// entries prints the two counts, not the records, which are 2650 characters each.
void ExpectSame(const Outcome& got, const Outcome& want, const std::string& what) {
  EXPECT_EQ(got.end, want.end) << what;
  EXPECT_EQ(got.bad.line, want.bad.line) << what;
  EXPECT_EQ(got.bad.message, want.bad.message) << what;
  EXPECT_EQ(got.error, want.error) << what;
  EXPECT_EQ(got.lines, want.lines) << what;
  EXPECT_EQ(got.notes, want.notes) << what;
  EXPECT_TRUE(got.entries == want.entries)
      << what << ": " << got.entries.size() << " entries, not " << want.entries.size();
}

TEST(DiaryReaders, JsonReadAheadOnThreadsReadsWhatTheOneReaderReads) {
  // Entries with escapes, brackets and quotes inside strings, values nobody wants, notes, and
  // every kind of blank between them.
  std::string good = "\xEF\xBB\xBF{\"diary\": {\"name\": \"x\"}, \"entries\": [";
  // Taken in turn between entries, so that an entry may start right after the comma, after a
  // blank, or on a new line.
  const char* blanks[] = {"\n", " ", "\r\n\t", ""};
  for (int i = 0; i < 40; ++i) {
    if (i > 0) good += std::string(",") + blanks[i % 4];
    // The title holds escaped quotes with brackets behind them, and the body an escaped backslash
    // directly before an escaped quote. Code that looks for the end of an entry by brackets has to
    // follow strings and escapes, or it would split here. Every ninth entry has the year 1850,
    // which gives it a note to compare.
    good += "{\"date\": \"" + std::string(i % 9 == 0 ? "1850" : "2024") + "-01-" +
            std::to_string(10 + i % 18) + "\", \"title\": \"T" + std::to_string(i) +
            " \\\"q\\\" }]{[\", \"body\": \"line\\nnext \\\\\\\" " +
            std::string(static_cast<size_t>(i * 7 % 50), 'b') + " caf\\u00e9 \\u20ac\"" +
            (i % 5 == 0 ? ", \"tags\": [\"a\", {\"b\": [1, 2.5e3, null, true]}], \"x\": {}" : "") + "}";
  }
  // An "entries" key deeper inside another value is not the list of entries and must be left
  // alone.
  good += "\n], \"after\": [1, {\"entries\": 2}]}\n";
  // Shows that the input is good before faults are put in; otherwise the comparisons could agree
  // on an early error.
  ASSERT_EQ(ReadJsonWith(good, 4096, {}).entries.size(), 40u);

  std::vector<std::pair<std::string, std::string>> inputs = {{"good", good}};
  // The last entry that begins at least 300 bytes before the end. Most of the faults below go in
  // here, so good entries come before it and more follow, which a reader ahead may already have
  // taken.
  const size_t late = good.rfind("{\"date\"", good.size() - 300);
  // Makes a copy of good with drop bytes removed at the position and put in their place; a drop of
  // 0 inserts. It starts from the unchanged text each time, so the faults do not add up.
  auto with = [&](const char* what, size_t at, size_t drop, const std::string& put) {
    inputs.emplace_back(what, good.substr(0, at) + put + good.substr(at + drop));
  };
  with("bad UTF-8 in a late title", good.find("T", late), 1, "\xc3");
  with("a key twice", late + 1, 0, "\"body\": \"\", ");
  with("no colon", good.find(':', late), 1, " ");
  with("a string as an entry", late, 0, "\"x\", ");
  // Searching back from 30 bytes before the end passes over the bracket that closes "after" and
  // finds the one that closes "entries".
  with("a comma before the end", good.rfind(']', good.size() - 30), 0, ",");
  with("two commas", late - 1, 0, ",");
  with("no value between entries", late - 1, 0, "~");  // the library quotes what it read last
  // The string is made by count, since a std::string built from the literal "\0" would be empty.
  with("a NUL between entries", late - 1, 0, std::string(1, '\0'));
  with("a raw line feed in a string", good.find("line", late), 0, "\n");
  with("no date", good.find("date", late), 4, "daet");
  with("the entries end early", late - 1, 1, "], \"more\": [");
  with("text after the end", good.size(), 0, "x");
  with("an object that does not close", good.find("\"title\"", late), 0, "\"t\": {");
  for (size_t cut = good.size() / 3; cut < good.size(); cut += 211)
    inputs.emplace_back("cut", good.substr(0, cut));
  inputs.emplace_back("no entries", "{\"entries\": []}");
  inputs.emplace_back(
      "entries twice",
      "{\"entries\": [{\"date\": \"2024-01-01\"}], \"entries\": [{\"date\": \"2024-01-02\"}]}");
  inputs.emplace_back("entries nested",
                      "{\"x\": {\"entries\": [1]}, \"entries\": [{\"date\": \"2024-01-02\"}, 5]}");

  // The second value is batchBytes: 1 is less than the length of any entry here, and 200 is more
  // than that of many.
  const JsonThreads configs[] = {{1, 1}, {3, 200}};
  for (const auto& [what, input] : inputs) {
    for (size_t chunk : {size_t{7}, size_t{4096}}) {
      // Worked out anew for each chunk size, so a difference found below can come from the threads
      // alone.
      const Outcome want = ReadJsonWith(input, chunk, {});
      for (const JsonThreads& threads : configs) {
        const std::string name =
            what + ", chunk " + std::to_string(chunk) + ", batch " + std::to_string(threads.batchBytes);
        ExpectSame(ReadJsonWith(input, chunk, threads), want, name);
      }
    }
  }
  // A read that fails, a sink that stops, a value limit that a few entries pass.
  // A failed read ahead of an entry that stops the one reader is never met.
  for (const std::string& input : {good, inputs[1].second}) {
    // The search starts one byte behind late and so finds the entry after it. The offset holds for
    // the second input too, because its fault replaced one byte by one byte.
    const size_t next = input.find("{\"date\"", late + 1);  // the reader ahead must read this far
    for (size_t failAt : {size_t{900}, input.size() / 2, next - 1, input.size() - 3}) {
      const Outcome want = ReadJsonWith(input, 64, {}, kJsonValueLimit, failAt);
      ExpectSame(ReadJsonWith(input, 64, {2, 100}, kJsonValueLimit, failAt), want,
                 "fails at " + std::to_string(failAt));
    }
  }
  // The first entry, one in the middle and the last of the 40. Entries already read ahead must not
  // reach the sink once it has refused.
  for (size_t stop : {1, 7, 40}) {
    const Outcome want = ReadJsonWith(good, 64, {}, kJsonValueLimit, std::string::npos, stop);
    ExpectSame(ReadJsonWith(good, 64, {2, 100}, kJsonValueLimit, std::string::npos, stop), want,
               "stops after " + std::to_string(stop));
  }
  for (uint64_t limit : {100, 400, 1000}) {
    for (size_t chunk : {size_t{16}, size_t{128}}) {
      const Outcome want = ReadJsonWith(good, chunk, {}, limit);
      ExpectSame(ReadJsonWith(good, chunk, {2, 1}, limit), want,
                 "limit " + std::to_string(limit) + ", chunk " + std::to_string(chunk));
    }
  }
}

// Out, in and out again: the second export equals the first, field by field.
TEST(DiaryReaders, RoundTrips) {
  // Every byte value but 0. Control bytes must survive as well: they leave as printable characters
  // of the PC set, so a stored byte 10 is not taken for a line end on the way back.
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  std::string words;
  // A double blank follows w0, w7, w14 and so on, which shows whether runs of blanks are kept. The
  // loop ends between 2600 and 2605 characters, so the text comes close to the width of 2622
  // without being cut.
  for (int i = 0; words.size() < 2600; ++i) words += "w" + std::to_string(i) + (i % 7 ? " " : "  ");
  // The rows go from a plain entry to the extremes: empty fields, every byte value, a date that is
  // no date, a heading of full width and leading blanks.
  const std::vector<Record> records = {
      {"12/21/93", "Garden", "Planted beans."},
      {"01/05/05", "", ""},
      {"07/04/45", "Caf\x82 \x01\xc9\xcd\xbb", every},
      {"02/30/93", "not a date", "kept as stored in JSON"},
      {"12/31/99", std::string(20, 'h'), words.substr(0, 2622)},
      {"06/15/26", "  indented", "  leading and  double  blanks"},
  };
  struct Case {
    DiaryFormat format;
    std::vector<size_t> rows;  // the records that come back exactly
  };
  // jrnl keeps no stored date (a date that is no calendar date comes back as 1900-01-01) and
  // splits a heading at a sentence mark.
  const Case cases[] = {{DiaryFormat::Json, {0, 1, 2, 3, 4, 5}}, {DiaryFormat::Jrnl, {0, 1, 2, 4, 5}}};
  for (const Case& c : cases) {
    std::vector<Record> chosen;
    for (size_t r : c.rows) chosen.push_back(records[r]);
    const std::string first = Export(c.format, chosen);
    Imported got = Import(c.format, first, 5);
    ASSERT_EQ(got.end, ReadEnd::Done) << got.bad.message;
    ASSERT_EQ(got.entries.size(), chosen.size());
    std::vector<Record> back;
    for (const ImportedEntry& e : got.entries) {
      // notes.front() is evaluated only when the check fails, and then there is a note to show.
      EXPECT_TRUE(e.notes.empty()) << e.notes.front();
      back.push_back(Stored(e));
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
      EXPECT_EQ(back[i].date, chosen[i].date) << i;
      EXPECT_EQ(back[i].heading, Padded(chosen[i].heading, 20)) << i;
      EXPECT_EQ(back[i].text, Padded(chosen[i].text, 2622)) << i;
    }
    // The second export starts from padded records and must still equal the first, so the padding
    // may not show in the output.
    EXPECT_EQ(Export(c.format, back), first);
  }
  // The jrnl cases that do not come back whole, and how.
  Imported bad =
      Import(DiaryFormat::Jrnl, Export(DiaryFormat::Jrnl, {records[3], {"05/05/05", "Hi. there", "x"}}));
  ASSERT_EQ(bad.entries.size(), 2u);
  // 02/30/93 left as 1900-01-01, and of that year two digits remain.
  EXPECT_EQ(bad.entries[0].date, "01/01/00");
  // The title "Hi. there" is split at its mark. What is left of it goes in front of the stored
  // text, with a blank between.
  EXPECT_EQ(bad.entries[1].heading, "Hi.");
  EXPECT_EQ(bad.entries[1].text, "there x");
}

}  // namespace
}  // namespace penwick
