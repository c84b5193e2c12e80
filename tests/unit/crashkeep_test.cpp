/*
 * Checks that text not yet saved survives a crash. The first tests take the pieces one by one:
 * joining edit lines, comparing words, encoding and the time stamp, several of which write into
 * buffers the caller provides. The fixture then runs the whole path: a plan is armed, edited lines
 * may be noted, and KeepEntryOnCrash writes a file and reports on a descriptor. The armed plan
 * outlives the call that set it, so each test has to end disarmed.
 */
#include "host/crashkeep.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/entrytext.h"
#include "host/cp437.h"
#include "host/programend.h"
#include "support/filebytes.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

// Lays the lines end to end as one block of cells and joins that. The width is taken from the
// first line, so all lines must be equally long or the rows would shift. Two lines of four cells
// get a buffer of 8 + 2 + 1 = 11 bytes, cut afterwards to the length returned.
std::string Joined(const std::vector<std::string>& lines) {
  const size_t width = lines.empty() ? 0 : lines[0].size();
  std::string cells;
  for (const std::string& line : lines) cells += line;
  std::string out(cells.size() + lines.size() + 1, '\0');
  out.resize(JoinLineWords(cells.data(), lines.size(), width, out.data()));
  return out;
}

TEST(CrashKeepPieces, LinesJoinAsTheEditBoxHandsThemBack) {
  struct Case {
    std::vector<std::string> lines;
    std::string want;
  };
  const Case cases[] = {
      {{"    ", "    "}, ""},
      {{"ab  ", "cd  "}, "ab cd"},
      {{"  ab", "cd  "}, "ab cd"},          // a line end is a blank, never glued
      {{"a  b", "  c ", "    "}, "a b c"},  // runs of blanks become one
      {{"    ", " x  "}, "x"},
      {{"abcd", "efgh"}, "abcd efgh"},
  };
  // The failure message reads lines[1], so every case needs at least two lines.
  for (const Case& c : cases) EXPECT_EQ(Joined(c.lines), c.want) << c.lines[0] << "|" << c.lines[1];
}

// The amount of blanks does not matter but their presence between words does: "one two" differs
// from "onetwo". The prefix pairs stand in both orders so that neither text may end early
// unnoticed.
TEST(CrashKeepPieces, WordsCompareWithoutTheirBlanks) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  const Case cases[] = {
      {"", "", true},
      {"  ", "", true},
      {"one two", " one  two ", true},
      {"one two", "one", false},
      {"one", "one two", false},
      {"one two", "onetwo", false},
      {"ab", "abc", false},
      {"abc", "ab", false},
      {"one", "One", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameWords(c.a, c.b), c.same) << '"' << c.a << "\" \"" << c.b << '"';
}

TEST(CrashKeepPieces, ExportFormIsTheOneTextExportWrites) {
  std::string every;
  for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
  for (TextCharset charset : {TextCharset::Utf8, TextCharset::Cp437}) {
    // A PC character takes at most three bytes in UTF-8, and the line end adds two: 3 * 255 + 2 =
    // 767.
    std::string out(3 * every.size() + 2, '\0');
    out.resize(EncodeExportForm(every, TextFilesAreUtf8(charset), out.data()));
    EXPECT_EQ(out, ExportForm(charset, every));
  }
}

TEST(CrashKeepPieces, StampIsTheCivilTimeAtTheOffset) {
  const time_t times[] = {0, 951782400 /* 2000-02-29 */, 1700000000, 2147483647, 4102444799, 1709164799};
  const long offsets[] = {0, 3600, -18000, 19800, 50400};
  for (time_t t : times) {
    for (long offset : offsets) {
      // The expected stamp is the shifted time read as UTC. Time 0 at -18000 falls before 1970 and
      // must give 19691231-190000.
      const time_t shifted = t + offset;
      struct tm civil {};
      gmtime_r(&shifted, &civil);
      char want[32];
      std::strftime(want, sizeof want, "%Y%m%d-%H%M%S", &civil);
      // Eight digits, a dash, six digits and the closing null fill exactly 16.
      char got[16];
      StampOf(t, offset, got);
      EXPECT_STREQ(got, want) << t << " " << offset;
    }
  }
}

// The whole crash path, called as the handler calls it, the report on a pipe.
class CrashKeepTest : public ::testing::Test {
 protected:
  void TearDown() override { DisarmCrashKeep(); }

  // Returns the report. The write end is closed before reading, or read would wait forever for an
  // end of file. Nobody reads while the report is written, so it has to fit into the pipe.
  std::string Crash() {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    KeepEntryOnCrash(ends[1]);
    close(ends[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    return said;
  }

  std::vector<std::string> Kept() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home.Path())) names.push_back(e.path().string());
    return names;
  }

  // The first folder does not exist, so a kept file proves that the next place was tried.
  CrashKeepPlan Plan() const {
    CrashKeepPlan plan;
    plan.places = {home / "no-such-folder", home.Path()};
    return plan;
  }

  support::TempDir home{"crashkeep"};
};

TEST_F(CrashKeepTest, AnUnsavedTextGoesToTheFirstPlaceThatTakesIt) {
  CrashKeepPlan plan = Plan();
  plan.exportForm = "caf\xc3\xa9 au lait\r\n";
  ArmCrashKeep(plan);
  const std::string said = Crash();
  const std::vector<std::string> kept = Kept();
  ASSERT_EQ(kept.size(), 1u) << said;
  EXPECT_EQ(said, "Unsaved entry kept in " + kept[0] + "\n");
  EXPECT_EQ(support::FileBytes(kept[0]), plan.exportForm);
  struct stat info {};
  ASSERT_EQ(stat(kept[0].c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(fs::path(kept[0]).filename().string().rfind("penwick-unsaved-", 0), 0u);
}

TEST_F(CrashKeepTest, ATakenNameGetsANumber) {
  CrashKeepPlan plan = Plan();
  plan.exportForm = "again\r\n";
  // The names of this second and the next are taken.
  char stamp[16];
  // The crash may fall into the following second, so that name is taken as well.
  for (time_t t = time(nullptr); t <= time(nullptr) + 1; ++t) {
    struct tm local {};
    localtime_r(&t, &local);
    StampOf(t, local.tm_gmtoff, stamp);
    std::ofstream(home / ("penwick-unsaved-" + std::string(stamp) + ".txt")) << "taken";
  }
  ArmCrashKeep(plan);
  const std::string said = Crash();
  ASSERT_NE(said.find("-2.txt\n"), std::string::npos) << said;
  // "Unsaved entry kept in " is 22 characters long; the 23rd one dropped is the newline.
  EXPECT_EQ(support::FileBytes(said.substr(22, said.size() - 23)), "again\r\n");
}

TEST_F(CrashKeepTest, EditedLinesAreKeptUnlessTheyHoldTheKeptWords) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* keptText;
    bool sealed;
    std::string said;  // "" for nothing; "kept" for a kept file
    std::string bytes;
  };
  const Case cases[] = {
      {"changed", {"new \x82t\xe9 ", "words     "}, "old", false, "kept", "new \xc3\xa9t\xce\x98 words\r\n"},
      {"the kept words", {"as   it   ", "was       "}, " as it was", false, "", ""},
      {"blank", {"          ", "          "}, "something", false, "", ""},
      {"sealed", {"secret    ", "words     "}, "", true, "Unsaved entry could not be kept\n", ""},
  };
  for (const Case& c : cases) {
    // Files of the previous case would otherwise count as kept by this one.
    for (const std::string& name : Kept()) fs::remove(name);
    CrashKeepPlan plan = Plan();
    plan.exportForm = "the text before the box\r\n";  // the lines stand in for it
    plan.keptText = c.keptText;
    plan.sealed = c.sealed;
    ArmCrashKeep(plan);
    // Noted first and then replaced: only the latest lines may turn up in the file.
    NoteEditedLines(std::vector<std::string>{"first     ", "          "});
    NoteEditedLines(c.lines);
    const std::string said = Crash();
    const std::vector<std::string> kept = Kept();
    // "kept" is only a marker, because the real message holds a path with a time stamp.
    if (c.said == "kept") {
      ASSERT_EQ(kept.size(), 1u) << c.what << ": " << said;
      EXPECT_EQ(said, "Unsaved entry kept in " + kept[0] + "\n") << c.what;
      EXPECT_EQ(support::FileBytes(kept[0]), c.bytes) << c.what;
    } else {
      EXPECT_EQ(said, c.said) << c.what;
      EXPECT_TRUE(kept.empty()) << c.what;
    }
  }
}

TEST_F(CrashKeepTest, NothingPlannedOrNowhereToGoIsSaid) {
  EXPECT_EQ(Crash(), "");
  CrashKeepPlan plan = Plan();
  plan.exportForm = "lost\r\n";
  plan.places = {home / "no-such-folder"};
  ArmCrashKeep(plan);
  EXPECT_EQ(Crash(), "Unsaved entry could not be kept: " + FatalMessage(ENOENT) + "\n");
  // A usable place this time, so the silence below can only come from disarming.
  plan.places = {home.Path()};
  ArmCrashKeep(plan);
  DisarmCrashKeep();
  EXPECT_EQ(Crash(), "");
  EXPECT_TRUE(Kept().empty());
}

}  // namespace
