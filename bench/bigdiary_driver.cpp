// Big-diary operations timed through the program's own code, beside plain cat and cp of the same
// file, and the peak memory of a listed diary.
//
//   penwick_bigdiary make FILE N [LEN]   a diary of N entries (password "pw") with texts of
//                                        about LEN characters; only the last holds "needle",
//                                        every second one "halfway"
//   penwick_bigdiary time FILE OP RUNS   median milliseconds of OP over RUNS runs; OP is one of
//                                        list, search-hit, search-none, delete-first,
//                                        delete-middle, delete-last, append, cat, cp,
//                                        cp-sync (cp, then the copy flushed to disk)
//   penwick_bigdiary newest FILE RUNS    the deletion of the newest entry, beside ftruncate +
//                                        fdatasync of the same copy: "DELETE_MS CUT_MS RATIO",
//                                        the medians and the median of the pairs' ratios
//   penwick_bigdiary peak FILE           builds the entry list, prints the peak resident KiB
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/search.h"
#include "app/session.h"
#include "app/state.h"
#include "failfast.h"
#include "memory/memorybackend.h"
#include "support/diarybytes.h"

using namespace penwick;

extern char** environ;

namespace {

using support::Scrambled;

int Make(const char* path, int entries, size_t textLength) {
  const std::string key(kDefaultScramblingKey);
  static const char* kWords[] = {"rain", "walked", "to",    "the",     "market", "and",    "back", "letters",
                                 "from", "home",   "quiet", "evening", "bread",  "garden", "a",    "wrote"};
  FILE* out = std::fopen(path, "wb");
  if (!out) return 1;
  std::string record =
      Scrambled("12/21/93", 8, key) + Scrambled("pw", 20, key) + Scrambled("big diary", 2622, key);
  std::fwrite(record.data(), 1, record.size(), out);
  for (int k = 1; k <= entries; ++k) {
    std::string text;
    for (unsigned w = static_cast<unsigned>(k); text.size() < textLength; w = w * 1103515245u + 12345u) {
      text += kWords[(w >> 16) % 16];
      text += ' ';
    }
    if (k % 2 == 0) text += "halfway ";
    if (k == entries) text += "needle";
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/93", 1 + k % 12, 1 + k % 28);
    record =
        Scrambled(date, 8, key) + Scrambled("Day " + std::to_string(k), 20, key) + Scrambled(text, 2622, key);
    std::fwrite(record.data(), 1, record.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs a command to its end; the time includes starting the process, as in a shell.
void Spawn(std::vector<std::string> args, const char* out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out) posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(3);
  int status;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(3);
}

void Fail(const char* what) {
  std::fprintf(stderr, "penwick_bigdiary: %s\n", what);
  std::exit(1);
}

void SyncFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) Fail("cannot flush the copy");
  close(fd);
}

double TimeOnce(const std::string& file, const std::string& op, const std::string& work) {
  namespace fs = std::filesystem;
  if (op == "cat" || op == "cp" || op == "cp-sync") {
    // The cost of starting a process is taken off, leaving the reading or copying itself.
    auto t0 = std::chrono::steady_clock::now();
    Spawn({"true"}, nullptr);
    double spawn = MsSince(t0);
    fs::remove(work);
    auto t1 = std::chrono::steady_clock::now();
    if (op == "cat")
      Spawn({"cat", file}, "/dev/null");
    else
      Spawn({"cp", file, work}, nullptr);
    if (op == "cp-sync") SyncFile(work);
    return std::max(0.0, MsSince(t1) - spawn);
  }
  const bool changes = op.rfind("delete", 0) == 0 || op == "append";
  if (changes) {
    fs::copy_file(file, work, fs::copy_options::overwrite_existing);
    // The copy's own write-back (and its journal) would otherwise land in the timed flush of
    // the operation.
    SyncFile(work);
    sync();
  }
  MemoryBackend backend;
  Session s(backend);
  if (!bench::Opened(s.diary, changes ? work : file)) Fail("diary in use");
  const int32_t records = bench::Records(s.diary);
  double ms = 0;
  auto t0 = std::chrono::steady_clock::now();
  if (op == "list") {
    BuildEntryList(s);
    ms = MsSince(t0);
    if (s.entries.entryListLength != records - 1) Fail("list has the wrong length");
  } else if (op == "search-hit" || op == "search-none") {
    std::vector<int32_t> found =
        FindMatches(s.diary, op == "search-hit" ? "needle" : "haystack").records.All();
    ms = MsSince(t0);
    bool right = op == "search-hit" ? found.size() == 1 && found[0] == records : found.empty();
    if (!right) Fail("search found the wrong entries");
  } else if (changes && op != "append") {
    int32_t record = op == "delete-first" ? 2 : op == "delete-last" ? records : (records + 2) / 2;
    bench::Must(s.diary.DeleteRecord(record));
    ms = MsSince(t0);
    if (bench::Records(s.diary) != records - 1) Fail("deletion left the wrong count");
  } else if (op == "append") {
    StoreField(s.recordBuffer, Field::Date, "12/31/93");
    StoreField(s.recordBuffer, Field::Heading, "Appended");
    StoreField(s.recordBuffer, Field::Text, "one more entry");
    bench::Must(s.diary.WriteRecord(records + 1, s.recordBuffer));
    ms = MsSince(t0);
    if (bench::Records(s.diary) != records + 1) Fail("append left the wrong count");
  } else {
    Fail("unknown operation");
  }
  s.diary.Close();
  return ms;
}

// The deletion of the newest entry and the floor under it, one after the other on one copy of
// the file, each timed from the call to its end with the diary (or the file) already open.
// After each, the last record is written back and flushed outside the time, so that both cut
// the same file of the same length.
void TimeNewest(const std::string& file, int runs) {
  namespace fs = std::filesystem;
  const std::string work = file + ".work";
  fs::copy_file(file, work, fs::copy_options::overwrite_existing);
  SyncFile(work);
  const auto length = static_cast<off_t>(fs::file_size(work));
  std::string last(2650, ' ');
  {
    int fd = open(work.c_str(), O_RDONLY);
    if (fd < 0 || length < 2 * 2650 || pread(fd, last.data(), last.size(), length - 2650) != 2650)
      Fail("cannot read the last record");
    close(fd);
  }
  auto putBack = [&] {
    int fd = open(work.c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, last.data(), last.size(), length - 2650) != 2650 || fdatasync(fd) != 0)
      Fail("cannot put the last record back");
    close(fd);
    sync();
  };
  std::vector<double> deletions, cuts, ratios;
  for (int i = 0; i < runs; ++i) {
    double deletion = 0, cut = 0;
    {
      MemoryBackend backend;
      Session s(backend);
      if (!bench::Opened(s.diary, work)) Fail("diary in use");
      const int32_t records = bench::Records(s.diary);
      auto t0 = std::chrono::steady_clock::now();
      bench::Must(s.diary.DeleteRecord(records));
      deletion = MsSince(t0);
      if (bench::Records(s.diary) != records - 1) Fail("deletion left the wrong count");
      s.diary.Close();
    }
    putBack();
    {
      int fd = open(work.c_str(), O_RDWR);
      if (fd < 0) Fail("cannot open the copy");
      auto t0 = std::chrono::steady_clock::now();
      if (ftruncate(fd, length - 2650) != 0 || fdatasync(fd) != 0) Fail("cannot cut the copy");
      cut = MsSince(t0);
      close(fd);
    }
    putBack();
    deletions.push_back(deletion);
    cuts.push_back(cut);
    ratios.push_back(deletion / std::max(cut, 1e-6));
  }
  fs::remove(work);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("%.3f %.3f %.2f\n", median(deletions), median(cuts), median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "make")
    return Make(args[1].c_str(), std::atoi(args[2].c_str()), args.size() == 4 ? std::stoul(args[3]) : 2400);
  if (args.size() == 2 && args[0] == "peak") {
    MemoryBackend backend;
    Session s(backend);
    if (!bench::Opened(s.diary, args[1])) Fail("diary in use");
    BuildEntryList(s);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%ld\n", usage.ru_maxrss);
    return 0;
  }
  if (args.size() == 3 && args[0] == "newest") {
    TimeNewest(args[1], std::max(1, std::atoi(args[2].c_str())));
    return 0;
  }
  if (args.size() == 4 && args[0] == "time") {
    const std::string work = args[1] + ".work";
    int runs = std::max(1, std::atoi(args[3].c_str()));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(TimeOnce(args[1], args[2], work));
    std::filesystem::remove(work);
    std::sort(times.begin(), times.end());
    std::printf("%.3f\n", times[times.size() / 2]);
    return 0;
  }
  std::fprintf(stderr,
               "usage: penwick_bigdiary make FILE N | time FILE OP RUNS | newest FILE RUNS | peak FILE\n");
  return 2;
}
