// --info FILE.cat: a diary's figures, one "name: value" line each.
#include "cli/diaryfigures.h"

#include <sys/stat.h>

#include <atomic>
#include <string>

#include "cli/commanddiary.h"
#include "cli/modes.h"
#include "dates/storeddate.h"
#include "formats/entrydays.h"
#include "host/files.h"
#include "host/programend.h"

namespace penwick {

namespace {

// Counts the places where a run of non-blanks begins, so repeated, leading and trailing spaces add
// nothing: "  a  b " gives 2. Only the space separates; a dash standing alone counts as a word.
int64_t WordsIn(std::string_view text) {
  int64_t words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool blank = c == ' ';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

}  // namespace

// figures is cleared first and filled only after both the scan and StatFile have succeeded, so an
// error leaves it without partial totals.
DiaryError CountDiaryFigures(const Diary& diary, const CivilDate& today, DiaryFigures& figures) {
  figures = DiaryFigures();
  int32_t records = 0;
  if (DiaryError e = diary.RecordCount(records)) return e;
  DayCounts counts(today.year);
  // Atomic so that the scan's callback may add to them from more than one thread. Relaxed order is
  // enough, as they are read only after ScanStoredBlocks has returned.
  std::atomic<int64_t> words{0}, damaged{0};
  const RecordCodec& codec = diary.Codec();
  const size_t size = codec.RecordSize();
  // Record 1 is the header, so entries start at 2: with 5 records the scan covers the 4 from 2 to
  // 5. A diary with only a header has nothing to scan.
  if (records > 1) {
    DiaryError read =
        diary.ScanStoredBlocks(2, records - 1, [&](size_t, int32_t first, int32_t n, const char* stored) {
          RecordBuffer plain;
          // Summed per block, so that the shared total is touched once a block and not once an
          // entry.
          int64_t blockWords = 0;
          for (int32_t i = 0; i < n; ++i) {
            // The codec needs the record's own number: in a block starting at 2, i = 3 is record
            // 5. An entry that fails counts as damaged and as undated, and its words are left out.
            if (!codec.Decode(first + i, stored + static_cast<size_t>(i) * size, plain)) {
              damaged.fetch_add(1, std::memory_order_relaxed);
              counts.AddUndated();
              continue;
            }
            const std::string_view bytes(plain.bytes, sizeof plain.bytes);
            CivilDate date;
            if (StoredCalendarDate(bytes.substr(0, kDateWidth), today.year, date))
              counts.Add(date);
            else
              counts.AddUndated();
            blockWords += WordsIn(bytes.substr(static_cast<size_t>(FieldOffset(Field::Text)), kTextWidth));
          }
          words.fetch_add(blockWords, std::memory_order_relaxed);
        });
    if (read) return read;
  }
  struct stat info;
  if (StatFile(diary.Descriptor(), info) != 0) return PENWICK_ERROR(errno);
  // Without the test, a file of no records would give -1.
  figures.entries = records > 1 ? records - 1 : 0;
  CivilDate first, last;
  // When no entry has a date, first and last stay unset and FiguresText prints "none".
  if (counts.Span(first, last)) {
    figures.first = first;
    figures.last = last;
  }
  figures.thisYear = counts.InYear(today.year);
  // Today is one of the thirty, hence 29: if today is day 100, the range is 71 to 100.
  figures.lastThirtyDays = counts.Between(DateOfDay(DayNumber(today) - 29), today);
  figures.words = words.load();
  figures.longestRun = counts.LongestRun();
  figures.currentRun = counts.RunEndingOn(today);
  // A day still without an entry does not end the run. With entries from Monday to Wednesday the
  // figure is 3 on Thursday, and 0 on Friday if Thursday stayed empty.
  if (figures.currentRun == 0) figures.currentRun = counts.RunEndingOn(DateOfDay(DayNumber(today) - 1));
  figures.undated = counts.Undated();
  figures.damaged = damaged.load();
  figures.bytes = static_cast<int64_t>(info.st_size);
  return {};
}

// Damaged entries have no line of their own; they are part of "undated", and RunInfoMode reports
// them on the messages.
std::string FiguresText(const DiaryFigures& f) {
  std::string out;
  auto line = [&](const char* name, const std::string& value) {
    out += std::string(name) + ": " + value + "\n";
  };
  line("entries", std::to_string(f.entries));
  line("first", f.first ? IsoDate(*f.first) : "none");
  line("last", f.last ? IsoDate(*f.last) : "none");
  line("this year", std::to_string(f.thisYear));
  line("last 30 days", std::to_string(f.lastThirtyDays));
  line("words", std::to_string(f.words));
  line("longest run", std::to_string(f.longestRun));
  line("current run", std::to_string(f.currentRun));
  line("undated", std::to_string(f.undated));
  line("bytes", std::to_string(f.bytes));
  return out;
}

int RunInfoMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io) {
  CommandDiary opened(settings, io.err);
  if (int status = opened.Open(arguments.diary, arguments.password, CommandDiary::Access::ReadMayDo))
    return status;
  DiaryFigures figures;
  if (DiaryError e = CountDiaryFigures(opened.File(), LocalToday(), figures)) return opened.Fail(e);
  // A nonzero result is the error number, which FatalMessage turns into words.
  if (int err = WriteAll(io.out, FiguresText(figures))) {
    opened.Say("penwick: cannot write the figures: " + FatalMessage(err));
    return kExitFatal;
  }
  if (figures.damaged > 0)
    opened.Say("penwick: " + std::to_string(figures.damaged) +
               (figures.damaged == 1 ? " entry is" : " entries are") +
               " damaged and cannot be read (counted as undated)");
  // A damaged header alone also gives kExitDamaged, even when every entry could be read and the
  // figures were printed.
  return figures.damaged > 0 || opened.HeaderDamaged() ? kExitDamaged : kExitOk;
}

}  // namespace penwick
