/*
 * Checks the merge of three diary files and the adding of one copy's entries to another, by
 * writing small diaries into a temporary directory, running the call and reading the files back. A
 * record's whole bytes are its identity, so the tests count copies of equal records and then look
 * at their order. DiaryMergeTest owns the directory, the paths and the cost setting, and the other
 * fixtures build on it. The merge writes its result over ours, so the inputs must be written anew
 * for each merge. The last part runs the same work through the command line and catches status,
 * output and messages.
 */
#include "diary/diarymerge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cli/commandline.h"
#include "diary/diary.h"
#include "diary/scramble.h"
#include "diary/sealedformat.h"
#include "support/diarybytes.h"
#include "support/diarycalls.h"
#include "support/filebytes.h"
#include "support/tempdir.h"

namespace penwick {
namespace {

using support::StoredRecord;
using Texts = std::vector<std::string>;

// Drops what an earlier case left in the file. The stream closes on return, so the bytes are
// written out before the next call reads the path.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

const std::string kHeader = StoredRecord("12/21/93", "pw", "the garden");

// A scrambled diary of entries whose texts are given (each the entry's whole identity).
std::string Scrambled(const Texts& texts, const std::string& header = kHeader) {
  // Every entry gets the same date and heading, so equal texts give byte-equal records. {"A", "B"}
  // becomes three records of 2650 bytes with the header, 7950 in all.
  std::string bytes = header;
  for (const std::string& text : texts) bytes += StoredRecord("01/01/24", "day", text);
  return bytes;
}

// The texts of a scrambled diary's entries, unscrambled here.
Texts TextsOf(const std::string& bytes) {
  Texts texts;
  // Starts one record in to pass over the header. The bound asks for a whole record, so a shorter
  // piece at the end is left out.
  for (size_t at = support::kRecordBytes; at + support::kRecordBytes <= bytes.size();
       at += support::kRecordBytes) {
    // The padding blanks are cut off below. For a text of blanks only, find_last_not_of gives
    // npos, and npos + 1 wraps to 0, which leaves an empty string.
    std::string text = support::Unscrambled(std::string_view(bytes).substr(at, support::kRecordBytes)).text;
    texts.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  return texts;
}

std::map<std::string, int> Tally(const Texts& texts) {
  std::map<std::string, int> tally;
  for (const std::string& text : texts) ++tally[text];
  return tally;
}

// Whether a is b with some elements left out, the order kept.
bool IsSubsequence(const Texts& a, const Texts& b) {
  // Each x takes the first equal element of b from j on, which leaves the most of b for the rest.
  // {"A", "B"} against {"A", "X", "B"} ends with j at 3; {"B", "A"} runs to the end looking for A
  // and fails.
  size_t j = 0;
  for (const std::string& x : a) {
    while (j < b.size() && b[j] != x) ++j;
    if (j == b.size()) return false;
    ++j;
  }
  return true;
}

class DiaryMergeTest : public ::testing::Test {
 protected:
  // Declared before the paths, because members are initialised in this order and each path is
  // built from dir.
  support::TempDir dir{"merge"};
  const std::string base = dir / ".merge_file_base", ours = dir / ".merge_file_ours",
                    theirs = dir / ".merge_file_theirs";
  SealCost cost = kSealCost;  // what sealed headers are accepted with

  // Merges the three into ours and gives ours' entries.
  Texts Merge(const Texts& b, const Texts& o, const Texts& t) {
    Put(base, Scrambled(b));
    Put(ours, Scrambled(o));
    Put(theirs, Scrambled(t));
    MergeOutcome outcome = MergeDiaryFiles(base, ours, theirs, cost);
    // EXPECT and not ASSERT, since the ASSERT macros return without a value and cannot stand in a
    // function that returns Texts.
    EXPECT_EQ(outcome.status, 0) << outcome.message;
    const std::string merged = support::FileBytes(ours);
    EXPECT_EQ(merged.substr(0, support::kRecordBytes), kHeader);
    return TextsOf(merged);
  }

  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      if (entry.path().filename().string().rfind(".penwick-", 0) == 0)
        names.push_back(entry.path().filename());
    return names;
  }
};

// The cases the merge is for, each with the one result it must give.
TEST_F(DiaryMergeTest, KeepsWhatEitherSideWrote) {
  // With nb, no and nt copies of a record in base, ours and theirs, ours' share is min(nb, no, nt)
  // + max(0, no - nb), and theirs adds max(0, nt - nb). In the first case X has 2, 1, 1 copies: 1
  // + 0 + 0, one copy. N, the same new bytes on both sides, has 0, 1, 1: 0 + 1 + 1, two copies. In
  // the surplus case X has 1, 2, 0: 0 + 1 + 0, and ours' first copy stays.
  struct Case {
    const char* what;
    Texts base, ours, theirs, merged;
  } cases[] = {
      {"saved twice, tidied once on each side: one copy",
       {"A", "X", "X"},
       {"A", "X"},
       {"A", "X"},
       {"A", "X"}},
      {"overwritten on one side, deleted on the other: the new text",
       {"A", "X", "B"},
       {"A", "X2", "B"},
       {"A", "B"},
       {"A", "X2", "B"}},
      {"overwritten differently on both sides: both texts",
       {"A", "X"},
       {"A", "X1"},
       {"A", "X2"},
       {"A", "X1", "X2"}},
      {"the same new bytes on both sides: twice", {"A"}, {"A", "N"}, {"A", "N"}, {"A", "N", "N"}},
      {"overwritten on theirs: moved to the end",
       {"A", "X", "B"},
       {"A", "X", "B", "C"},
       {"A", "X2", "B"},
       {"A", "B", "C", "X2"}},
      {"ours' surplus copy dropped from the last", {"A", "X"}, {"A", "X", "B", "X"}, {"A"}, {"A", "X", "B"}},
      {"theirs' added copies are its last ones", {"X"}, {"X"}, {"X", "C", "X"}, {"X", "C", "X"}},
      {"deleted on both sides stays deleted", {"A", "X", "B"}, {"A", "B", "C"}, {"A", "B"}, {"A", "B", "C"}},
      {"no entries left on one side", {"A"}, {}, {"A", "B"}, {"B"}},
  };
  // An overwritten record counts as one deleted and another added, as nothing ties X2 to X. That
  // is why an X2 from theirs lands behind C and not in X's place.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Merge(c.base, c.ours, c.theirs), c.merged);
  }
  EXPECT_TRUE(Leftovers().empty());
}

// Random histories from a random base: appends (some of texts already there), deletions and
// overwrites in place on each side. The merge holds exactly the formula's copies of every
// record, ours' first in ours' order, then theirs' in theirs' order.
TEST_F(DiaryMergeTest, RandomHistoriesMergeToTheFormula) {
  const unsigned seed = std::getenv("PW_MERGE_SEED") ? std::atoi(std::getenv("PW_MERGE_SEED")) : 20261225;
  SCOPED_TRACE("PW_MERGE_SEED=" + std::to_string(seed));
  std::mt19937 random(seed);
  // Gives 0 to n - 1, so n must not be 0. The standard fixes the output of mt19937 but not that of
  // the distributions, so the plain remainder repeats the same histories with any standard
  // library.
  auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
  int fresh = 0;
  auto text = [&]() {
    // About one text in three comes from the six that the base draws on, which makes repeated
    // records. The others take a number from fresh, which is not reset between rounds, so none of
    // them occurs twice by chance.
    return below(3) == 0 ? "old " + std::to_string(below(6)) : "new " + std::to_string(++fresh);
  };
  auto change = [&](Texts side) {
    for (size_t ops = below(7); ops > 0; --ops) {
      const size_t what = below(3);
      // An emptied side can only be appended to: below(0) in the other two branches would divide
      // by zero.
      if (what == 0 || side.empty()) {
        side.push_back(text());
      } else if (what == 1) {
        side.erase(side.begin() + static_cast<long>(below(side.size())));
      } else {
        side[below(side.size())] = text();
      }
    }
    return side;
  };
  // The merge of b, o and t holds the formula's copies of every record: ours' share first, a
  // subsequence of ours, then theirs' added copies, a subsequence of theirs.
  auto check = [](const Texts& b, const Texts& o, const Texts& t, const Texts& merged) {
    SCOPED_TRACE("base " + ::testing::PrintToString(b) + " ours " + ::testing::PrintToString(o) + " theirs " +
                 ::testing::PrintToString(t) + " merged " + ::testing::PrintToString(merged));
    auto tb = Tally(b), to = Tally(o), tt = Tally(t);
    std::map<std::string, int> expected, fromOurs;
    // The braces hold copies of the tallies, so the lookups below may add missing keys with count
    // 0 to tb, to and tt without changing the maps being walked.
    for (const auto& tally : {tb, to, tt})
      for (const auto& item : tally) {
        const int nb = tb[item.first], no = to[item.first], nt = tt[item.first];
        // Counts of 0 are left out, since Tally(merged) has no such keys and the maps are compared
        // whole. For 2, 3, 1 copies ours' share is 1 + 1 = 2 and theirs adds nothing.
        if (int n = std::min({nb, no, nt}) + std::max(0, no - nb)) fromOurs[item.first] = n;
        if (int n = std::min({nb, no, nt}) + std::max(0, no - nb) + std::max(0, nt - nb))
          expected[item.first] = n;
      }
    EXPECT_EQ(Tally(merged), expected);
    size_t split = 0;
    for (const auto& item : fromOurs) split += static_cast<size_t>(item.second);
    // With fewer merged entries than split the iterators below would run past the end. ASSERT
    // leaves only this lambda; the test itself stops at HasFailure() further down.
    ASSERT_LE(split, merged.size());
    const Texts head(merged.begin(), merged.begin() + static_cast<long>(split)),
        tail(merged.begin() + static_cast<long>(split), merged.end());
    EXPECT_EQ(Tally(head), fromOurs);
    EXPECT_TRUE(IsSubsequence(head, o));
    EXPECT_TRUE(IsSubsequence(tail, t));
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Texts b;
    for (size_t n = below(12); n > 0; --n) b.push_back("old " + std::to_string(below(6)));
    const Texts o = change(b), t = change(b);
    check(b, o, t, Merge(b, o, t));
    // Nothing changed on either side, or on one: the merge is that side.
    EXPECT_EQ(Merge(b, b, b), b);
    // With theirs equal to the base the formula gives min(nb, no) + max(0, no - nb) = no, so ours
    // comes back whole and in its order.
    EXPECT_EQ(Merge(b, o, b), o);
    const Texts fromTheirs = Merge(b, b, t);
    // The counts are those of theirs, but kept records stay in ours' order with the added ones
    // behind them. The order may thus differ from theirs, and only the tallies are compared.
    EXPECT_EQ(Tally(fromTheirs), Tally(t));
    check(b, b, t, fromTheirs);
    if (HasFailure()) break;
  }
}

TEST_F(DiaryMergeTest, HeaderComesFromTheSideThatChangedIt) {
  const std::string changed = StoredRecord("12/21/93", "pw", "the orchard");
  Put(base, Scrambled({"A"}));
  Put(ours, Scrambled({"A", "B"}));
  Put(theirs, Scrambled({"A", "C"}, changed));
  ASSERT_EQ(MergeDiaryFiles(base, ours, theirs, cost).status, 0);
  EXPECT_EQ(support::FileBytes(ours), Scrambled({"A", "B", "C"}, changed));

  // A diary added on both sides (no base) with one header: every entry of both.
  Put(base, "");
  Put(ours, Scrambled({"A"}));
  Put(theirs, Scrambled({"B"}));
  // Without a base every nb is 0, so nothing counts as deleted and all copies of both sides go in,
  // ours' first.
  ASSERT_EQ(MergeDiaryFiles(base, ours, theirs, cost).status, 0);
  EXPECT_EQ(support::FileBytes(ours), Scrambled({"A", "B"}));
}

TEST_F(DiaryMergeTest, KeepsOursModeAndRemovesAKilledDriversScratchFile) {
  Put(base, Scrambled({"A"}));
  Put(ours, Scrambled({"A", "B"}));
  Put(theirs, Scrambled({"A", "C"}));
  ASSERT_EQ(chmod(ours.c_str(), 0640), 0);
  // The name has the prefix that Leftovers() looks for, so the empty list at the end shows that
  // the merge removed a scratch file it had not made itself.
  Put(dir / ".penwick-merge-Ab12Cd", "left by a killed driver");
  ASSERT_EQ(MergeDiaryFiles(base, ours, theirs, cost).status, 0);
  struct stat info;
  ASSERT_EQ(stat(ours.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(TextsOf(support::FileBytes(ours)), (Texts{"A", "B", "C"}));
  EXPECT_TRUE(Leftovers().empty());
}

// Sealed diaries: the records merge as bytes, and each still opens under the diary's key.
class SealedMergeTest : public DiaryMergeTest {
 protected:
  SealedMergeTest() { cost = kSmallSealCost; }

  static std::string Plain(const std::string& heading, const std::string& text) {
    RecordBuffer plain;
    StoreField(plain, Field::Date, "01/01/24");
    StoreField(plain, Field::Heading, heading);
    StoreField(plain, Field::Text, text);
    return std::string(plain.bytes, sizeof plain.bytes);
  }
  // A new sealed diary's header under password, its key held in key.
  static std::string Header(SealedKey& key, const std::string& password = "pw") {
    std::string header(kSealedRecordSize, '\0');
    EXPECT_TRUE(support::Ok(
        SealHeader(Plain("pw", "sealed garden").data(), password, kSmallSealLimits, key, header.data())));
    return header;
  }
  // Sealing the same text again gives other bytes, because of the new nonce. A test that wants one
  // record in several files must seal it once and reuse the string.
  static std::string Entry(const SealedKey& key, const std::string& text) {
    std::string record(kSealedRecordSize, '\0');
    support::Ok(SealEntry(key, Plain("day", text).data(), record.data()));
    return record;
  }
  static Texts Opened(const SealedKey& key, const std::string& bytes) {
    Texts texts;
    // bytes must be a whole number of records, since each step hands a full one to OpenEntry. A
    // single record that does not open replaces the whole list, so the comparison fails.
    for (size_t at = kSealedRecordSize; at < bytes.size(); at += kSealedRecordSize) {
      std::string plain(kPlainRecordSize, '\0');
      if (!OpenEntry(key, bytes.data() + at, plain.data())) return {"(damaged)"};
      std::string text = plain.substr(28);
      texts.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return texts;
  }
};

TEST_F(SealedMergeTest, MergesRecordsThatStillOpenUnderTheKey) {
  SealedKey key;
  const std::string header = Header(key);
  const std::string a = Entry(key, "A"), x = Entry(key, "X"), x2 = Entry(key, "X2"), b = Entry(key, "B");
  // X has 1, 1, 0 copies, so it goes, while B and X2 are added. The merged file must hold the
  // sealed bytes themselves, as sealing anew would change them.
  Put(base, header + a + x);
  Put(ours, header + a + x + b);
  Put(theirs, header + a + x2);  // X overwritten: a new nonce, new bytes
  ASSERT_EQ(MergeDiaryFiles(base, ours, theirs, cost).status, 0);
  const std::string merged = support::FileBytes(ours);
  EXPECT_EQ(merged, header + a + b + x2);
  EXPECT_EQ(Opened(key, merged), (Texts{"A", "B", "X2"}));
}

// Every file that the driver cannot merge: status 1, one line, ours byte for byte as it was.
TEST_F(SealedMergeTest, WhatCannotBeMergedLeavesOursAsItWas) {
  SealedKey key, other;
  // Both headers are made with the default password "pw" and still do not belong together: what
  // the expected message names is the salt, the limits and the diary id, not the password typed.
  const std::string sealed = Header(key), resealed = Header(other);
  const std::string a = Entry(key, "A");
  std::string png = Scrambled({"A"});
  // Only the first 8 bytes change, to the PNG signature. The length stays two whole records, so
  // the refusal has to come from the check of the start.
  png.replace(0, 8, "\x89PNG\r\n\x1a\n");
  const std::string bothChanged =
      "both sides changed the diary's header: keep yours with git checkout --ours FILE, then git show "
      ":3:FILE > theirs.cat && penwick --merge FILE theirs.cat";
  // The file cut short has 3 * 2650 - 1 = 7949 bytes, one less than three records. An empty base
  // stands for no base, while an empty ours is refused.
  struct Case {
    const char* what;
    std::string base, ours, theirs, message;
  } cases[] = {
      {"both changed the header", Scrambled({"A"}), Scrambled({"A"}, StoredRecord("12/21/93", "pw", "one")),
       Scrambled({"A"}, StoredRecord("12/21/93", "pw", "two")), bothChanged},
      {"added on both sides, headers differ", "", Scrambled({"A"}),
       Scrambled({"A"}, StoredRecord("12/21/93", "x", "")), bothChanged},
      {"theirs cut short", Scrambled({"A"}), Scrambled({"A", "B"}),
       Scrambled({"A", "C"}).substr(0, 3 * 2650 - 1),
       "cannot merge: theirs is not a diary of this program (its length is not a whole number of records)"},
      {"theirs another file", Scrambled({"A"}), Scrambled({"A", "B"}), png,
       "cannot merge: theirs is not a diary of this program (it does not start as one)"},
      {"ours empty", Scrambled({"A"}), "", Scrambled({"A"}), "cannot merge: ours is empty"},
      {"sealed and scrambled", sealed + a, sealed + a + Entry(key, "B"), Scrambled({"C"}),
       "cannot merge: ours is sealed and theirs is scrambled"},
      {"the base scrambled", Scrambled({"A"}), sealed + a, sealed + a + Entry(key, "B"),
       "cannot merge: the base is scrambled and ours is sealed"},
      {"sealed under another password", sealed + a, sealed + a + Entry(key, "B"),
       resealed + Entry(other, "C"),
       "cannot merge: ours and theirs are sealed under different passwords (their salt, limits or diary id "
       "differ)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put(base, c.base);
    Put(ours, c.ours);
    Put(theirs, c.theirs);
    MergeOutcome outcome = MergeDiaryFiles(base, ours, theirs, cost);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(support::FileBytes(ours), c.ours);
  }
  EXPECT_TRUE(Leftovers().empty());
}

class AddEntriesTest : public DiaryMergeTest {
 protected:
  const std::string file = dir / "work.cat", copy = dir / "work (conflicted copy 2026-12-25).cat";
};

TEST_F(AddEntriesTest, AddsWhatTheCopyHoldsMoreOftenAndKeepsItsOwnHeader) {
  Put(file, Scrambled({"A", "B"}));
  // What is added is the copy's count less the file's: C 1 - 0, B 2 - 1, D 1 - 0, three in all, in
  // the copy's order behind the file's own entries. A is in both once and adds nothing.
  const std::string other =
      Scrambled({"A", "C", "B", "B", "D"}, StoredRecord("01/02/24", "other", "another"));
  Put(copy, other);
  MergeOutcome outcome = AddMissingEntries(file, copy, cost);
  ASSERT_EQ(outcome.status, 0) << outcome.message;
  EXPECT_EQ(outcome.added, 3);
  EXPECT_EQ(support::FileBytes(file), Scrambled({"A", "B", "C", "B", "D"}));
  EXPECT_EQ(support::FileBytes(copy), other);
  // Again: nothing left to add.
  outcome = AddMissingEntries(file, copy, cost);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.added, 0);
  EXPECT_EQ(support::FileBytes(file), Scrambled({"A", "B", "C", "B", "D"}));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(AddEntriesTest, RefusesWhatCannotLieInOneFileAndADiaryInUse) {
  cost = kSmallSealCost;
  RecordBuffer plainHeader;
  StoreField(plainHeader, Field::Heading, "pw");
  SealedKey key, other;
  std::string sealed(kSealedRecordSize, '\0'), resealed(kSealedRecordSize, '\0');
  ASSERT_TRUE(support::Ok(SealHeader(plainHeader.bytes, "pw", kSmallSealLimits, key, sealed.data())));
  ASSERT_TRUE(support::Ok(SealHeader(plainHeader.bytes, "pw", kSmallSealLimits, other, resealed.data())));
  std::string entry(kSealedRecordSize, '\0');
  support::Ok(SealEntry(other, plainHeader.bytes, entry.data()));
  // In the initialisers, file and copy are the fixture's paths, not the members of Case. The last
  // copy is cut to 4000 bytes, one record of 2650 and 1350 of the next.
  struct Case {
    std::string file, copy, message;
  } cases[] = {
      {sealed, resealed + entry,
       file + " and " + copy +
           " are sealed under different passwords (their salt, limits or diary id differ); nothing added"},
      {Scrambled({"A"}), resealed + entry, file + " is scrambled and " + copy + " is sealed; nothing added"},
      {Scrambled({"A"}), Scrambled({"B"}).substr(0, 4000),
       copy + " is not a diary of this program (its length is not a whole number of records)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Put(file, c.file);
    Put(copy, c.copy);
    MergeOutcome outcome = AddMissingEntries(file, copy, cost);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(support::FileBytes(file), c.file);
  }
  // Two sealed copies of one diary: the copy's records go in as they are.
  Put(file, resealed);
  Put(copy, resealed + entry);
  EXPECT_EQ(AddMissingEntries(file, copy, cost).added, 1);
  EXPECT_EQ(support::FileBytes(file), resealed + entry);

  Put(file, Scrambled({"A"}));
  Put(copy, Scrambled({"B"}));
  ScramblingCodec codec;
  // Has to stay in scope past the call below, which is refused because of it although these two
  // files could otherwise be added.
  Diary open(codec);
  ASSERT_TRUE(support::Opened(open, file));
  MergeOutcome outcome = AddMissingEntries(file, copy, cost);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.message, file + ": Diary is in use");
  EXPECT_EQ(support::FileBytes(file), Scrambled({"A"}));
}

}  // namespace
}  // namespace penwick

namespace penwick {
namespace {

struct ModeResult {
  int status;
  std::string out, err;
};

// The mode the arguments name, found as the program finds it; its output and messages caught.
ModeResult RunMode(std::vector<std::string> args) {
  // The insert moves the strings, so the pointers are taken after it. They stay valid during the
  // run because args lives until the return.
  args.insert(args.begin(), "penwick");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  const int argc = static_cast<int>(argv.size());
  const CommandMode* mode = FindCommandMode(argc, argv.data());
  EXPECT_NE(mode, nullptr);
  if (mode == nullptr) return {-1, "", ""};
  // The run writes output to a descriptor and messages to a stream, so a temporary file catches
  // the one and a memory stream the other.
  std::FILE* out = std::tmpfile();
  char* errText = nullptr;
  size_t errSize = 0;
  std::FILE* err = open_memstream(&errText, &errSize);
  const int status = RunCommandLine(argc, argv.data(), Settings{}, CommandIo{0, fileno(out), err});
  // errText and errSize are settled only by a flush or close, so the close comes before they are
  // read. The buffer is then ours to free.
  std::fclose(err);
  ModeResult result{status, "", std::string(errText, errSize)};
  std::free(errText);
  // Writing through the descriptor moved the file offset to the end of the output, so reading has
  // to start over from the beginning.
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) result.out += static_cast<char>(c);
  std::fclose(out);
  return result;
}

TEST_F(AddEntriesTest, CommandLineSaysWhatItDid) {
  Put(file, Scrambled({"A"}));
  Put(copy, Scrambled({"A", "B", "C"}));
  // Each run goes on from the file that the one before left: B and C are added first, then D
  // alone, for which the message says "entry", then nothing.
  ModeResult result = RunMode({"--merge", file, copy});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "penwick: 2 entries of " + copy + " added to " + file + "\n");
  Put(copy, Scrambled({"A", "B", "C", "D"}));
  EXPECT_EQ(RunMode({"--merge", file, copy}).out, "penwick: 1 entry of " + copy + " added to " + file + "\n");
  result = RunMode({"--merge", file, copy});
  EXPECT_EQ(result.out, "penwick: no entries of " + copy + " to add\n");
  EXPECT_EQ(result.err, "");

  // The driver prints nothing when it merged, one line when it did not.
  Put(base, Scrambled({"A"}));
  Put(ours, Scrambled({"A", "B"}));
  Put(theirs, Scrambled({"A", "C"}));
  result = RunMode({"--merge-driver", base, ours, theirs});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out + result.err, "");
  Put(theirs, "not a diary");
  result = RunMode({"--merge-driver", base, ours, theirs});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.err,
      "penwick: cannot merge: theirs is not a diary of this program (its length is not a whole number of "
      "records)\n");

  // A wrong line is named, as for every mode.
  struct Wrong {
    std::vector<std::string> args;
    std::string said;
  };
  const Wrong wrongs[] = {{{"--merge", file}, "--merge needs FILE.cat OTHER.cat"},
                          {{"--merge", file, copy, copy}, "unexpected argument '" + copy + "'"},
                          {{"--merge-driver", base, ours}, "--merge-driver needs BASE OURS THEIRS"}};
  for (const Wrong& wrong : wrongs) {
    SCOPED_TRACE(::testing::PrintToString(wrong.args));
    result = RunMode(wrong.args);
    // Status 2 tells a wrong command line from a refused merge, which gives 1.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "penwick: " + wrong.said + "\nTry 'penwick --help'.\n");
  }
}

}  // namespace
}  // namespace penwick
