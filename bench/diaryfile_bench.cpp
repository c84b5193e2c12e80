// The diary file on a generated diary of 10,000 entries (26.5 MB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "diary/diary.h"
#include "diary/scramble.h"
#include "failfast.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

// Times the diary layer on a generated file of kEntries + 1 records, where record 1 is the header
// and the entries are records 2 to 10001. Benchmarks that need a file build a BenchDiary, which
// writes it, opens the one shared diary on it and closes that diary when it goes out of scope, so
// only one may exist at a time. The record buffer is shared too and keeps what the last benchmark
// left in it. A diary failure inside a loop ends the whole run through bench::Must.
ScramblingCodec codec;
Diary diary(codec);
RecordBuffer recordBuffer;

constexpr int32_t kEntries = 10000;

struct BenchDiary {
  support::TempDir temp{"bench"};
  std::string dir, path;
  BenchDiary() {
    dir = temp.Path();
    path = dir + "/bench.cat";
    // Written in one go rather than through WriteRecord, whose flush per record would dominate.
    std::vector<char> bytes(static_cast<size_t>(kEntries + 1) * kPlainRecordSize);
    // Any bytes will do as scrambled content. The second term grows by one per record, so the
    // pattern shifts from one record to the next.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / kPlainRecordSize);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    if (!bench::Opened(diary, path)) std::abort();
  }
  // Closes the diary while temp still exists, since members are destroyed after this body.
  ~BenchDiary() { diary.Close(); }
};

void BM_ReadAndUnscrambleRecord(benchmark::State& state) {
  BenchDiary bench;
  int32_t r = 2;
  for (auto _ : state) {
    bench::Must(diary.ReadRecord(r, recordBuffer));
    benchmark::DoNotOptimize(FieldText(recordBuffer, Field::Text));
    // From 2 this goes to 4, 6 and so on up to 10000, where 10000 % 10000 + 2 gives 2 again, so r
    // stays within the entries.
    r = r % kEntries + 2;
  }
}
BENCHMARK(BM_ReadAndUnscrambleRecord);

void BM_ScrambleTextField(benchmark::State& state) {
  std::string text(kTextWidth, 'x');
  for (auto _ : state) {
    ScrambleField(text.data(), kTextWidth, kDefaultScramblingKey);
    // Makes the compiler treat the in-place result as read, so the work is not dropped.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kTextWidth);
}
BENCHMARK(BM_ScrambleTextField);

void BM_RecordCount(benchmark::State& state) {
  BenchDiary bench;
  for (auto _ : state) benchmark::DoNotOptimize(bench::Records(diary));
}
BENCHMARK(BM_RecordCount);

void BM_ReadAllRecordHeads(benchmark::State& state) {
  BenchDiary bench;
  for (auto _ : state) {
    size_t seen = 0;
    bench::Must(diary.ReadRecordHeads(
        2, kEntries, [&](int32_t, const std::string& date, const std::string& heading, bool) {
          seen += date.size() + heading.size();
        }));
    benchmark::DoNotOptimize(seen);
  }
}
BENCHMARK(BM_ReadAllRecordHeads)->Unit(benchmark::kMillisecond);

void BM_ReadAllRecordsOneByOne(benchmark::State& state) {
  BenchDiary bench;
  for (auto _ : state) {
    for (int32_t r = 2; r <= kEntries + 1; ++r) {
      bench::Must(diary.ReadRecord(r, recordBuffer));
    }
    benchmark::DoNotOptimize(FieldText(recordBuffer, Field::Heading));
  }
}
BENCHMARK(BM_ReadAllRecordsOneByOne)->Unit(benchmark::kMillisecond);

void BM_DeleteRecord(benchmark::State& state) {
  BenchDiary bench;
  for (auto _ : state) {
    // Record 2 is the first entry, so the 9,999 entries behind it all have to move up.
    bench::Must(diary.DeleteRecord(2));
    state.PauseTiming();
    bench::Must(diary.WriteRecord(bench::Records(diary) + 1,
                                  recordBuffer));  // back to the same size for the next round
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kEntries) * kPlainRecordSize);
}
BENCHMARK(BM_DeleteRecord)->Unit(benchmark::kMillisecond);

// The baseline for a deletion: the same bytes copied to a new file in 1 MB blocks and flushed.
void BM_PlainFileCopy(benchmark::State& state) {
  BenchDiary bench;
  std::vector<char> block(1 << 20);
  std::string copy = bench.dir + "/copy";
  for (auto _ : state) {
    int in = open(bench.path.c_str(), O_RDONLY);
    int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ssize_t n;
    while ((n = read(in, block.data(), block.size())) > 0) {
      if (write(out, block.data(), static_cast<size_t>(n)) != n) std::abort();
    }
    fsync(out);
    close(out);
    close(in);
  }
  // Leaves the header record out of the count, as BM_DeleteRecord does, so the two rates compare
  // directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kEntries) * kPlainRecordSize);
}
BENCHMARK(BM_PlainFileCopy)->Unit(benchmark::kMillisecond);

}  // namespace
