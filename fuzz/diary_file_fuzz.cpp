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

#include "app/diaryfile.h"
#include "app/penwick.h"
#include "fuzzinput.h"
#include "workdir.h"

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
  if (file.size() >= kRecordSize) {
    const std::string& key = ScramblingKey();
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
  if (file.size() % kRecordSize == 0 && std::filesystem::exists("fuzz.cat"))
    FUZZ_CHECK(std::filesystem::file_size("fuzz.cat") % kRecordSize == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  InputReader in{data, size};
  const int records = in.Byte() % 6;
  const uint8_t tail = in.Byte();
  size_t partial = 0;
  if (tail & 1)
    partial = (static_cast<size_t>(tail >> 1) | static_cast<size_t>(in.Byte()) << 7) % kRecordSize;
  const uint8_t pick = in.Byte();
  const size_t keyCount = std::min<size_t>(in.Byte(), in.RestSize());
  const uint8_t* const keys = in.Rest();
  in.Skip(keyCount);
  // The file: the rest of the input over and over, or zeros without one.
  std::string file(static_cast<size_t>(records) * kRecordSize + partial, '\0');
  if (in.RestSize() > 0)
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(in.Rest()[i % in.RestSize()]);

  const std::string path = WorkDir() + "/fuzz.cat";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    FUZZ_CHECK(out.good());
  }

  MemoryBackend backend;
  FreshMachine(backend);
  ProgramEnd ended;
  const bool finished = RunUntilEnd(
      [&] {
        FUZZ_CHECK(OpenDiaryFile(path));
        const int32_t n = RecordCount();
        FUZZ_CHECK(n == static_cast<int32_t>(std::nearbyint(static_cast<double>(file.size()) / kRecordSize)));
        const std::string& key = ScramblingKey();

        std::vector<std::string> dates, headings;
        for (int32_t r = 1; r <= n; ++r) {
          ReadRecord(r);
          const size_t start = static_cast<size_t>(r - 1) * kRecordSize;
          const Field fields[3] = {Field::Date, Field::Heading, Field::Text};
          const size_t offsets[3] = {0, kDateWidth, kDateWidth + kHeadingWidth};
          for (int f = 0; f < 3; ++f) {
            const std::string scrambled = FieldText(fields[f]);
            ScrambleField(fields[f], key);
            const std::string plain = FieldText(fields[f]);
            FUZZ_CHECK(FieldMatches(file, start, offsets[f], plain, key));
            ScrambleField(fields[f], key);
            FUZZ_CHECK(FieldText(fields[f]) == scrambled);
            ScrambleField(fields[f], key);
          }
          dates.push_back(FieldText(Field::Date));
          headings.push_back(FieldText(Field::Heading));
        }

        if (n >= 2) {
          const std::string bufferBefore =
              FieldText(Field::Date) + FieldText(Field::Heading) + FieldText(Field::Text);
          int32_t expect = 2;
          ReadRecordHeads(2, n - 1, [&](int32_t record, const std::string& date, const std::string& heading) {
            FUZZ_CHECK(record == expect);
            FUZZ_CHECK(date == dates[static_cast<size_t>(record - 1)]);
            FUZZ_CHECK(heading == headings[static_cast<size_t>(record - 1)]);
            ++expect;
          });
          FUZZ_CHECK(expect == n + 1);
          FUZZ_CHECK(FieldText(Field::Date) + FieldText(Field::Heading) + FieldText(Field::Text) ==
                     bufferBefore);
        }

        if (n >= 1) {
          const int32_t doomed = 1 + pick % n;
          DeleteRecord(doomed);
          FUZZ_CHECK(DiaryFileOpen());
          FUZZ_CHECK(RecordCount() == n - 1);
          const std::string now = ReadWhole(path);
          if (partial == 0) FUZZ_CHECK(now.size() == file.size() - kRecordSize);
          // The other records in their order, byte for byte as far as the old file held them (a
          // tail too short to count as a record is not one).
          const std::string counted =
              file.substr(0, std::min(file.size(), static_cast<size_t>(n) * kRecordSize));
          std::string kept = counted.substr(0, static_cast<size_t>(doomed - 1) * kRecordSize);
          if (static_cast<size_t>(doomed) * kRecordSize < counted.size())
            kept += counted.substr(static_cast<size_t>(doomed) * kRecordSize);
          FUZZ_CHECK(now.size() >= kept.size());
          FUZZ_CHECK(std::memcmp(now.data(), kept.data(), kept.size()) == 0);
          FUZZ_CHECK(EntriesIn(WorkDir()) == 1);  // no scratch file left behind
        }
        CloseDiaryFile();
      },
      &ended);
  if (!finished) std::fprintf(stderr, "program ended: %s\n", ended.message.c_str());
  FUZZ_CHECK(finished);

  RunProgram(file, keys, keyCount);
  EmptyWorkDir();
  return 0;
}
