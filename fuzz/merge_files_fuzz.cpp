// Three files merged as git's merge driver merges them, and the last two as --merge merges a
// conflict copy. Either (first byte even) the input is cut into three files of any bytes, or a
// genuine scrambled diary of a few entries is made and the input appends, deletes, writes over
// and (rarely) damages records of two copies of it. Every merge ends with status 0 or 1; after 1
// the file merged into is byte for byte as it was; after 0 it is whole records with a header of
// its inputs and, for genuine diaries, exactly the records the formula gives; no scratch file
// is left behind.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "diary/diarymerge.h"
#include "diary/sealedformat.h"
#include "fuzzinput.h"
#include "support/diarybytes.h"
#include "workdir.h"

namespace {

using penwick::support::kRecordBytes;
using penwick::support::StoredRecord;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> Records(const std::string& file) {
  std::vector<std::string> records;
  for (size_t at = kRecordBytes; at + kRecordBytes <= file.size(); at += kRecordBytes)
    records.push_back(file.substr(at, kRecordBytes));
  return records;
}

std::map<std::string, int> Tally(const std::vector<std::string>& records) {
  std::map<std::string, int> tally;
  for (const std::string& record : records) ++tally[record];
  return tally;
}

bool NoScratchLeft() {
  for (const auto& entry : std::filesystem::directory_iterator(penwick::WorkDir()))
    if (entry.path().filename().string().rfind(".penwick-", 0) == 0) return false;
  return true;
}

// A copy of base changed by the input: each step appends, deletes, writes over or damages.
std::string Changed(const std::string& base, penwick::InputReader& in, int side) {
  std::string file = base;
  for (int steps = in.Byte() % 8; steps > 0; --steps) {
    const uint8_t op = in.Byte(), at = in.Byte();
    const size_t whole = file.size() / kRecordBytes, entries = whole > 0 ? whole - 1 : 0;
    const std::string text = "side " + std::to_string(side) + " text " + std::to_string(op % 16);
    switch (op % 4) {
      case 0: file += StoredRecord("01/01/24", "new", text); break;
      case 1:
        if (entries > 0) file.erase((1 + at % entries) * kRecordBytes, kRecordBytes);
        break;
      case 2:
        if (entries > 0)
          file.replace((1 + at % entries) * kRecordBytes, kRecordBytes,
                       StoredRecord("01/02/24", "over", text));
        break;
      case 3:
        // Rarely a damage the driver must refuse: a cut, or the header's first byte set high.
        if (op % 32 == 3) file.resize(file.size() - std::min(file.size(), size_t{1} + at % 100));
        if (op % 32 == 7 && !file.empty()) file[0] = static_cast<char>(0x89);
        if (op % 32 == 11 && file.size() >= 38) file.replace(28, 10, "changed " + std::to_string(side));
        break;
    }
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  penwick::InputReader in{data, size};
  const uint8_t mode = in.Byte();
  const std::string dir = penwick::WorkDir();
  const std::string basePath = dir + "/.merge_file_base", oursPath = dir + "/.merge_file_ours",
                    theirsPath = dir + "/.merge_file_theirs";
  std::string base, ours, theirs;
  const bool genuine = (mode & 1) != 0;
  if (!genuine) {
    const size_t baseSize = static_cast<size_t>(in.Byte()) * 64,
                 oursSize = static_cast<size_t>(in.Byte()) * 64;
    const size_t a = std::min(in.RestSize(), baseSize);
    const size_t b = std::min(in.RestSize() - a, oursSize);
    const std::string rest(reinterpret_cast<const char*>(in.Rest()), in.RestSize());
    base = rest.substr(0, a);
    ours = rest.substr(a, b);
    theirs = rest.substr(a + b);
  } else {
    base = StoredRecord("12/21/93", "pw", "the diary");
    for (int k = 0, n = (mode >> 1) % 6; k < n; ++k)
      base += StoredRecord("12/22/93", "old", "old text " + std::to_string(k % 3));
    ours = Changed(base, in, 1);
    theirs = Changed(base, in, 2);
    if (mode & 0x80) base.clear();  // a diary added on both sides
  }
  Put(basePath, base);
  Put(oursPath, ours);
  Put(theirsPath, theirs);

  const penwick::MergeOutcome merged =
      penwick::MergeDiaryFiles(basePath, oursPath, theirsPath, penwick::kSealCost);
  const std::string result = Slurp(oursPath);
  FUZZ_CHECK(merged.status == 0 || merged.status == 1);
  FUZZ_CHECK(merged.status == 0 || !merged.message.empty());
  if (merged.status == 1) FUZZ_CHECK(result == ours);
  if (merged.status == 0 && genuine && result.size() % kRecordBytes == 0 && ours.size() % kRecordBytes == 0 &&
      theirs.size() % kRecordBytes == 0 && base.size() % kRecordBytes == 0) {
    FUZZ_CHECK(result.compare(0, kRecordBytes, ours, 0, kRecordBytes) == 0 ||
               result.compare(0, kRecordBytes, theirs, 0, kRecordBytes) == 0);
    auto tb = Tally(Records(base)), to = Tally(Records(ours)), tt = Tally(Records(theirs));
    std::map<std::string, int> expected;
    for (const auto& tally : {tb, to, tt})
      for (const auto& item : tally) {
        const int nb = tb[item.first], no = to[item.first], nt = tt[item.first];
        if (int n = std::min({nb, no, nt}) + std::max(0, no - nb) + std::max(0, nt - nb))
          expected[item.first] = n;
      }
    FUZZ_CHECK(Tally(Records(result)) == expected);
  }
  FUZZ_CHECK(NoScratchLeft());

  // The conflict copy's way: theirs into ours as it was.
  const std::string diaryPath = dir + "/work.cat", copyPath = dir + "/copy.cat";
  Put(diaryPath, ours);
  Put(copyPath, theirs);
  const penwick::MergeOutcome added = penwick::AddMissingEntries(diaryPath, copyPath, penwick::kSealCost);
  const std::string grown = Slurp(diaryPath);
  FUZZ_CHECK(added.status == 0 || added.status == 1);
  FUZZ_CHECK(Slurp(copyPath) == theirs);
  if (added.status == 1) FUZZ_CHECK(grown == ours);
  if (added.status == 0) {
    FUZZ_CHECK(grown.compare(0, ours.size(), ours) == 0);
    const bool sealed = penwick::HasSealedMagic(ours.data(), ours.size());
    const size_t recordSize = sealed ? penwick::kSealedRecordSize : kRecordBytes;
    FUZZ_CHECK(grown.size() == ours.size() + static_cast<size_t>(added.added) * recordSize);
    if (genuine) {
      auto to = Tally(Records(ours)), tt = Tally(Records(theirs)), tg = Tally(Records(grown));
      for (const auto& item : tt) FUZZ_CHECK(tg[item.first] == std::max(to[item.first], item.second));
    }
  }
  FUZZ_CHECK(NoScratchLeft());
  penwick::EmptyWorkDir();
  return 0;
}
