/*
 * Checks what a merge of two diaries rests on: hashing stored records, deciding from the hashes
 * which records stay or are added, picking a header, and telling what a file is and whether two
 * files belong together. In these tests RecordMerge gets the base's hashes first if there is a
 * base, then ours, then theirs, then Plan, and its answers are read after that. The tests of
 * sealed diaries use SealedHead, which fills in just the plain front of a header, so they need no
 * password or key.
 */
#include "diary/recordmerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diary/sealedformat.h"
#include "support/diarybytes.h"
#include "support/diarycalls.h"

namespace penwick {
namespace {

using support::StoredRecord;

TEST(RecordHash, IsBlake2bOfTheStoredBytes) {
  // The first bytes of BLAKE2b of "abc" with a 32-byte digest.
  const RecordHash hash = HashRecord("abc");
  const unsigned char expected[8] = {0xbd, 0xdd, 0x81, 0x3c, 0x63, 0x42, 0x39, 0x72};
  EXPECT_EQ(std::vector<unsigned char>(hash.begin(), hash.begin() + 8),
            std::vector<unsigned char>(expected, expected + 8));
  // A block hashed at once gives each record's own hash, on however many threads.
  std::string block;
  for (int i = 0; i < 300; ++i) block += StoredRecord("01/01/24", "h", "text " + std::to_string(i));
  std::vector<RecordHash> hashes(300);
  support::Ok(HashRecords(block.data(), support::kRecordBytes, 300, hashes.data()));
  // A step of 37 samples nine records, 0 to 296. Their texts differ, so a hash stored in the wrong
  // place would show.
  for (size_t i = 0; i < 300; i += 37)
    EXPECT_EQ(hashes[i],
              HashRecord(std::string_view(block).substr(i * support::kRecordBytes, support::kRecordBytes)));
}

// Hashes that differ only after their first eight bytes, the ones the table is indexed by:
// every one must still count as a record of its own, also across the table's growth.
TEST(RecordMerge, HashesAlikeInTheirIndexBytesStayApart) {
  // Puts n in the last two bytes and leaves the other thirty zero, so numbers up to 65535 give
  // distinct hashes with equal first eight bytes.
  auto fake = [](uint32_t n) {
    RecordHash hash{};
    hash[31] = static_cast<unsigned char>(n);
    hash[30] = static_cast<unsigned char>(n >> 8);
    return hash;
  };
  RecordMerge merge(true);
  // Base: 0 .. 1999; ours deletes the even ones; theirs adds 2000 .. 2099 and a second 7.
  for (uint32_t n = 0; n < 2000; ++n) merge.CountBase(fake(n));
  for (uint32_t n = 1; n < 2000; n += 2) merge.AddOurs(fake(n));
  for (uint32_t n = 0; n < 2100; ++n) merge.AddTheirs(fake(n));
  merge.AddTheirs(fake(7));
  merge.Plan();
  // Theirs still holds the whole base, so it deletes nothing of ours and the 1000 odd records
  // stay. It adds the 100 new ones and the second 7, which makes 101.
  EXPECT_EQ(merge.OursKept(), 1000u);
  EXPECT_EQ(merge.TheirsAdded(), 101u);
  // AddsTheirs takes a position in the order of the AddTheirs calls. The even records below 2000
  // must not come back: theirs merely left them alone, while ours deleted them. Position 2100 is
  // the second 7.
  for (uint32_t n = 0; n < 2000; ++n) EXPECT_FALSE(merge.AddsTheirs(n)) << n;
  for (uint32_t n = 2000; n < 2101; ++n) EXPECT_TRUE(merge.AddsTheirs(n)) << n;
}

TEST(RecordMerge, TwoWayKeepsOursWholeAndAddsWhatTheirsHoldsMoreOften) {
  const RecordHash a = HashRecord("a"), b = HashRecord("b"), c = HashRecord("c");
  RecordMerge merge(false);
  for (const RecordHash* h : {&a, &a, &b}) merge.AddOurs(*h);
  for (const RecordHash* h : {&c, &a, &b, &b, &a, &a}) merge.AddTheirs(*h);
  merge.Plan();
  EXPECT_EQ(merge.OursKept(), 3u);
  // c is new; b's second copy and a's third are beyond what ours holds.
  std::vector<bool> added;
  for (size_t i = 0; i < merge.TheirsCount(); ++i) added.push_back(merge.AddsTheirs(i));
  EXPECT_EQ(added, (std::vector<bool>{true, false, false, true, false, true}));
}

TEST(PickHeader, TakesTheSideThatChangedIt) {
  const std::string_view base = "B";
  struct Case {
    // A pointer, because null stands for having no base at all. Then two differing headers
    // conflict, as nothing tells which side changed.
    const std::string_view* base;
    std::string_view ours, theirs;
    HeaderPick pick;
  } cases[] = {
      {&base, "B", "B", HeaderPick::Ours},       {&base, "O", "B", HeaderPick::Ours},
      {&base, "B", "T", HeaderPick::Theirs},     {&base, "X", "X", HeaderPick::Ours},
      {&base, "O", "T", HeaderPick::Conflict},   {nullptr, "X", "X", HeaderPick::Ours},
      {nullptr, "O", "T", HeaderPick::Conflict},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ours) + "/" + std::string(c.theirs));
    EXPECT_EQ(PickHeader(c.base, c.ours, c.theirs), c.pick);
  }
}

std::string SealedHead(unsigned char saltByte) {
  std::string header(kSealedRecordSize, '\0');
  header.replace(0, kSealedMagicSize, kSealedMagic, kSealedMagicSize);
  header[8] = 1;                             // version
  header[12] = 1;                            // operations limit
  // The limit is stored low byte first from offset 16, so 0x20 in the second byte is 0x20 * 256 =
  // 8192.
  header[17] = 0x20;                         // memory limit 8192
  header[24] = static_cast<char>(saltByte);  // salt
  return header;
}

// An empty answer means the file is accepted; otherwise it is the reason, and the kind must be
// Empty. The length is that of the whole file and the head just its start: 2 * 2650 = 5300 bytes
// under a sealed head is refused because 5300 is no multiple of 2778.
TEST(ShapeOfDiary, TellsTheKindAndRefusesWhatIsNoDiary) {
  const std::string scrambled = StoredRecord("12/21/93", "pw", "desc");
  const std::string sealed = SealedHead(0);
  std::string png = scrambled;
  png.replace(0, 4, "\x89PNG");
  std::string newer = sealed;
  newer[8] = 2;
  struct Case {
    const char* what;
    std::string head;
    int64_t length;
    DiaryKind kind;
    std::string why;
  } cases[] = {
      {"empty", "", 0, DiaryKind::Empty, ""},
      {"scrambled", scrambled, 3 * 2650, DiaryKind::Scrambled, ""},
      {"sealed", sealed, 2 * 2778, DiaryKind::Sealed, ""},
      {"scrambled, cut", scrambled, 2 * 2650 + 100, DiaryKind::Empty,
       "is not a diary of this program (its length is not a whole number of records)"},
      {"sealed, scrambled length", sealed, 2 * 2650, DiaryKind::Empty,
       "is not a diary of this program (its length is not a whole number of records)"},
      {"another magic", png, 2650, DiaryKind::Empty,
       "is not a diary of this program (it does not start as one)"},
      {"a later version", newer, 2778, DiaryKind::Empty, "is sealed in a format this version cannot read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiaryShape shape;
    EXPECT_EQ(ShapeOfDiary(c.head, c.length, kSmallSealCost, shape), c.why);
    EXPECT_EQ(shape.kind, c.kind);
  }
}

TEST(WhyNotOneDiary, SameKindAndForSealedTheSameKeys) {
  const DiaryShape scrambled{DiaryKind::Scrambled, 2650, 2}, sealed{DiaryKind::Sealed, 2778, 2},
      empty{DiaryKind::Empty, 0, 0};
  const std::string plainHead = StoredRecord("12/21/93", "pw", "desc");
  const std::string one = SealedHead(1), two = SealedHead(2);
  std::string oneNewFields = one;
  // Byte 100 lies beyond the first 88, which hold the salt, limits, diary id and password check,
  // so the two headers still share their keys.
  oneNewFields[100] = 'x';  // the header's sealed fields written again: same keys
  EXPECT_EQ(WhyNotOneDiary(scrambled, plainHead, scrambled, StoredRecord("01/01/24", "other", "x"), "a", "b"),
            "");
  EXPECT_EQ(WhyNotOneDiary(sealed, one, sealed, oneNewFields, "a", "b"), "");
  EXPECT_EQ(WhyNotOneDiary(empty, "", sealed, one, "a", "b"), "");
  EXPECT_EQ(WhyNotOneDiary(sealed, one, scrambled, plainHead, "ours", "theirs"),
            "ours is sealed and theirs is scrambled");
  EXPECT_EQ(WhyNotOneDiary(sealed, one, sealed, two, "ours", "theirs"),
            "ours and theirs are sealed under different passwords (their salt, limits or diary id differ)");
}

}  // namespace
}  // namespace penwick
