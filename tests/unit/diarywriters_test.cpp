/*
 * Checks what a diary looks like once exported as jrnl text, JSON or Markdown. Records go through
 * ShapeForExport and then a DiaryWriter, which appends to one string in the order Begin, Add for
 * each record, Finish. The jrnl output is read back with a small line parser, the JSON is parsed
 * and also compared byte for byte with what nlohmann::json writes, and the Markdown is compared
 * with a literal. Line wrapping is tested on its own through WrapBody.
 */
#include "formats/diarywriters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "diary/record.h"

namespace penwick {
namespace {

// Fixed so that the expected centuries do not depend on the clock: with 2026, the stored years 93,
// 05 and 26 become 1993, 2005 and 2026.
constexpr int kYear = 2026;

struct Record {
  std::string date, heading, text;
};

std::string Export(DiaryFormat format, const std::vector<Record>& records, DiaryHead head = {}) {
  DiaryWriter writer(format, std::move(head));
  std::string out;
  writer.Begin(out);
  for (const Record& r : records) writer.Add(ShapeForExport(r.date, r.heading, r.text, kYear), out);
  writer.Finish(out);
  return out;
}

// getline drops the newline and yields nothing after a final one, so "a\n\n" gives "a" and one
// empty line. The jrnl test relies on seeing that empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

size_t Columns(const std::string& utf8) {
  size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// Undoes the wrapping by putting one blank for each line break. Two blanks at a break therefore
// survive only if the wrapper replaces one and keeps the other on a line.
std::string Joined(const std::string& wrapped) {
  std::string joined;
  for (const std::string& line : Lines(wrapped)) joined += (joined.empty() ? "" : " ") + line;
  return joined;
}

TEST(DiaryWriters, WrappedBodiesJoinBackAndKeepToTheWidth) {
  const std::string word80(80, 'w');
  // clang-format off
  const std::string bodies[] = {
      "short",
      std::string(79, 'x'),
      std::string(79, 'x') + " y",
      std::string(78, 'x') + "  y",
      "a " + word80 + " b",
      word80 + "  " + word80,
      " leading blank and " + std::string(100, ' ') + "a run of blanks",
      std::string(70, 's') + " [2020-01-01 10:00] a quoted jrnl line",  // no break before the stamp
      word80 + " [2020-01-01 10:00] x",
      "\u2554\u2550\u2557 " + std::string(60, 'z') + " \u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
  };
  // clang-format on
  for (const std::string& body : bodies) {
    std::string wrapped = WrapBody(body);
    EXPECT_EQ(Joined(wrapped), body) << body;
    size_t at = 0;  // where the line starts in the body
    for (const std::string& line : Lines(wrapped)) {
      EXPECT_FALSE(line.empty()) << body;  // an empty line would end the entry
      EXPECT_FALSE(StartsWithStamp(line)) << body;
      // A longer line has no blank within the width to break at, but one before a stamp.
      if (Columns(line) > static_cast<size_t>(kJrnlWidth)) {
        // Looks at each blank where the line could have been broken within 79 columns; what
        // follows it must be a stamp. With 70 s and then " [2020-01-01 10:00]", the blank at 70
        // would put the stamp at a line start, and the next blank, at 82, is already too far. The
        // search starts at 1 because a break at 0 would leave an empty line.
        for (size_t p = line.find(' ', 1); p != std::string::npos && Columns(line.substr(0, p)) <= 79;
             p = line.find(' ', p + 1)) {
          EXPECT_TRUE(StartsWithStamp(body.substr(at + p + 1))) << body;
        }
      }
      // Counted in bytes, not columns, because it indexes the body; the extra one is the blank
      // that the newline replaced.
      at += line.size() + 1;
    }
  }
  EXPECT_EQ(WrapBody(""), "");
  // The 79 x fill the first line exactly, so the y must move to a second.
  EXPECT_EQ(Lines(WrapBody(std::string(79, 'x') + " y")).size(), 2u);
}

// The plain-text journal format as its documentation gives it: every entry is a line
// "[YYYY-MM-DD HH:MM] Title", then its body, then one empty line; the title runs to the first
// sentence mark and cannot be empty.
TEST(DiaryWriters, JrnlOutputFollowsTheFormatsGrammar) {
  // No word here is longer than seven characters, so every line can be broken in time and the
  // width check below needs no exception.
  std::string longText;
  for (int i = 0; i < 300; ++i) longText += "word" + std::to_string(i) + " ";
  const std::vector<Record> records = {
      {"12/21/93", "Garden", "Planted beans by the fence."},
      {"01/05/05", "", "An entry without a heading."},
      {"02/30/93", "Bad date", ""},
      {"03/01/26", "Two. Sentences", longText},
      {"03/02/26", "   ", std::string(2622, ' ')},
  };
  const std::string out = Export(DiaryFormat::Jrnl, records);
  // The \S makes a header with a blank title fail, so empty and all-blank headings must have been
  // given a title.
  const std::regex header(R"(^\[(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2})\] (\S.*)$)");
  std::vector<std::string> lines = Lines(out);
  std::vector<std::string> titles, dates;
  size_t i = 0;
  // Each pass takes one entry: its header, the body lines up to the empty line, then the empty
  // line itself.
  while (i < lines.size()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, header)) << "line " << i + 1 << ": " << lines[i];
    dates.push_back(m[1].str() + "-" + m[2].str() + "-" + m[3].str());
    EXPECT_EQ(m[4].str() + ":" + m[5].str(), "00:00");
    titles.push_back(m[6].str());
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
      EXPECT_FALSE(std::regex_search(lines[i], header)) << "a body line reads as an entry";
      EXPECT_LE(Columns(lines[i]), static_cast<size_t>(kJrnlWidth));
    }
    ASSERT_LT(i, lines.size()) << "an entry not ended by an empty line";
    ++i;
  }
  // February has no 30th, and that record comes out under 1900-01-01 rather than being dropped.
  EXPECT_EQ(dates,
            (std::vector<std::string>{"1993-12-21", "2005-01-05", "1900-01-01", "2026-03-01", "2026-03-02"}));
  EXPECT_EQ(titles,
            (std::vector<std::string>{"Garden", "Untitled", "Bad date", "Two. Sentences", "Untitled"}));
  EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
  EXPECT_NE(out.find("[2026-03-02 00:00] Untitled\n\n"), std::string::npos);  // no body lines
}

TEST(DiaryWriters, JsonIsValidForAnyBytesAndKeepsTheStoredDate) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  const std::vector<Record> records = {
      {"12/21/93", "\"quoted\" \\ back", every},
      {"\x01\x0a/\xff\x7f/\"\\", std::string(20, '\x1f'), "x"},
  };
  const std::string out = Export(DiaryFormat::Json, records, {"work", "12/01/93", "Caf\u00e9 notes \u263a"});
  nlohmann::json parsed = nlohmann::json::parse(out);  // throws when it is not valid JSON
  ASSERT_EQ(parsed["entries"].size(), 2u);
  const auto& first = parsed["entries"][0];
  EXPECT_EQ(first["date"], "1993-12-21");
  EXPECT_EQ(first["time"], "00:00");
  EXPECT_EQ(first["title"], "\"quoted\" \\ back");
  // The zero byte comes out as a blank; the other 255 bytes are expected as RecordTextToUtf8
  // converts them.
  EXPECT_EQ(first["body"], RecordTextToUtf8(every.substr(1)).insert(0, " "));
  EXPECT_EQ(first["stored_date"], "12/21/93");
  const auto& second = parsed["entries"][1];
  // An unreadable date falls back to 1900-01-01, while stored_date still carries the record's own
  // eight bytes, converted to UTF-8.
  EXPECT_EQ(second["date"], "1900-01-01");
  EXPECT_EQ(second["stored_date"], RecordTextToUtf8("\x01\x0a/\xff\x7f/\"\\"));
  EXPECT_EQ(
      parsed["diary"],
      (nlohmann::json{{"name", "work"}, {"created", "12/01/93"}, {"description", "Caf\u00e9 notes \u263a"}}));
  // The fields in the documented order.
  EXPECT_EQ(out.find("{\"date\":"), out.find("\n") + 1);
  // Order has to be checked in the raw text, since a parsed nlohmann::json object sorts its keys.
  EXPECT_LT(out.find("\"title\""), out.find("\"body\""));

  nlohmann::json empty = nlohmann::json::parse(Export(DiaryFormat::Json, {}, {"none", "", ""}));
  EXPECT_TRUE(empty["entries"].empty());
  // A diary's name is its file's, in whatever bytes the file system holds.
  nlohmann::json badName = nlohmann::json::parse(Export(DiaryFormat::Json, {}, {"bad\xff", "", ""}));
  // The byte 0xFF never occurs in UTF-8, so it is written as the replacement character; left as it
  // was, the parse above would throw.
  EXPECT_EQ(badName["diary"]["name"], "bad\ufffd");
}

// Every file of the fuzz corpus, in a fixed order.
std::vector<std::string> CorpusFiles() {
  std::vector<std::filesystem::path> paths;
  for (const auto& file : std::filesystem::recursive_directory_iterator(PENWICK_FUZZ_CORPUS_DIR))
    if (file.is_regular_file()) paths.push_back(file.path());
  // Directory iteration has no specified order; sorting lets the file number in a failure message
  // point to the same file on every run.
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> files;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// The whole export as the JSON library writes it: each entry an object of the library's.
std::string LibraryJson(const std::vector<ExportedEntry>& entries, const DiaryHead& head) {
  std::string out = "{\"entries\": [\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const ExportedEntry& e = entries[i];
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", e.date.year, e.date.month, e.date.day);
    // ordered_json keeps the fields in the order given here, which a byte comparison needs.
    nlohmann::ordered_json object = {{"date", date},
                                     {"time", "00:00"},
                                     {"title", e.title},
                                     {"body", e.body},
                                     {"stored_date", e.storedDate}};
    out += (i > 0 ? ",\n" : "") + object.dump();
  }
  // With no entries the list is "[\n],"; otherwise the last entry still needs its own newline
  // before the bracket.
  out += entries.empty() ? "],\n" : "\n],\n";
  nlohmann::ordered_json diary = {
      {"name", head.name}, {"created", head.created}, {"description", head.description}};
  return out + "\"diary\": " + diary.dump() + "}\n";
}

// The strings the writer escapes itself come out as the library's bytes: every corpus file as
// record text (cut into records: date, heading, text) and, where it is UTF-8, as it stands.
TEST(DiaryWriters, JsonIsTheLibrarysBytesOverTheFuzzCorpus) {
  const std::vector<std::string> files = CorpusFiles();
  // Keeps the test from passing on an empty or nearly empty corpus.
  ASSERT_GT(files.size(), 100u);
  const DiaryHead head{"work", "12/01/93", "notes"};
  for (size_t f = 0; f < files.size(); ++f) {
    const std::string& bytes = files[f];
    // The second text is all quotes, so every character needs an escape; the third is the raw file
    // behind a backslash and may not be UTF-8.
    std::vector<std::string> texts{RecordTextToUtf8(bytes), std::string(bytes.size(), '"'), "\\" + bytes};
    for (const std::string& text : texts) {
      std::string library;
      try {
        // The json constructor accepts any bytes; it is dump() that throws on invalid UTF-8.
        library = nlohmann::json(text).dump();
      } catch (const nlohmann::json::type_error&) {
        continue;  // not UTF-8: the writer is only given what records convert to
      }
      std::string ours;
      AppendJsonString(ours, text);
      ASSERT_EQ(ours, library) << "corpus file " << f;
    }
    std::vector<ExportedEntry> entries;
    DiaryWriter writer(DiaryFormat::Json, head);
    std::string out;
    writer.Begin(out);
    for (size_t at = 0; at < bytes.size(); at += kPlainRecordSize) {
      std::string record = bytes.substr(at, kPlainRecordSize);
      // The last piece may be short. Padding it with blanks keeps the substr calls below in range,
      // as substr throws when it starts past the end.
      record.resize(kPlainRecordSize, ' ');
      entries.push_back(ShapeForExport(record.substr(0, 8), record.substr(8, 20), record.substr(28), kYear));
      // The writer gets the very entry that LibraryJson gets later, so a mismatch can only come
      // from the writing, not from the shaping.
      writer.Add(entries.back(), out);
    }
    writer.Finish(out);
    ASSERT_EQ(out, LibraryJson(entries, head)) << "corpus file " << f;
  }
}

TEST(DiaryWriters, MarkdownHeadsTheDiaryAndEveryEntry) {
  const std::vector<Record> records = {
      {"12/21/93", "Garden *plans*", "# not a heading, 1. nor [a link]"},
      {"12/22/93", "", ""},
      {"12/23/93", "Numbers", "1. first"},
  };
  const std::string out = Export(DiaryFormat::Markdown, records, {"work", "12/01/93", "My <b>notes</b>"});
  // A number and dot are escaped only where they would start a list: "1. first" opens its body and
  // changes, while the "1." inside the first body does not. An entry without a heading has no dash
  // after its date, and one without text has no paragraph.
  EXPECT_EQ(out,
            "# work\n\nMy \\<b\\>notes\\</b\\>\n\n"
            "## 1993-12-21 \u2014 Garden \\*plans\\*\n\n\\# not a heading, 1. nor \\[a link\\]\n\n"
            "## 1993-12-22\n\n"
            "## 1993-12-23 \u2014 Numbers\n\n1\\. first\n\n");
}

}  // namespace
}  // namespace penwick
