// Arbitrary bytes as a diary file: counting, reading every record, the list heads and deleting
// one record; then the whole program on the same records behind a header without a password,
// driven by keys from the input between a fixed way in and fixed commands (list, open, search,
// delete, exit).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/penwick.h"
#include "diary/diary.h"
#include "diary/scramble.h"
#include "fuzzinput.h"
#include "workdir.h"

using namespace penwick;

namespace {

std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

int EntriesIn(const std::string& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// The field as the file holds it, unscrambled; bytes past the end of the file are not compared.
bool FieldMatches(const std::string& file, size_t recordStart, size_t offset, const std::string& field,
                  const std::string& key) {
  for (size_t i = 0; i < field.size(); ++i) {
    const size_t at = recordStart + offset + i;
    if (at >= file.size()) break;
    if (static_cast<char>(file[at] ^ key[i % key.size()]) != field[i]) return false;
  }
  return true;
}

void RunProgram(std::string file, const uint8_t* keys, size_t keyCount) {
  EmptyWorkDir();
  std::filesystem::current_path(WorkDir());
  if (file.size() >= kPlainRecordSize) {
    const std::string key(kDefaultScramblingKey);
    for (size_t i = 0; i < kHeadingWidth; ++i)
      file[kDateWidth + i] = static_cast<char>(' ' ^ key[i % key.size()]);
  }
  {
    std::ofstream out("fuzz.cat", std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  MemoryBackend backend;
  backend.Keys({key::kDown, key::kEnter, key::kEnter});  // the diary, no password
  ScriptKeys(backend, keys, keyCount);
  auto command = [&](char title, char item) { backend.Keys({title, key::kEnter, item, key::kEnter}); };
  command('F', 'O');
  backend.Keys({key::kEnter, key::kEscape});
  command('E', 'S');
  backend.Text("e");
  backend.Keys({key::kEnter, key::kEnter, key::kEscape});
  command('E', 'D');
  backend.Keys({key::kEnter, 'Y', key::kEnter});
  command('F', 'E');
  const RunResult result = RunPenwick(backend);
  FUZZ_CHECK(result.status != kExitBadSetting);

  // Whatever the keys did (they may name files of their own), a diary of whole records stays one.
  if (file.size() % kPlainRecordSize == 0 && std::filesystem::exists("fuzz.cat"))
    FUZZ_CHECK(std::filesystem::file_size("fuzz.cat") % kPlainRecordSize == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in{data, size};
  const int records = in.Byte() % 6;
  const uint8_t tail = in.Byte();
  size_t partial = 0;
  if (tail & 1)
    partial = (static_cast<size_t>(tail >> 1) | static_cast<size_t>(in.Byte()) << 7) % kPlainRecordSize;
  const uint8_t pick = in.Byte();
  const size_t keyCount = std::min<size_t>(in.Byte(), in.RestSize());
  const uint8_t* const keys = in.Rest();
  in.Skip(keyCount);
  // The file: the rest of the input over and over, or zeros without one.
  std::string file(static_cast<size_t>(records) * kPlainRecordSize + partial, '\0');
  if (in.RestSize() > 0)
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(in.Rest()[i % in.RestSize()]);

  const std::string path = WorkDir() + "/fuzz.cat";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    FUZZ_CHECK(out.good());
  }

  MemoryBackend backend;
  FreshMachine machine(backend);
  ProgramEnd ended;
  const bool finished = RunUntilEnd(
      [&] {
        ScramblingCodec codec;
        Diary diary(codec);
        RecordBuffer buffer;
        FUZZ_CHECK(OpenedDiary(diary, path));
        const int32_t n = RecordsOf(diary);
        FUZZ_CHECK(n ==
                   static_cast<int32_t>(std::nearbyint(static_cast<double>(file.size()) / kPlainRecordSize)));
        const std::string& key = codec.Key();

        std::vector<std::string> dates, headings;
        for (int32_t r = 1; r <= n; ++r) {
          bool good = false;
          FUZZ_CHECK(Succeeded(diary.ReadRecord(r, buffer, &good)) && good);
          const size_t start = static_cast<size_t>(r - 1) * kPlainRecordSize;
          const Field fields[3] = {Field::Date, Field::Heading, Field::Text};
          const size_t offsets[3] = {0, kDateWidth, kDateWidth + kHeadingWidth};
          for (int f = 0; f < 3; ++f) {
            const std::string plain = FieldText(buffer, fields[f]);
            FUZZ_CHECK(FieldMatches(file, start, offsets[f], plain, key));
          }
          // Encoding gives back the stored bytes, as far as the file held them.
          std::string stored(kPlainRecordSize, '\0');
          FUZZ_CHECK(Succeeded(codec.Encode(r, buffer, stored.data())));
          const size_t held = std::min<size_t>(kPlainRecordSize, file.size() - start);
          FUZZ_CHECK(std::memcmp(stored.data(), file.data() + start, held) == 0);
          dates.push_back(FieldText(buffer, Field::Date));
          headings.push_back(FieldText(buffer, Field::Heading));
        }

        if (n >= 2) {
          int32_t expect = 2;
          FUZZ_CHECK(Succeeded(diary.ReadRecordHeads(
              2, n - 1,
              [&](int32_t record, const std::string& date, const std::string& heading, bool damaged) {
                FUZZ_CHECK(!damaged);
                FUZZ_CHECK(record == expect);
                FUZZ_CHECK(date == dates[static_cast<size_t>(record - 1)]);
                FUZZ_CHECK(heading == headings[static_cast<size_t>(record - 1)]);
                ++expect;
              })));
          FUZZ_CHECK(expect == n + 1);
        }

        if (n >= 1) {
          const int32_t doomed = 1 + pick % n;
          FUZZ_CHECK(Succeeded(diary.DeleteRecord(doomed)));
          FUZZ_CHECK(diary.IsOpen());
          FUZZ_CHECK(RecordsOf(diary) == n - 1);
          const std::string now = ReadWhole(path);
          if (partial == 0) FUZZ_CHECK(now.size() == file.size() - kPlainRecordSize);
          // The other records in their order, byte for byte as far as the old file held them (a
          // tail too short to count as a record is not one).
          const std::string counted =
              file.substr(0, std::min(file.size(), static_cast<size_t>(n) * kPlainRecordSize));
          std::string kept = counted.substr(0, static_cast<size_t>(doomed - 1) * kPlainRecordSize);
          if (static_cast<size_t>(doomed) * kPlainRecordSize < counted.size())
            kept += counted.substr(static_cast<size_t>(doomed) * kPlainRecordSize);
          FUZZ_CHECK(now.size() >= kept.size());
          FUZZ_CHECK(std::memcmp(now.data(), kept.data(), kept.size()) == 0);
          FUZZ_CHECK(EntriesIn(WorkDir()) == 1);  // no scratch file left behind
        }
        diary.Close();
      },
      &ended);
  if (!finished) std::fprintf(stderr, "program ended: %s\n", ended.message.c_str());
  FUZZ_CHECK(finished);

  RunProgram(file, keys, keyCount);
  EmptyWorkDir();
  return 0;
}
