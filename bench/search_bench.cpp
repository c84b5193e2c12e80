// Search over a generated diary of 10,000 entries (26.5 MB), beside reading the file once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/search.h"
#include "diary/diary.h"
#include "diary/scramble.h"
#include "failfast.h"
#include "support/diarybytes.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

// Times FindMatches over a generated diary, once with a single match and once with none, against a
// plain read of the same file. Search holds the loop for both cases and checks the number of
// matches. Each benchmark builds its own SearchDiary, which writes the file, opens the shared
// diary on it and closes it at the end, so only one may exist at a time.
ScramblingCodec codec;
Diary diary(codec);
RecordBuffer recordBuffer;

constexpr int32_t kEntries = 10000;
constexpr int32_t kHitEntry = 7777;

struct SearchDiary {
  support::TempDir temp{"searchbench"};
  std::string dir, path;
  SearchDiary() {
    dir = temp.Path();
    path = dir + "/bench.cat";
    std::vector<char> bytes;
    bytes.reserve(static_cast<size_t>(kEntries + 1) * kPlainRecordSize);
    // Round 0 fills the header's place, so entry k is record k + 1 and the hit lies in record
    // 7778.
    for (int32_t k = 0; k <= kEntries; ++k) {
      std::string text;
      while (text.size() < 2000) text += "an ordinary day with ordinary words " + std::to_string(k) + " ";
      // For this entry the filler is 49 repeats of 41 characters, so the word starts at offset
      // 2009, far into the text.
      if (k == kHitEntry) text += "needle";
      const std::string record = support::StoredRecord("12/21/93", "Entry number " + std::to_string(k), text);
      bytes.insert(bytes.end(), record.begin(), record.end());
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    if (!bench::Opened(diary, path)) std::abort();
  }
  ~SearchDiary() { diary.Close(); }
};

void Search(benchmark::State& state, const std::string& what, size_t expected) {
  SearchDiary bench;
  for (auto _ : state) {
    std::vector<int32_t> found = FindMatches(diary, what).records.All();
    // Marks the benchmark as failed rather than reporting a speed for a wrong result.
    if (found.size() != expected) state.SkipWithError("wrong number of matches");
    benchmark::DoNotOptimize(found);
  }
  // Includes the header record, as BM_ReadDiaryOnce does, so the rates compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kEntries + 1) * kPlainRecordSize);
}

void BM_SearchOneHit(benchmark::State& state) { Search(state, "needle", 1); }
BENCHMARK(BM_SearchOneHit)->Unit(benchmark::kMillisecond);

void BM_SearchNoHit(benchmark::State& state) { Search(state, "haystack", 0); }
BENCHMARK(BM_SearchNoHit)->Unit(benchmark::kMillisecond);

// The floor: the same bytes read once in large blocks, nothing else done with them.
void BM_ReadDiaryOnce(benchmark::State& state) {
  SearchDiary bench;
  std::vector<char> block(1 << 20);
  for (auto _ : state) {
    int fd = open(bench.path.c_str(), O_RDONLY);
    if (fd < 0) std::abort();
    int64_t total = 0;
    // Ends at 0, the end of the file, and also at -1 on an error.
    for (ssize_t n; (n = read(fd, block.data(), block.size())) > 0;) total += n;
    close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kEntries + 1) * kPlainRecordSize);
}
BENCHMARK(BM_ReadDiaryOnce)->Unit(benchmark::kMillisecond);

}  // namespace
