/*
 * Runs the export, import, add and info modes on real diary files in a temporary directory, and
 * checks the status, the output, the messages and the bytes left in the diary. The fixture makes a
 * diary, hands the password over on a pipe and the input as a file, and keeps the last run's
 * output and messages for the test to look at. Run parses the arguments and calls RunDiaryTransfer
 * directly, with a day the test can set; RunMode goes through RunCommandLine as the program does.
 * Diaries must be closed before a run, because one that is held open is refused as in use.
 */
#include "cli/diarytransfer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "cli/diaryfigures.h"
#include "diary/diary.h"
#include "diary/scramble.h"
#include "diary/sealedformat.h"
#include "host/files.h"
#include "support/diarycalls.h"
#include "support/filebytes.h"
#include "support/tempdir.h"

namespace penwick {
namespace {

// The fields as text. Entries returns them at full width with their trailing blanks, so a test
// compares a padded string or the beginning of a field.
struct Entry {
  std::string date, heading, text;
};

// Shared by the tests that need files. Each run replaces output_ and messages_, so a test that
// wants an earlier result must copy it before the next run.
class DiaryTransferTest : public ::testing::Test {
 protected:
  // The variable is removed so that a value in the environment of whoever starts the tests cannot
  // reach the runs.
  void SetUp() override {
    dir_ = temp.Path();
    unsetenv("PENWICK_KEY");
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes a scrambled diary: record 1 is the header, with the creation date, the password in the
  // heading field and the description in the text field. The entries follow from record 2. The
  // Diary is local, so the file is released on return and a run can open it.
  void MakeDiary(const std::string& name, const std::string& password, const std::vector<Entry>& entries) {
    ScramblingCodec codec;
    Diary diary(codec);
    // A failed ASSERT in a helper leaves the helper and not the test, which then goes on without a
    // proper diary and fails later.
    ASSERT_TRUE(support::Opened(diary, Path(name)));
    RecordBuffer record;
    StoreField(record, Field::Date, "12/01/93");
    StoreField(record, Field::Heading, password);
    StoreField(record, Field::Text, "made for a test");
    support::Ok(diary.WriteRecord(1, record));
    // The same buffer serves all the records, so the three fields are set anew for each. The first
    // entry, i = 0, goes to record 2, behind the header.
    for (size_t i = 0; i < entries.size(); ++i) {
      StoreField(record, Field::Date, entries[i].date);
      StoreField(record, Field::Heading, entries[i].heading);
      StoreField(record, Field::Text, entries[i].text);
      support::Ok(diary.WriteRecord(static_cast<int32_t>(i + 2), record));
    }
  }

  // Reads the entries back through Diary itself and not through an export, so an import is checked
  // without relying on the code under test for the way out. No password is asked for here. The
  // header is skipped, so result[0] is record 2.
  std::vector<Entry> Entries(const std::string& name) {
    ScramblingCodec codec;
    Diary diary(codec);
    EXPECT_TRUE(support::Opened(diary, Path(name)));
    std::vector<Entry> entries;
    RecordBuffer record;
    for (int32_t r = 2; r <= support::Records(diary); ++r) {
      support::Ok(diary.ReadRecord(r, record));
      entries.push_back({FieldText(record, Field::Date), FieldText(record, Field::Heading),
                         FieldText(record, Field::Text)});
    }
    return entries;
  }

  // Runs a request with the password on a pipe, input from a file; returns the status.
  // With passwordFd, that descriptor is handed over instead of the pipe.
  int Run(std::vector<std::string> args, const std::string& password, const std::string& input = "",
          int passwordFd = -1) {
    // args is a copy owned by this call. argv points into its strings, so they can be changed by
    // the parser and stay valid until the run is over.
    std::vector<char*> argv{const_cast<char*>("penwick")};
    for (std::string& a : args) argv.push_back(a.data());
    TransferRequest request;
    std::string error;
    // today_ goes to the parser, which turns words such as "yesterday" into dates; a test that
    // sets today_ must do so before calling Run.
    EXPECT_TRUE(ParseTransferArguments(static_cast<int>(argv.size()), argv.data(), request, error, today_))
        << error;
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    // The line fits in the pipe's buffer, so this write finishes although nobody is reading yet.
    EXPECT_EQ(write(pipeFds[1], (password + "\n").data(), password.size() + 1),
              static_cast<ssize_t>(password.size() + 1));
    // With the writing end closed, a reader that goes on past the line meets the end of the pipe
    // and does not wait for more.
    close(pipeFds[1]);
    request.password.fd = passwordFd >= 0 ? passwordFd : pipeFds[0];
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete when it is opened below.
    std::ofstream(Path("input"), std::ios::binary) << input;
    int in = open(Path("input").c_str(), O_RDONLY);
    // Emptied at each run, so nothing of an earlier output can pass for this one's.
    int out = open(Path("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* errText = nullptr;
    size_t errSize = 0;
    std::FILE* err = open_memstream(&errText, &errSize);
    Settings settings = ReadSettings();
    settings.smallSealLimits = smallSealLimits_;
    int status = RunDiaryTransfer(request, settings, in, out, err);
    // The text and size of a memory stream can be relied on after a flush or a close, so it is
    // closed before they are read. The buffer then belongs to the caller, who has to free it.
    std::fclose(err);
    messages_ = std::string(errText, errSize);
    std::free(errText);
    close(in);
    close(out);
    close(pipeFds[0]);
    // Read after the descriptor is closed, from the file and not from a pipe, so an output of any
    // length cannot block the run.
    output_ = support::FileBytes(Path("output"));
    return status;
  }

  // Runs a mode of the command line as main() does, the password on a pipe given with
  // --password-fd, the input from a file; returns the status.
  int RunMode(std::vector<std::string> args, const std::string& password, const std::string& input = "") {
    // The pipe comes first here because its number has to go into the arguments.
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    EXPECT_EQ(write(pipeFds[1], (password + "\n").data(), password.size() + 1),
              static_cast<ssize_t>(password.size() + 1));
    close(pipeFds[1]);
    // Put behind the mode and the file, so args must hold at least these two. {"--add", file,
    // "words"} becomes {"--add", file, "--password-fd", "5", "words"}, which keeps the option in
    // front of an entry's words. It happens before argv is built, since an insertion can move the
    // strings that argv points to.
    args.insert(args.begin() + 2, {"--password-fd", std::to_string(pipeFds[0])});
    std::vector<char*> argv{const_cast<char*>("penwick")};
    for (std::string& a : args) argv.push_back(a.data());
    std::ofstream(Path("input"), std::ios::binary) << input;
    CommandIo io;
    io.in = open(Path("input").c_str(), O_RDONLY);
    io.out = open(Path("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* errText = nullptr;
    size_t errSize = 0;
    io.err = open_memstream(&errText, &errSize);
    Settings settings = ReadSettings();
    settings.smallSealLimits = smallSealLimits_;
    // Parsing happens inside this call, so refused arguments show up as a status and a message.
    // today_ is not passed on: a run of this kind works with the real day.
    const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), settings, io);
    std::fclose(io.err);
    messages_ = std::string(errText, errSize);
    std::free(errText);
    close(io.in);
    close(io.out);
    close(pipeFds[0]);
    output_ = support::FileBytes(Path("output"));
    return status;
  }

  // The directory that holds the diaries and the input and output files of the runs; dir_ is its
  // path, taken in SetUp.
  support::TempDir temp{"transfer"};
  std::string dir_, output_, messages_;
  CivilDate today_ = LocalToday();  // of the runs' filters and two-digit years
  bool smallSealLimits_ = false;    // for the runs: seal and accept only the smallest limits
};

TEST_F(DiaryTransferTest, ExportsEveryEntryOldestFirstInEachFormat) {
  MakeDiary("work.cat", "pw", {{"12/21/93", "Garden", "Beans."}, {"02/30/93", "", "Odd date"}});
  struct Case {
    const char* format;
    // The order matters, because each piece is looked for behind the one before it.
    std::vector<std::string> pieces;  // in this order
  };
  // 02/30/93 is no day, so the formats show 1900-01-01 for it, and JSON adds the stored form so
  // that it can be restored. An empty heading becomes "Untitled" in jrnl and is left out of the
  // markdown title.
  const Case cases[] = {
      {"jrnl", {"[1993-12-21 00:00] Garden\nBeans.\n\n", "[1900-01-01 00:00] Untitled\nOdd date\n\n"}},
      {"json", {"{\"date\":\"1993-12-21\"", "\"stored_date\":\"02/30/93\"", "\"diary\": {\"name\":\"work\""}},
      {"markdown",
       {"# work\n\nmade for a test\n\n", "## 1993-12-21 \u2014 Garden", "## 1900-01-01\n\nOdd date"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run({"--export-diary", Path("work.cat"), "--format", c.format}, "pw"), 0) << messages_;
    size_t at = 0;
    for (const std::string& piece : c.pieces) {
      size_t found = output_.find(piece, at);
      ASSERT_NE(found, std::string::npos) << c.format << ": " << piece << "\n" << output_;
      // Moves past the piece just found, so the next one has to come later in the output; two
      // pieces in the wrong order fail.
      at = found + piece.size();
    }
    // The number counts entries and not records: entry 2 is record 3, since the header is record
    // 1.
    EXPECT_NE(messages_.find("entry 2: the date \"02/30/93\" is no calendar date"), std::string::npos)
        << messages_;
    EXPECT_EQ(output_.find("pw\n"), std::string::npos);
  }
}

// One line an entry, cut to 79 columns; each character of a record is one column, in UTF-8 or not.
TEST_F(DiaryTransferTest, TheListFormatIsOneLineAnEntry) {
  MakeDiary(
      "work.cat", "pw",
      {{"12/21/93", "Garden", "Planted beans by the south fence and moved the rhubarb to the shady bed."},
       {"01/05/05", "", ""},
       {"02/30/93", "Caf\x82 \x01", "Odd date"},
       {"07/04/45", std::string(20, 'h'), std::string(100, '\xcd')}});
  ASSERT_EQ(Run({"--export-diary", Path("work.cat"), "--format", "list"}, "pw"), 0) << messages_;
  // The date takes 10 columns, the heading 20 and the two gaps 2 each, which is 34, so 79 - 34 =
  // 45 are left for the text. The sign is three bytes in UTF-8 but one column, so a cut that
  // counted bytes would leave a third of them.
  std::string double80;
  for (int i = 0; i < 79 - 34; ++i) double80 += "\u2550";
  // The first text is cut after 45 characters, in the middle of a word. The entry without heading
  // and text shows that the line ends after the date, with no blanks to fill the columns.
  EXPECT_EQ(output_,
            "1993-12-21  Garden                Planted beans by the south fence and moved th\n"
            "2005-01-05\n"
            "1900-01-01  Caf\u00e9 \u263a                Odd date\n"
            "2045-07-04  hhhhhhhhhhhhhhhhhhhh  " +
                double80 + "\n");
  EXPECT_NE(messages_.find("entry 3: the date \"02/30/93\" is no calendar date"), std::string::npos)
      << messages_;
}

// The filters on a fixed day: both ends included, two-digit years on both sides of 2000, the
// last N of those that pass in written order, and no output (status 0) when none passes.
TEST_F(DiaryTransferTest, FiltersPickTheEntriesThatAnExportWrites) {
  // The dates lie on both sides of the limits used below, and 12/24 occurs in two years. Entry 5
  // has a date that is no calendar date, and the word "fireworks" comes in three spellings.
  MakeDiary("work.cat", "pw",
            {{"12/30/99", "Old year", "snow"},
             {"12/31/99", "Last of 99", "Fireworks"},
             {"01/01/00", "New Year", "fireworks again"},
             {"12/24/25", "Eve", "Caf\x82 lights"},
             {"02/30/25", "Odd", "no day"},
             {"12/23/26", "Yesterday", "quiet"},
             {"12/24/26", "Today", "FIREWORKS"}});
  // Set after the diary is made and before the runs, which take "today", "yesterday" and the day
  // of --on-this-day from it.
  today_ = {2026, 12, 24};
  // The unused first line makes the index equal to the entry's number, so a case can name entry 3
  // as 3.
  const char* lines[] = {"",
                         "1999-12-30  Old year              snow",
                         "1999-12-31  Last of 99            Fireworks",
                         "2000-01-01  New Year              fireworks again",
                         "2025-12-24  Eve                   Caf\u00e9 lights",
                         "1900-01-01  Odd                   no day",
                         "2026-12-23  Yesterday             quiet",
                         "2026-12-24  Today                 FIREWORKS"};
  struct Case {
    std::vector<std::string> filter;
    std::vector<int> entries;
  };
  // The count applies to what the other filters leave: -n 2 with --to 2000-12-31 first leaves 1, 2
  // and 3 and then keeps 2 and 3. Taken the other way round, it would pick 6 and 7 and end with
  // nothing. Entry 5 is listed as 1900-01-01 but passes no date filter, or --to 1999-12-31 would
  // give it too. Ignoring case also works beyond ASCII, as the accented letter shows.
  const Case cases[] = {
      {{"--from", "12/31/99", "--to", "2000-01-01"}, {2, 3}},
      {{"--to", "1999-12-31"}, {1, 2}},
      {{"--on", "01/01/00"}, {3}},
      {{"--from", "yesterday"}, {6, 7}},
      {{"--on", "today"}, {7}},
      {{"--on-this-day"}, {4, 7}},
      {{"--on", "2026-12-24", "--from", "2025-01-01"}, {7}},
      {{"--contains", "fireworks"}, {3}},
      {{"--contains", "FIREworks", "--ignore-case"}, {2, 3, 7}},
      {{"--contains", "CAF\u00c9", "--ignore-case"}, {4}},
      {{"--contains", "Odd"}, {5}},  // the heading is searched too, and a date is not needed
      {{"-n", "2"}, {6, 7}},
      {{"-n", "2", "--to", "2000-12-31"}, {2, 3}},
      {{"-n", "99"}, {1, 2, 3, 4, 5, 6, 7}},
      {{"--on", "2001-01-01"}, {}},
      {{"--contains", "nothing like it"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--export-diary", Path("work.cat"), "--format", "list"};
    std::string shown;
    for (const std::string& a : c.filter) {
      args.push_back(a);
      shown += a + " ";
    }
    // Adds the filter to the message of a failure in this round, since the checks themselves do
    // not name it.
    SCOPED_TRACE(shown);
    ASSERT_EQ(Run(args, "pw"), 0) << messages_;
    // Built from the numbers in ascending order, so the comparison also fails when entries are
    // written in another order.
    std::string want;
    for (int e : c.entries) want += std::string(lines[e]) + "\n";
    EXPECT_EQ(output_, want);
    // Only a written entry's date is told.
    const bool undatedWritten = std::find(c.entries.begin(), c.entries.end(), 5) != c.entries.end();
    EXPECT_EQ(messages_.find("no calendar date") != std::string::npos, undatedWritten) << messages_;
  }
  // Every format takes the filters.
  ASSERT_EQ(Run({"--export-diary", Path("work.cat"), "--format", "json", "--on-this-day", "-n", "1"}, "pw"),
            0);
  // Both Eve and Today fall on 12/24; the count of 1 keeps the later of them.
  EXPECT_NE(output_.find("\"title\":\"Today\""), std::string::npos) << output_;
  EXPECT_EQ(output_.find("\"title\":\"Eve\""), std::string::npos) << output_;
}

TEST_F(DiaryTransferTest, ADiaryWithoutEntriesExportsNone) {
  MakeDiary("empty.cat", "", {});
  ASSERT_EQ(Run({"--export-diary", Path("empty.cat"), "--format", "json"}, ""), 0) << messages_;
  // The whole output is compared: the list is empty but still there, and the header's date stands
  // as it is stored, not in the ISO form used for entries.
  EXPECT_EQ(output_,
            "{\"entries\": [\n],\n\"diary\": {\"name\":\"empty\",\"created\":\"12/01/93\","
            "\"description\":\"made for a test\"}}\n");
  // Without --format the export writes jrnl, where a diary without entries gives no output at all.
  ASSERT_EQ(Run({"--export-diary", Path("empty.cat")}, ""), 0) << messages_;
  EXPECT_EQ(output_, "");
  EXPECT_EQ(Run({"--import-diary", Path("empty.cat")}, "", ""), 0) << messages_;
  // An import of nothing is a success and leaves the header as the one record.
  EXPECT_EQ(support::FileBytes(Path("empty.cat")).size(), static_cast<size_t>(kPlainRecordSize));
}

TEST_F(DiaryTransferTest, ImportAppendsInInputOrderAndNamesWhatItChanged) {
  MakeDiary("work.cat", "pw", {{"12/21/93", "Kept", "first"}});
  const std::string input =
      "[2024-01-01 10:00] New one\nits text\n\n"
      "[2024-01-02 10:00] A heading far longer than twenty\n\u20ac\n";
  ASSERT_EQ(Run({"--import-diary", Path("work.cat")}, "pw", input), 0) << messages_;
  std::vector<Entry> entries = Entries("work.cat");
  // One entry was there before, and the two new ones come behind it in the order of the input.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].heading.substr(0, 4), "Kept");
  EXPECT_EQ(entries[1].date, "01/01/24");
  EXPECT_EQ(entries[1].heading, "New one" + std::string(13, ' '));
  EXPECT_EQ(entries[1].text.substr(0, 9), "its text ");
  EXPECT_EQ(entries[2].heading, "A heading far longer");
  // 32 characters of the title, a blank, the three letters for the euro sign and the first blank
  // of the padding make 37.
  EXPECT_EQ(entries[2].text.substr(0, 37), "A heading far longer than twenty EUR ");  // the euro's nearest
  // The messages number the entries of the input and not those of the diary: "entry 2" below is
  // the third entry of the file.
  EXPECT_EQ(messages_.find("entry 1"), std::string::npos);
  EXPECT_NE(messages_.find("entry 2 (line 4): title longer than a heading, kept whole in the text"),
            std::string::npos)
      << messages_;
  EXPECT_NE(messages_.find("became the nearest ones, or '?'"), std::string::npos) << messages_;
  // A title kept whole is no field cut.
  EXPECT_NE(messages_.find("penwick: 2 entries imported into " + Path("work.cat") + "\n"), std::string::npos)
      << messages_;
}

// The last line says what reached the diary, in each count's words.
TEST_F(DiaryTransferTest, ImportSaysHowManyEntriesItAdded) {
  // More than the 2622 characters that a text holds, so the text is cut.
  const std::string longText(3000, 'w');
  struct Case {
    std::string input, said;
  };
  // The three counts have different wordings: none, one and several. In the last case both the
  // title and the text are too long, yet one field counts as cut, because the title is kept in the
  // text.
  const Case cases[] = {
      {"", "no entries imported into work.cat"},
      {"[2024-01-01 10:00] One\ntext\n", "1 entry imported into work.cat"},
      {"[2024-01-01 10:00] A heading far longer than twenty\n" + longText + "\n\n[2024-01-02 10:00] Two\nx\n",
       "2 entries imported into work.cat (1 field cut)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    MakeDiary("work.cat", "pw", {});
    ASSERT_EQ(Run({"--import-diary", Path("work.cat")}, "pw", c.input), 0) << messages_;
    // The search starts before the final line feed and so finds the one that ends the line above.
    // It gives npos when there is a single line, which then starts at 0.
    const size_t last = messages_.rfind('\n', messages_.size() - 2);
    std::string said = c.said;
    // The name in the table stands for the full path, which is known only at run time; 8 is the
    // length of "work.cat".
    said.replace(said.find("work.cat"), 8, Path("work.cat"));
    EXPECT_EQ(messages_.substr(last == std::string::npos ? 0 : last + 1), "penwick: " + said + "\n");
  }
}

TEST_F(DiaryTransferTest, NothingIsWrittenWhenTheInputCannotBeReadWhole) {
  MakeDiary("work.cat", "pw", {{"12/21/93", "Kept", "first"}});
  // A torn last record, shorter than half: not counted, and the append would cover it.
  std::ofstream(Path("work.cat"), std::ios::binary | std::ios::app) << std::string(100, 'x');
  // Taken after the torn bytes are added, so the refused imports must leave those in place too.
  const std::string before = support::FileBytes(Path("work.cat"));
  struct Case {
    const char* format;
    std::string input;
    const char* message;
  };
  // Each input has a good entry before the bad place. An import that wrote while it read would
  // already have added that one.
  const Case cases[] = {
      {"json", "{\"entries\": [{\"date\": \"2024-01-01\"},\n{\"date\": \"2024-0", "input line 2"},
      {"jrnl", "[2024-01-01 10:00] fine\n\n[2024-02-30 10:00] leap\n", "input line 3: bad date"},
      {"jrnl", "[2024-01-01 10:00] fine\n\nbad \xff\n", "input line 3: not valid UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run({"--import-diary", Path("work.cat"), "--format", c.format}, "pw", c.input), kExitBadInput);
    EXPECT_NE(messages_.find(c.message), std::string::npos) << messages_;
    EXPECT_EQ(support::FileBytes(Path("work.cat")), before) << c.format;
  }
  // The same diary takes a good input: the torn bytes are covered by the new record.
  EXPECT_EQ(Run({"--import-diary", Path("work.cat")}, "pw", "[2024-01-01 10:00] fine\n"), 0) << messages_;
  // The header, the entry that was there and the new one. A size of exactly three records shows
  // that the 100 torn bytes are gone and did not shift the new record.
  EXPECT_EQ(support::FileBytes(Path("work.cat")).size(), 3u * kPlainRecordSize);
}

// A write that fails halfway through an import ends it where it failed: the entries up to it
// were told, none after it, and the diary is as it was, whether the writing runs beside the
// reading (JSON) or after each entry is read (jrnl).
TEST_F(DiaryTransferTest, AWriteThatFailsEndsTheImportWhereItFailed) {
  MakeDiary("work.cat", "pw", {{"12/21/93", "Kept", "first"}});
  const std::string before = support::FileBytes(Path("work.cat"));
  // Both formats get the same 400 entries, so the numbers of messages they give can be compared.
  std::string json = "{\"entries\": [", jrnl;
  for (int i = 0; i < 400; ++i) {
    // A year outside the two-digit window: every entry is told.
    json += std::string(i > 0 ? ",\n" : "\n") + "{\"date\": \"1850-01-02\", \"title\": \"t" +
            std::to_string(i) + "\", \"body\": \"" + std::string(200, 'b') + "\"}";
    jrnl += "[1850-01-02 10:00] t" + std::to_string(i) + "\n" + std::string(200, 'b') + "\n\n";
  }
  json += "]}";
  // One failure soon after the start and one well inside the import, counted in write calls.
  for (int nth : {5, 150}) {
    std::vector<size_t> told;
    for (const auto& [format, input] : {std::pair{"json", json}, std::pair{"jrnl", jrnl}}) {
      int status;
      {
        // The fault lives in its own block, so it is lifted before the files are looked at and
        // before the next run.
        FileFaultForTest fault(FileCall::Write, nth, ENOSPC);
        status = Run({"--import-diary", Path("work.cat"), "--format", format}, "pw", input);
      }
      EXPECT_EQ(status, 1) << format << ": " << messages_;
      size_t entries = 0, at = 0;
      // Steps through the messages line by line as long as they begin with the 15 characters
      // "penwick: entry ". The position it ends at is where the message about the failure must
      // start.
      for (; messages_.compare(at, 15, "penwick: entry ") == 0; at = messages_.find('\n', at) + 1) {
        ++entries;
        // The blank behind the number is compared too, so that entry 1 is not satisfied by a line
        // about entry 10. Together with the counter, this demands numbers that rise from 1 without
        // a gap.
        EXPECT_EQ(messages_.compare(at, 15 + std::to_string(entries).size() + 1,
                                    "penwick: entry " + std::to_string(entries) + " "),
                  0)
            << format;
      }
      // The comparison takes in the rest of the text, so nothing may follow the one line about the
      // failure.
      EXPECT_EQ(messages_.substr(at),
                "penwick: cannot import into " + Path("work.cat") + ": Disk full; nothing imported\n")
          << format;
      // Some records had been written by the time of the failure; they must be taken back to the
      // last byte.
      EXPECT_EQ(support::FileBytes(Path("work.cat")), before) << format;
      told.push_back(entries);
    }
    // The position of the failure decides how many entries are told, not the format or the way it
    // is written.
    EXPECT_EQ(told[0], told[1]) << nth;
    EXPECT_GT(told[0], 0u);
    // Fewer than 400, or the failure would not have ended the import before its last entry.
    EXPECT_LT(told[0], 400u);
  }
}

TEST_F(DiaryTransferTest, RefusesADiaryInUseAWrongPasswordAndAMissingFile) {
  MakeDiary("work.cat", "pw", {{"12/21/93", "Kept", "first"}});
  const std::string before = support::FileBytes(Path("work.cat"));
  {
    // Holds the diary open for the length of this block; at its end the file is free again, and
    // the runs below fail for their own reasons.
    ScramblingCodec codec;
    Diary held(codec);
    ASSERT_TRUE(support::Opened(held, Path("work.cat")));
    for (const char* mode : {"--export-diary", "--import-diary"}) {
      EXPECT_EQ(Run({mode, Path("work.cat")}, "pw", "[2024-01-01 10:00] x\n"), 1);
      EXPECT_NE(messages_.find("Diary is in use"), std::string::npos) << messages_;
      EXPECT_TRUE(output_.empty());
    }
  }
  EXPECT_EQ(Run({"--import-diary", Path("work.cat")}, "wrong", "[2024-01-01 10:00] x\n"), 1);
  EXPECT_NE(messages_.find("wrong password"), std::string::npos) << messages_;
  // A password that was refused must not be repeated in the messages.
  EXPECT_EQ(messages_.find("wrong\n"), std::string::npos);
  EXPECT_EQ(support::FileBytes(Path("work.cat")), before);
  EXPECT_EQ(Run({"--export-diary", Path("none.cat")}, "pw"), 1);
  EXPECT_NE(messages_.find("File not found"), std::string::npos) << messages_;
  // Opening for an export must not create the file that it did not find.
  EXPECT_FALSE(std::filesystem::exists(Path("none.cat")));
}

// A --password-fd descriptor that is not open is told before the diary is opened: the diary
// would take that number and its own bytes would be read as the password.
TEST_F(DiaryTransferTest, APasswordDescriptorNotOpenIsRefusedBeforeTheDiaryIsOpened) {
  MakeDiary("work.cat", "pw", {{"12/21/93", "Kept", "first"}});
  const std::string before = support::FileBytes(Path("work.cat"));
  for (const char* mode : {"--export-diary", "--import-diary"}) {
    // The lowest free number: the one the diary's open would get.
    const int free = dup(0);
    ASSERT_GE(free, 0);
    close(free);
    // The pipe and the files of Run come first and take the free numbers; what is left free
    // after them is the diary's.
    const int diaryNumber = free + 4;
    // Status 2 is the one for wrong usage, as when arguments are refused, while a wrong password
    // or a diary in use gives 1.
    EXPECT_EQ(Run({mode, Path("work.cat")}, "pw", "[2024-01-01 10:00] x\n", diaryNumber), 2) << mode;
    EXPECT_EQ(messages_, "penwick: descriptor " + std::to_string(diaryNumber) + " is not open\n");
    EXPECT_TRUE(output_.empty());
    // Neither mode may touch the diary, and no part of it may appear as output either.
    EXPECT_EQ(support::FileBytes(Path("work.cat")), before);
  }
}

// A sealed diary of these entries under password, made with the format's own calls and the
// smallest key-derivation limits.
std::string SealedDiary(const std::string& password, const std::vector<Entry>& entries) {
  // Lays an entry out as a plain record, the form that both sealing calls take as input.
  auto plain = [](const Entry& e) {
    RecordBuffer record;
    StoreField(record, Field::Date, e.date);
    StoreField(record, Field::Heading, e.heading);
    StoreField(record, Field::Text, e.text);
    return std::string(record.bytes, sizeof record.bytes);
  };
  // SealHeader fills the key and SealEntry uses it, so the header has to be sealed first.
  SealedKey key;
  // Starts as one record's room for the header; the entries are appended behind it, so entry n
  // begins at n * kSealedRecordSize.
  std::string file(kSealedRecordSize, '\0');
  EXPECT_TRUE(support::Ok(SealHeader(plain({"12/01/93", password, "sealed for a test"}).data(), password,
                                     kSmallSealLimits, key, file.data())));
  // One buffer is enough, as its bytes are copied into the file before the next entry is sealed
  // into it.
  std::string record(kSealedRecordSize, '\0');
  for (const Entry& e : entries) {
    support::Ok(SealEntry(key, plain(e).data(), record.data()));
    file += record;
  }
  return file;
}

TEST_F(DiaryTransferTest, SealedDiariesGoOutAndComeInSealed) {
  // Set before the first run, because the diaries below are made with the smallest limits and the
  // runs must accept exactly those.
  smallSealLimits_ = true;
  const std::vector<Entry> entries = {{"12/21/93", "Private", "Nobody reads this."},
                                      {"02/28/93", "", "no heading"},
                                      {"01/05/05", "Third", "three"}};
  std::ofstream(Path("secret.cat"), std::ios::binary) << SealedDiary("sesame", entries);
  std::ofstream(Path("copy.cat"), std::ios::binary) << SealedDiary("other", {});

  for (const char* format : {"json", "jrnl"}) {
    // Each format starts from an empty copy. Otherwise the second import would append to the
    // entries of the first, and the size check would fail.
    std::filesystem::remove(Path("copy.cat"));
    std::ofstream(Path("copy.cat"), std::ios::binary) << SealedDiary("other", {});
    ASSERT_EQ(Run({"--export-diary", Path("secret.cat"), "--format", format}, "sesame"), 0) << messages_;
    const std::string first = output_;
    EXPECT_NE(first.find("Nobody reads this."), std::string::npos);
    // The two diaries have different passwords, so the entries have to be opened under one key and
    // sealed again under another.
    ASSERT_EQ(Run({"--import-diary", Path("copy.cat"), "--format", format}, "other", first), 0) << messages_;
    const std::string stored = support::FileBytes(Path("copy.cat"));
    // The header and the three imported entries.
    EXPECT_EQ(stored.size(), 4u * kSealedRecordSize);
    EXPECT_EQ(stored.find("Nobody"), std::string::npos) << "imported in the clear";
    ASSERT_EQ(Run({"--export-diary", Path("copy.cat"), "--format", format}, "other"), 0) << messages_;
    // The entries are the same; only the diary's own line (JSON's last) differs.
    EXPECT_EQ(output_.substr(0, output_.rfind("\"diary\"")), first.substr(0, first.rfind("\"diary\"")))
        << format;
  }

  EXPECT_EQ(Run({"--export-diary", Path("secret.cat")}, "wrong"), 1);
  EXPECT_NE(messages_.find("wrong password"), std::string::npos) << messages_;

  // One flipped byte in the second entry's ciphertext: that entry says it is damaged, the others
  // come out, and the status says so.
  std::string bytes = support::FileBytes(Path("secret.cat"));
  // Record 0 is the header, so two records further on is entry 2. Changing one bit is enough for
  // the entry to be refused.
  bytes[2 * kSealedRecordSize + 100] = static_cast<char>(bytes[2 * kSealedRecordSize + 100] ^ 1);
  std::ofstream(Path("secret.cat"), std::ios::binary | std::ios::trunc) << bytes;
  // The damaged status is returned although the export ran to its end, so a script can tell this
  // output from a complete one.
  EXPECT_EQ(Run({"--export-diary", Path("secret.cat"), "--format", "json"}, "sesame"), kExitDamaged);
  EXPECT_NE(messages_.find("entry 2 is damaged"), std::string::npos) << messages_;
  EXPECT_NE(output_.find("\"title\":\"(damaged entry)\""), std::string::npos) << output_;
  EXPECT_NE(output_.find("Nobody reads this."), std::string::npos);
  EXPECT_NE(output_.find("\"title\":\"Third\""), std::string::npos);
}

// A flipped bit in the header's password check: the entries prove the password, the header is
// named damaged, the export gives every entry (status 3) and the import appends, sealed.
TEST_F(DiaryTransferTest, ADamagedSealedHeaderIsToldAndItsEntriesStillGoOutAndComeIn) {
  smallSealLimits_ = true;
  std::string bytes = SealedDiary("sesame", {{"12/21/93", "Private", "Nobody reads this."}});
  // One bit in the header, so the entry behind it stays whole and can still show that the password
  // is right.
  bytes[60] = static_cast<char>(bytes[60] ^ 1);
  std::ofstream(Path("secret.cat"), std::ios::binary) << bytes;
  EXPECT_EQ(Run({"--export-diary", Path("secret.cat"), "--format", "json"}, "sesame"), kExitDamaged);
  EXPECT_NE(messages_.find("Diary is sealed but its header is damaged"), std::string::npos) << messages_;
  EXPECT_NE(output_.find("Nobody reads this."), std::string::npos) << output_;
  // The import itself succeeds with status 0, unlike the exports around it: what it had to write
  // was written, and the damage is told as a message.
  EXPECT_EQ(Run({"--import-diary", Path("secret.cat")}, "sesame", "[2020-01-02 10:00] New\nmore words\n"), 0)
      << messages_;
  EXPECT_NE(messages_.find("Diary is sealed but its header is damaged"), std::string::npos) << messages_;
  const std::string now = support::FileBytes(Path("secret.cat"));
  ASSERT_EQ(now.size(), 3u * kSealedRecordSize);
  // The old records, the damaged header among them, stay byte for byte as they were; an import
  // appends and does not repair.
  EXPECT_TRUE(now.compare(0, 2 * kSealedRecordSize, bytes) == 0);
  EXPECT_EQ(now.find("more words"), std::string::npos) << "imported in the clear";
  EXPECT_EQ(Run({"--export-diary", Path("secret.cat")}, "sesame"), kExitDamaged);
  EXPECT_NE(output_.find("more words"), std::string::npos) << output_;
  // A wrong password is still one.
  EXPECT_EQ(Run({"--export-diary", Path("secret.cat")}, "wrong"), 1);
  EXPECT_NE(messages_.find("wrong password"), std::string::npos) << messages_;
}

TEST_F(DiaryTransferTest, AFailedReadOfTheDiaryEndsTheExportWithItsReport) {
  MakeDiary("work.cat", "pw", {{"12/21/93", "Garden", "Beans."}, {"12/22/93", "Peas", "Two rows."}});
  // Each read of the diary in turn fails, until the export gets through.
  const std::regex report("penwick: Device I/O error in module PENWICK1 at address ([A-Za-z]+):[0-9]+\n");
  std::set<std::string> routines;
  int nth = 1;
  for (;; ++nth) {
    // A bound for the loop, in case the export fails for a reason that has nothing to do with the
    // planned fault.
    ASSERT_LE(nth, 20) << "the export never got through";
    int status;
    {
      FileFaultForTest fault(FileCall::Read, nth, EIO);
      status = Run({"--export-diary", Path("work.cat"), "--format", "jrnl"}, "pw");
    }
    // Success means that the export made fewer than nth reads, so the fault was not reached and
    // each read before it has had its turn.
    if (status == 0) break;
    std::smatch seen;
    ASSERT_TRUE(std::regex_match(messages_, seen, report)) << nth << ": " << messages_;
    routines.insert(seen[1]);
    EXPECT_EQ(status, 1) << nth;
    // The last entry must be missing after a failure. The first may already have been written, so
    // it is not asked about.
    EXPECT_EQ(output_.find("Peas"), std::string::npos) << nth << ": " << output_;
  }
  // The opening, the header and the entries' pass were each made to fail.
  EXPECT_GE(nth, 4);
  EXPECT_TRUE(routines.count("Open") == 1 && routines.count("ReadStoredBlocks") == 1) << nth;
  // Checks the output of the run that got through, so the loop did not end on an empty success.
  EXPECT_NE(output_.find("[1993-12-22 00:00] Peas\nTwo rows.\n"), std::string::npos) << output_;
}

TEST(DiaryTransferArguments, ParsesTheModesAndRefusesTheRest) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    // A part of the message that is expected. An empty one is found in any text, so for the
    // accepted cases ok alone decides.
    const char* error;
  };
  // clang-format off
  const Case cases[] = {
      {{"--export-diary", "a.cat"}, true, ""},
      {{"--export-diary", "a.cat", "--format", "markdown", "--password-fd", "3"}, true, ""},
      {{"--import-diary", "a.cat", "--password-fd", "4", "--format", "json"}, true, ""},
      {{"--export-diary"}, false, "needs a diary file"},
      {{"--export-diary", "a.cat", "--format", "xml"}, false, "jrnl, json, markdown or list"},
      {{"--export-diary", "a.cat", "--format"}, false, "jrnl, json, markdown or list"},
      {{"--import-diary", "a.cat", "--format", "markdown"}, false, "not markdown"},
      {{"--import-diary", "a.cat", "--format", "list"}, false, "reads jrnl or json, not list"},
      {{"--export-diary", "a.cat", "--from", "2026-02-30"}, false, "--from takes YYYY-MM-DD, MM/DD/YY, today or yesterday"},
      {{"--export-diary", "a.cat", "--to", "12/24/2026"}, false, "--to takes YYYY-MM-DD"},
      {{"--export-diary", "a.cat", "--on", "Today"}, false, "--on takes YYYY-MM-DD"},
      {{"--export-diary", "a.cat", "--on", "2/3/04"}, false, "--on takes YYYY-MM-DD"},
      {{"--export-diary", "a.cat", "-n", "0"}, false, "-n takes a whole number from 1"},
      {{"--export-diary", "a.cat", "-n", "3x"}, false, "-n takes a whole number from 1"},
      {{"--export-diary", "a.cat", "--contains", "caf\xe9"}, false, "--contains takes a text in UTF-8"},
      {{"--import-diary", "a.cat", "--password-fd", "0"}, false, "the input"},
      {{"--export-diary", "a.cat", "--password-fd", "x"}, false, "descriptor number"},
      {{"--export-diary", "a.cat", "--format", "json", "--format", "jrnl"}, false, "--format is given twice"},
      {{"--export-diary", "a.cat", "--bogus"}, false, "unknown option '--bogus'"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The table is constant, so its strings are copied to get the changeable characters that argv
    // needs.
    std::vector<std::string> args = c.args;
    std::vector<char*> argv{const_cast<char*>("penwick")};
    for (std::string& a : args) argv.push_back(a.data());
    TransferRequest request;
    std::string error;
    // No day is given here, unlike in Run; none of the accepted cases has a date filter.
    EXPECT_EQ(ParseTransferArguments(static_cast<int>(argv.size()), argv.data(), request, error), c.ok)
        << c.args.back();
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace penwick

namespace penwick {
namespace {

// Today in the form that the exports write, for runs through RunMode, which use the real day.
std::string LocalIso() {
  const CivilDate d = LocalToday();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

// The form of the diary's date field, with two digits of the year: 2026-12-24 gives 12/24/26.
std::string DateField(const CivilDate& d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
  return text;
}

// Brings an expected value to the field's full width, since Entries returns fields with their
// blanks.
std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// --add from words and from standard input: the heading as a jrnl title gives it, or as given.
TEST_F(DiaryTransferTest, AddSavesOneEntryFromWordsOrInput) {
  // The one entry here makes the first addition number 2.
  MakeDiary("work.cat", "pw", {{"12/21/93", "Kept", "first"}});
  // Without --heading, the words are split like a jrnl title: "Went to the market." ends at its
  // mark and has 19 characters, so it becomes the heading alone. "bought seed potatoes and twine"
  // has no mark and 30 characters, so the heading takes the first 20 and the text keeps the whole.
  // With --heading, even an empty one, all of the input is text.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string date, heading, text;
    std::string note;  // besides the line that names the entry
  };
  const std::string today = DateField(LocalToday());
  // clang-format off
  const Case cases[] = {
      {{"Went", "to", "the", "market.", "Bought", "apples."}, "", today, "Went to the market.", "Bought apples.", ""},
      {{"--date", "02/29/24", "bought", "seed", "potatoes", "and", "twine"}, "", "02/29/24", "bought seed potatoes", "bought seed potatoes and twine", ""},
      {{"--heading", "Walk", "--date", "12/31/99"}, "Up the hill.\r\nDown again.\n\n", "12/31/99", "Walk", "Up the hill. Down again.", ""},
      {{}, "Rain all day.\n\nStayed in\nand read.\n", today, "Rain all day.", "Stayed in and read.", ""},
      {{"--heading", ""}, "  only text  \n", today, "", "only text", ""},
      // A title that fits the heading is no part of the text, as in jrnl.
      {{}, "Caf\u00e9 at 5 \u20ac", today, "Caf\x82 at 5 EUR", "", "penwick: characters without a code page 437 form in the heading became the nearest ones, or '?'"},
  };
  // clang-format on
  int number = 1;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--add", Path("work.cat")};
    // When a case has no words, the text comes from the input file; RunMode puts the password
    // option between the path and these arguments.
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.heading);
    ASSERT_EQ(RunMode(args, "pw", c.input), 0) << messages_;
    // Each case adds one entry to the same diary, so the number rises with the rounds and must
    // match both the message and the count read back.
    ++number;
    EXPECT_TRUE(output_.empty());
    std::string said = "penwick: entry " + std::to_string(number) + " added to " + Path("work.cat") + "\n";
    EXPECT_NE(messages_.find(said), std::string::npos) << messages_;
    // An empty note is found in any text, so this line checks something only for the case that
    // gives one.
    EXPECT_NE(messages_.find(c.note), std::string::npos) << messages_;
    const std::vector<Entry> entries = Entries("work.cat");
    ASSERT_EQ(entries.size(), static_cast<size_t>(number));
    EXPECT_EQ(entries.back().date, c.date);
    EXPECT_EQ(entries.back().heading, Padded(c.heading, 20));
    EXPECT_EQ(entries.back().text, Padded(c.text, 2622));
  }
}

// Each refusal is one line, status 2, and nothing is written; a wrong password is status 1.
TEST_F(DiaryTransferTest, AddRefusesWhatItCannotSaveWhole) {
  MakeDiary("work.cat", "pw", {{"12/21/93", "Kept", "first"}});
  const std::string before = support::FileBytes(Path("work.cat"));
  // said is the complete message, line feed included, so a second line would fail the case.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    const char* said;
  };
  // clang-format off
  const Case cases[] = {
      {{"--date", "02/30/24", "x"}, "", "penwick: --date takes MM/DD/YY, a calendar date\n"},
      {{"--date", "2/3/24", "x"}, "", "penwick: --date takes MM/DD/YY, a calendar date\n"},
      {{"--date", "12/24/2026", "x"}, "", "penwick: --date takes MM/DD/YY, a calendar date\n"},
      {{"--heading", "twenty-one characters", "x"}, "", "penwick: a heading holds at most 20 characters\n"},
      {{"   "}, "", "penwick: the entry's text is empty\n"},
      {{}, "\n \r\n", "penwick: the entry's text is empty\n"},
      {{std::string(2623, 'x')}, "", "penwick: the text is longer than 2622 characters\n"},
      {{"--heading", "h"}, std::string(2000, 'x') + "\n" + std::string(622, 'y'), "penwick: the text is longer than 2622 characters\n"},
      {{}, "bad \xc3(", "penwick: the text is not valid UTF-8\n"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--add", Path("work.cat")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(c.said);
    // The cases sit just past the limits: a heading of 21 characters, a text of 2623, and an input
    // of 2000 + 1 + 622 = 2623, where the line end counts as a character. Unlike an import, which
    // cuts a long text and tells it, --add refuses.
    EXPECT_EQ(RunMode(args, "pw", c.input), 2);
    EXPECT_EQ(messages_, c.said);
    EXPECT_EQ(support::FileBytes(Path("work.cat")), before);
  }
  // A text of exactly 2622 characters fits.
  EXPECT_EQ(RunMode({"--add", Path("work.cat"), "--heading", "full", std::string(2622, 'z')}, "pw"), 0);
  EXPECT_EQ(Entries("work.cat").back().text, std::string(2622, 'z'));
  // A new measure, since the diary has just grown; the refusals below must leave it at this.
  const std::string full = support::FileBytes(Path("work.cat"));
  EXPECT_EQ(RunMode({"--add", Path("work.cat"), "words"}, "wrong"), 1);
  EXPECT_NE(messages_.find("wrong password"), std::string::npos) << messages_;
  EXPECT_EQ(support::FileBytes(Path("work.cat")), full);
  {
    // Keeps the diary open while the run tries to add to it. The correct password is given, so the
    // refusal can come from nothing else.
    ScramblingCodec codec;
    Diary held(codec);
    ASSERT_TRUE(support::Opened(held, Path("work.cat")));
    EXPECT_EQ(RunMode({"--add", Path("work.cat"), "words"}, "pw"), 1);
    EXPECT_NE(messages_.find("Diary is in use"), std::string::npos) << messages_;
  }
  EXPECT_EQ(support::FileBytes(Path("work.cat")), full);
}

TEST_F(DiaryTransferTest, AddToASealedDiaryWritesASealedRecord) {
  // Must be set before the first run, as the diary is sealed with the smallest limits.
  smallSealLimits_ = true;
  std::ofstream(Path("secret.cat"), std::ios::binary)
      << SealedDiary("sesame", {{"12/21/93", "Private", "one"}});
  ASSERT_EQ(RunMode({"--add", Path("secret.cat"), "Second.", "Also", "private."}, "sesame"), 0) << messages_;
  const std::string bytes = support::FileBytes(Path("secret.cat"));
  // The header, the entry that was there and the new one, each of the same sealed size.
  EXPECT_EQ(bytes.size(), 3 * kSealedRecordSize);
  // Neither the new text nor the file around it may show the word in the clear.
  EXPECT_EQ(bytes.find("private"), std::string::npos);
  ASSERT_EQ(RunMode({"--export-diary", Path("secret.cat"), "--format", "list"}, "sesame"), 0) << messages_;
  // The new entry has the day of the run as its date, and its words are split at the mark behind
  // "Second.".
  EXPECT_EQ(output_, "1993-12-21  Private               one\n" + LocalIso() +
                         "  Second.               Also private.\n");
}

// --info's figures of a diary whose figures are known, on fixed days.
TEST_F(DiaryTransferTest, InfoGivesADiarysFigures) {
  // Each row moves a particular figure: two entries on one day, an empty text, extra blanks
  // between words, both sides of the 30-day limit, an old year and a date that is none.
  MakeDiary("work.cat", "pw",
            {{"12/20/26", "", "a b c"},
             {"12/21/26", "", "one two"},
             {"12/22/26", "", "x"},
             {"12/24/26", "", ""},
             {"12/24/26", "", "  spaced   words  "},
             {"01/01/26", "", "new year"},
             {"11/25/26", "", "in range"},
             {"11/24/26", "", "out of range"},
             {"03/15/99", "", "long ago"},
             {"13/13/13", "", "bad date"}});
  ScramblingCodec codec;
  Diary diary(codec);
  ASSERT_TRUE(support::Opened(diary, Path("work.cat")));
  DiaryFigures figures;
  ASSERT_TRUE(support::Ok(CountDiaryFigures(diary, {2026, 12, 24}, figures)));
  // The last 30 days reach from 12/24 back to 11/25, which counts, while 11/24 does not: five
  // entries in December and one in November. The run of 3 is 12/20 to 12/22; the two entries of
  // 12/24 are one day. The undated entry is left out of first and last but its two words count.
  // The bytes are 11 records of 2650, header included.
  EXPECT_EQ(FiguresText(figures),
            "entries: 10\n"
            "first: 1999-03-15\n"
            "last: 2026-12-24\n"
            "this year: 8\n"
            "last 30 days: 6\n"
            "words: 19\n"
            "longest run: 3\n"
            "current run: 1\n"
            "undated: 1\n"
            "bytes: 29150\n");
  // The current run ends today or yesterday, else there is none.
  struct Case {
    CivilDate today;
    int run;
  };
  // On 12/23 the run that ended the day before still counts, with its three days, although later
  // entries exist. On 12/25 the single day 12/24 is yesterday, and on 12/26 it is too long ago.
  for (const Case& c : {Case{{2026, 12, 23}, 3}, Case{{2026, 12, 25}, 1}, Case{{2026, 12, 26}, 0}}) {
    ASSERT_TRUE(support::Ok(CountDiaryFigures(diary, c.today, figures)));
    EXPECT_EQ(figures.currentRun, c.run) << c.today.day;
  }
  // The run below opens the same file and would be told that the diary is in use.
  diary.Close();
  ASSERT_EQ(RunMode({"--info", Path("work.cat")}, "pw"), 0) << messages_;
  std::vector<std::string> names;
  // Takes the part of each line before the colon and moves on behind its line feed. The names and
  // their order are checked and not all the figures, because this run counts from the real day.
  for (size_t at = 0; at < output_.size(); at = output_.find('\n', at) + 1)
    names.push_back(output_.substr(at, output_.find(':', at) - at));
  EXPECT_EQ(names, (std::vector<std::string>{"entries", "first", "last", "this year", "last 30 days", "words",
                                             "longest run", "current run", "undated", "bytes"}));
  // These figures do not depend on the day of the run, so they can be compared here.
  EXPECT_NE(output_.find("entries: 10\nfirst: 1999-03-15\n"), std::string::npos) << output_;
  EXPECT_TRUE(messages_.empty()) << messages_;
  MakeDiary("empty.cat", "pw", {});
  ASSERT_EQ(RunMode({"--info", Path("empty.cat")}, "pw"), 0) << messages_;
  // Without a dated entry there is no first or last day, and a word stands in place of the date.
  EXPECT_NE(output_.find("entries: 0\nfirst: none\nlast: none\n"), std::string::npos) << output_;
}

}  // namespace
}  // namespace penwick
