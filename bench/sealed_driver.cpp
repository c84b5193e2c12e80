// Sealed diaries beside scrambled ones, through the program's own diary layer.
//
//   penwick_sealed seal FILE OUT          OUT: FILE sealed with the password "pw" (default limits)
//   penwick_sealed time FILE OP RUNS      median milliseconds of OP over RUNS runs; OP is list,
//                                         search-hit, search-none, delete-middle or append. FILE
//                                         may be scrambled or sealed (password "pw").
//   penwick_sealed unlock FILE RUNS       median milliseconds to check the password and derive
//                                         the key; the KiB the derivation added to the peak
//                                         resident size; the KiB still resident afterwards
//                                         beyond what was before it
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/sealcommand.h"
#include "diary/diary.h"
#include "diary/scramble.h"
#include "diary/sealing.h"
#include "diary/search.h"
#include "failfast.h"

namespace {

using namespace penwick;

// Seals a copy of a diary, or times operations and unlocking on one. The time command runs
// TimeOnce repeatedly, each run opening the file afresh through OpenEither, which reads the raw
// header to choose the codec, and prints the median. The unlock command builds a new codec and
// diary per run and measures only the call to Unlock. Failures do not come back to the caller:
// Fail and bench::Must print a message and exit with 1, while a wrong command line returns 2.
void Fail(const char* what) {
  std::fprintf(stderr, "penwick_sealed: %s\n", what);
  std::exit(1);
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes record 1 as stored, not decoded. The bytes are copied inside the callback, and
// kSealedRecordSize of them are taken whatever the file is, so both callers have the sealing codec
// in use first.
std::string HeaderBytes(Diary& diary) {
  std::string header;
  bench::Must(diary.ReadRecordBlocks(
      1, 1, [&](int32_t, const char* bytes) { header.assign(bytes, kSealedRecordSize); }));
  return header;
}

// Opens FILE with the codec its header names; a sealed one is unlocked with "pw".
void OpenEither(Diary& diary, ScramblingCodec& scrambling, SealingCodec& sealing, const std::string& file) {
  // The kind of file is not known before its header is read, so the sealing codec goes in first
  // and is swapped for the scrambling one if the magic is absent.
  diary.UseCodec(sealing);
  if (!bench::Opened(diary, file)) Fail("diary in use");
  std::string header = HeaderBytes(diary);
  if (!HasSealedMagic(header.data(), header.size())) {
    diary.UseCodec(scrambling);
    return;
  }
  RecordBuffer fields;
  SealStatus status;
  bench::Must(sealing.Unlock(header.data(), header.size(), "pw", fields, status));
  // A refused unlock arrives in status, apart from the DiaryError that Must checks, so both need a
  // look.
  if (status != SealStatus::Ok) Fail("cannot unlock");
}

double TimeOnce(const std::string& file, const std::string& op, const std::string& work) {
  namespace fs = std::filesystem;
  // These operations alter the file, so they run on a fresh copy: FILE stays as it was and every
  // run starts from the same size.
  const bool changes = op == "delete-middle" || op == "append";
  if (changes) {
    fs::copy_file(file, work, fs::copy_options::overwrite_existing);
    int fd = open(work.c_str(), O_RDONLY);
    // Flushes the copy before the clock starts, or its write-back could be charged to the
    // operation's own flush.
    if (fd < 0 || fsync(fd) != 0) Fail("cannot flush the copy");
    close(fd);
    sync();
  }
  // Both codecs are declared before the diary, so they are destroyed after it.
  ScramblingCodec scrambling;
  SealingCodec sealing(kSealCost);
  Diary diary(scrambling);
  OpenEither(diary, scrambling, sealing, changes ? work : file);
  const int32_t records = bench::Records(diary);
  // Starts after opening and unlocking, so deriving the key is not part of any result.
  auto t0 = std::chrono::steady_clock::now();
  double ms = 0;
  if (op == "list") {
    std::vector<std::string> lines(static_cast<size_t>(records - 1));
    bench::Must(diary.ReadRecordHeads(
        2, records - 1, [&](int32_t record, const std::string& date, const std::string& heading, bool) {
          // Fills the list with the last record first: with 5 records, record 5 goes to index 0
          // and record 2 to index 3, the end.
          lines[static_cast<size_t>(records - record)] = date + heading;
        }));
    ms = MsSince(t0);
  } else if (op == "search-hit" || op == "search-none") {
    EntrySearch found;
    bench::Must(FindEntries(diary, op == "search-hit" ? "needle" : "haystack", found));
    // The clock is read before the result is checked, here and in the other branches, so the check
    // costs nothing.
    ms = MsSince(t0);
    if (found.matches.Count() != (op == "search-hit" ? 1 : 0)) Fail("search found the wrong entries");
  } else if (op == "delete-middle") {
    // Entries are records 2 to records, and this is their midpoint rounded down: with 5 records, 7
    // / 2 gives record 3.
    bench::Must(diary.DeleteRecord((records + 2) / 2));
    ms = MsSince(t0);
    if (bench::Records(diary) != records - 1) Fail("deletion left the wrong count");
  } else if (op == "append") {
    RecordBuffer plain;
    StoreField(plain, Field::Date, "12/31/93");
    StoreField(plain, Field::Heading, "Appended");
    StoreField(plain, Field::Text, "one more entry");
    // One past the last record, so the file grows by one.
    bench::Must(diary.WriteRecord(records + 1, plain));
    ms = MsSince(t0);
    if (bench::Records(diary) != records + 1) Fail("append left the wrong count");
  } else {
    Fail("unknown operation");
  }
  diary.Close();
  sealing.Lock();
  return ms;
}

// Resident KiB now, from /proc/self/statm.
long ResidentKiB() {
  long size = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  // statm counts pages, so 300 pages of 4096 bytes give 1200 KiB. An unreadable file gives 0.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Sorts its own copy and needs at least one value. An even count gives the upper of the two middle
// values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "seal") {
    std::filesystem::copy_file(args[1], args[2], std::filesystem::copy_options::overwrite_existing);
    int fds[2];
    // Three bytes fit in the pipe's buffer, so the write does not wait for a reader that starts
    // only later.
    if (pipe(fds) != 0 || write(fds[1], "pw\n", 3) != 3) Fail("pipe");
    // With the write end closed, a reader meets end of file after the password line instead of
    // waiting for more.
    close(fds[1]);
    CommandResult result = SealDiaryCommand(SealMode::Seal, args[2], PasswordSource{fds[0]},
                                            std::string(kDefaultScramblingKey), kSealCost);
    if (result.status != 0) Fail(result.err.c_str());
    return 0;
  }
  if (args.size() == 3 && args[0] == "unlock") {
    std::vector<double> times;
    long peakAdded = 0, keptAfter = 0;
    // Runs at least once even if RUNS is 0 or not a number, as Median needs a value.
    for (int i = 0; i < std::max(1, std::atoi(args[2].c_str())); ++i) {
      SealingCodec sealing(kSealCost);
      Diary diary(sealing);
      if (!bench::Opened(diary, args[1])) Fail("diary in use");
      std::string header = HeaderBytes(diary);
      rusage usage{};
      getrusage(RUSAGE_SELF, &usage);
      const long peakBefore = usage.ru_maxrss, residentBefore = ResidentKiB();
      RecordBuffer fields;
      auto t0 = std::chrono::steady_clock::now();
      SealStatus status;
      bench::Must(sealing.Unlock(header.data(), header.size(), "pw", fields, status));
      if (status != SealStatus::Ok) Fail("cannot unlock");
      times.push_back(MsSince(t0));
      getrusage(RUSAGE_SELF, &usage);
      // The peak is a high-water mark for the whole process and never falls, so only the first run
      // can show what the derivation adds. The resident size is taken before Lock, while the diary
      // is still unlocked.
      if (i == 0) {
        peakAdded = usage.ru_maxrss - peakBefore;
        keptAfter = ResidentKiB() - residentBefore;
      }
      sealing.Lock();
    }
    std::printf("%.3f %ld %ld\n", Median(times), peakAdded, keptAfter);
    return 0;
  }
  if (args.size() == 4 && args[0] == "time") {
    const std::string work = args[1] + ".work";
    std::vector<double> times;
    for (int i = 0; i < std::max(1, std::atoi(args[3].c_str())); ++i)
      times.push_back(TimeOnce(args[1], args[2], work));
    // Does nothing when the operation made no copy, as with list and the searches.
    std::filesystem::remove(work);
    std::printf("%.3f\n", Median(times));
    return 0;
  }
  std::fprintf(stderr, "usage: penwick_sealed seal FILE OUT | time FILE OP RUNS | unlock FILE RUNS\n");
  return 2;
}
