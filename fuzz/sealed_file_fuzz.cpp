// Arbitrary bytes as a sealed diary. Either the input is the file itself, or (first byte odd)
// a genuine sealed diary of a few entries is made and the input changes, swaps and cuts its
// bytes. Opening the header and every entry must never crash, and an entry may open only when
// its bytes are exactly as sealed, giving back exactly the fields that were sealed. The same
// file is then opened as a diary: the list heads, a search and a deletion must agree with that.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "diary/diary.h"
#include "diary/sealedformat.h"
#include "diary/sealing.h"
#include "diary/search.h"
#include "fuzzinput.h"
#include "workdir.h"

namespace {

using penwick::kPlainRecordSize;
using penwick::kSealedRecordSize;

std::string Fields(int k) {
  std::string fields(kPlainRecordSize, ' ');
  std::string text = "12/2" + std::to_string(k % 10) + "/93Entry " + std::to_string(k);
  std::memcpy(fields.data(), text.data(), text.size());
  return fields;
}

// Which entries (index 0 for record 2) open; empty when the header does not.
std::vector<bool> OpenAll(const std::string& file, const std::string& pristine,
                          const std::vector<std::string>& plain) {
  penwick::SealedKey key;
  std::string header(kPlainRecordSize, '\0');
  penwick::SealStatus status;
  FUZZ_CHECK(penwick::Succeeded(penwick::OpenHeader(file.data(), file.size(), penwick::kSmallSealCost, "pw",
                                                    key, header.data(), status)));
  FUZZ_CHECK((status == penwick::SealStatus::Ok) == key.Held());
  if (status != penwick::SealStatus::Ok) return {};
  // The header opens only as sealed: same check, same fields.
  FUZZ_CHECK(!pristine.empty());
  FUZZ_CHECK(pristine.compare(0, kSealedRecordSize, file, 0, kSealedRecordSize) == 0);
  FUZZ_CHECK(header == plain[0]);
  std::vector<bool> opens;
  const size_t records = (file.size() + kSealedRecordSize - 1) / kSealedRecordSize;
  for (size_t r = 1; r < records; ++r) {
    const size_t at = r * kSealedRecordSize;
    if (at + kSealedRecordSize > file.size()) {  // a partial record is never opened
      opens.push_back(false);
      break;
    }
    std::string fields(kPlainRecordSize, 'x');
    const bool opened = penwick::OpenEntry(key, file.data() + at, fields.data());
    // The record as sealed at some position of this diary (a moved record still opens).
    size_t same = 0;
    for (size_t s = 1; s * kSealedRecordSize < pristine.size(); ++s)
      if (pristine.compare(s * kSealedRecordSize, kSealedRecordSize, file, at, kSealedRecordSize) == 0)
        same = s;
    FUZZ_CHECK(opened == (same != 0));
    if (opened) FUZZ_CHECK(fields == plain[same]);
    if (!opened) FUZZ_CHECK(fields == std::string(kPlainRecordSize, 'x'));
    opens.push_back(opened);
  }
  return opens;
}

// The file as the program's diary: heads, search and a deletion agree with what opens.
void UseAsDiary(const std::string& file, const std::vector<bool>& opens, uint8_t pick) {
  const std::string path = penwick::WorkDir() + "/fuzz.cat";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  penwick::SealingCodec sealing(penwick::kSmallSealCost);
  penwick::Diary diary(sealing);
  FUZZ_CHECK(penwick::OpenedDiary(diary, path));
  std::string header;
  FUZZ_CHECK(penwick::Succeeded(diary.ReadRecordBlocks(
      1, 1, [&](int32_t, const char* stored) { header.assign(stored, kSealedRecordSize); })));
  penwick::RecordBuffer fields;
  penwick::SealStatus unlocked;
  FUZZ_CHECK(penwick::Succeeded(sealing.Unlock(header.data(), header.size(), "pw", fields, unlocked)));
  FUZZ_CHECK(unlocked == penwick::SealStatus::Ok);
  const int32_t n = penwick::RecordsOf(diary);
  FUZZ_CHECK(n == static_cast<int32_t>(opens.size()) + 1);
  std::vector<int32_t> opened;
  FUZZ_CHECK(penwick::Succeeded(diary.ReadRecordHeads(
      2, n - 1, [&](int32_t record, const std::string&, const std::string& heading, bool damaged) {
        FUZZ_CHECK(damaged == !opens[static_cast<size_t>(record - 2)]);
        if (!damaged) {
          FUZZ_CHECK(heading.compare(0, 6, "Entry ") == 0);
          opened.push_back(record);
        }
      })));
  penwick::EntrySearch found;
  FUZZ_CHECK(penwick::Succeeded(penwick::FindEntries(diary, "Entry ", found)));
  FUZZ_CHECK(found.matches.All() == opened);
  if (n >= 2) {
    FUZZ_CHECK(penwick::Succeeded(diary.DeleteRecord(2 + pick % (n - 1))));
    FUZZ_CHECK(penwick::RecordsOf(diary) == n - 1);
  }
  diary.Close();
  penwick::EmptyWorkDir();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  penwick::InputReader in{data, size};
  const uint8_t mode = in.Byte();
  if ((mode & 1) == 0) {
    const std::string file(reinterpret_cast<const char*>(in.Rest()), in.RestSize());
    OpenAll(file, "", {});
    return 0;
  }

  const int entries = 1 + (mode >> 1) % 4;
  std::vector<std::string> plain = {Fields(0)};
  penwick::SealedKey key;
  std::string file(kSealedRecordSize, '\0');
  FUZZ_CHECK(penwick::Succeeded(
      penwick::SealHeader(plain[0].data(), "pw", penwick::kSmallSealLimits, key, file.data())));
  std::string record(kSealedRecordSize, '\0');
  for (int k = 1; k <= entries; ++k) {
    plain.push_back(Fields(k));
    FUZZ_CHECK(penwick::Succeeded(penwick::SealEntry(key, plain.back().data(), record.data())));
    file += record;
  }
  const std::string pristine = file;
  const uint8_t pick = in.Byte();

  // Edits: 0 flips a byte, 1 copies one record over another, 2 cuts the file, 3 sets a byte.
  while (in.RestSize() >= 4) {
    const uint8_t op = in.Byte();
    const size_t a = (static_cast<size_t>(in.Byte()) << 8 | in.Byte()) * 7;
    const uint8_t b = in.Byte();
    if (file.empty()) break;
    switch (op % 4) {
      case 0: file[a % file.size()] = static_cast<char>(file[a % file.size()] ^ (b | 1)); break;
      case 1: {
        const size_t count = file.size() / kSealedRecordSize;
        if (count < 2) break;
        const size_t from = a % count, to = b % count;
        std::string moved = file.substr(from * kSealedRecordSize, kSealedRecordSize);
        file.replace(to * kSealedRecordSize, kSealedRecordSize, moved);
        break;
      }
      case 2: file.resize(a % (file.size() + 1)); break;
      case 3: file[a % file.size()] = static_cast<char>(b); break;
    }
  }
  const std::vector<bool> opens = OpenAll(file, pristine, plain);
  if (file.size() >= static_cast<size_t>(kSealedRecordSize) &&
      pristine.compare(0, kSealedRecordSize, file, 0, kSealedRecordSize) == 0)
    UseAsDiary(file, opens, pick);
  return 0;
}
