// Opening the calendar (every entry's date read and counted per day) beside a search with no
// match, on generated diaries of 10,000 and 100,000 entries in the page cache. The whole
// program's figures, 1M entries included, come from bench/run_all.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "app/search.h"
#include "dates/civildate.h"
#include "diary/diary.h"
#include "diary/scramble.h"
#include "failfast.h"
#include "formats/entrydays.h"
#include "support/diarybytes.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

ScramblingCodec codec;

// A diary of n entries: three a day over the years as a diary is written, or (spread) the days
// of one year over and over, as bench/run_all.sh makes them, which has every thread count the
// same days at once.
struct DatedDiary {
  support::TempDir temp{"calendarbench"};
  std::string path;
  Diary diary{codec};
  DatedDiary(int32_t n, bool spread) {
    path = temp.Path() + "/bench.cat";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    std::string block = support::StoredRecord("12/21/93", "pw", "bench");
    for (int32_t k = 1; k <= n; ++k) {
      const CivilDate day =
          spread ? CivilDate{1993, 1 + k % 12, 1 + k % 28} : DateOfDay(DayNumber({1990, 1, 1}) + k / 3);
      char date[16];
      std::snprintf(date, sizeof date, "%02d/%02d/%02d", day.month, day.day, day.year % 100);
      std::string text;
      while (text.size() < 2000) text += "an ordinary day with ordinary words " + std::to_string(k) + " ";
      block += support::StoredRecord(date, "Entry " + std::to_string(k), text);
      if (block.size() > (8u << 20) || k == n) {
        if (write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
        block.clear();
      }
    }
    close(fd);
    if (!bench::Opened(diary, path)) std::abort();
  }
};

DatedDiary& DiaryOf(int32_t n, bool spread = false) {
  static std::map<std::pair<int32_t, bool>, std::unique_ptr<DatedDiary>> made;
  auto& d = made[{n, spread}];
  if (!d) d = std::make_unique<DatedDiary>(n, spread);
  return *d;
}

void BM_CalendarCounts(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  DatedDiary& d = DiaryOf(n, state.range(1) != 0);
  for (auto _ : state) {
    DayCounts counts(2026);
    std::optional<CivilDate> last;
    bench::Must(CountEntryDays(d.diary, counts, &last));
    if (counts.Undated() != 0 || !last) state.SkipWithError("dates not read");
    benchmark::DoNotOptimize(counts.InYear(1990));
  }
}
BENCHMARK(BM_CalendarCounts)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_SearchNoMatch(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  DatedDiary& d = DiaryOf(n);
  for (auto _ : state) {
    SearchFindings found = FindMatches(d.diary, "haystack");
    if (!found.records.Empty()) state.SkipWithError("a match");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SearchNoMatch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
