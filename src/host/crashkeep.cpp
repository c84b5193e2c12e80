/*
 * Keeps the unsaved entry when the program crashes. In normal running, ArmCrashKeep and
 * NoteEditedLines do what a signal handler cannot: they allocate, look up the time zone and fill
 * the spare of two copies, then switch an index to it. KeepEntryOnCrash, run inside the handler,
 * takes the source named last, joins and encodes edited lines in room reserved beforehand, and
 * tries the folders in turn until one holds the flushed file. Its helpers format numbers and dates
 * by hand, without allocation.
 */
#include "host/crashkeep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "host/cp437.h"
#include "host/programend.h"

namespace penwick {

namespace {

struct PlanCopy {
  CrashKeepPlan plan;
  long utcOffset = 0;  // of local time when armed: the handler may not ask for it
};

// An edit box's lines, with the handler's own room to join and encode them: a copy the handler
// reads is never resized.
struct LinesCopy {
  std::vector<char> cells;
  size_t count = 0, width = 0;
  std::vector<char> joined, encoded;
};

// Which copy holds the entry; with kLines the plan still supplies the kept text, the folders and
// the sealed flag.
enum Source : int { kNothing, kPlan, kLines };

PlanCopy plans[2];
LinesCopy lineCopies[2];
volatile std::sig_atomic_t planShown = 0, linesShown = 0;
volatile std::sig_atomic_t source = kNothing;

// Seconds east of UTC, taken while arming because localtime_r may take a lock; a failure gives 0,
// so the stamp is then in UTC.
long LocalOffset() {
  const time_t now = time(nullptr);
  struct tm local {};
  return localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
}

// Appends text to out at at, within size (one byte left for a NUL); false when it did not fit.
bool Append(char* out, size_t size, size_t& at, std::string_view text) {
  if (at + text.size() >= size) return false;
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (text.empty()) return true;
  std::memcpy(out + at, text.data(), text.size());
  at += text.size();
  out[at] = '\0';
  return true;
}

void Say(int fd, std::string_view a, std::string_view b = {}, std::string_view c = {}) {
  char line[PATH_MAX + 128];
  size_t at = 0;
  if (!Append(line, sizeof line, at, a) || !Append(line, sizeof line, at, b) ||
      !Append(line, sizeof line, at, c) || !Append(line, sizeof line, at, "\n"))
    return;
  for (size_t done = 0; done < at;) {
    const ssize_t n = write(fd, line + done, at - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The whole file, made exactly 0600 whatever the umask, written and flushed: 0 or the errno.
int WriteAndFlush(int fd, const char* bytes, size_t size) {
  int err = fchmod(fd, 0600) != 0 ? errno : 0;
  for (size_t done = 0; err == 0 && done < size;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : ENOSPC;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  return err;
}

// Flushing a file does not by itself make its name last; the folder that holds the name is flushed
// too.
int SyncFolder(const char* folder) {
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = fsync(fd) != 0 ? errno : 0;
  close(fd);
  return err;
}

// folder/penwick-unsaved-STAMP[-n].txt into path; false when it is too long.
bool RecoveryName(char* path, size_t size, const std::string& folder, const char* stamp, int n) {
  char number[6] = "";
  if (n > 1) {
    size_t at = 0;
    number[at++] = '-';
    if (n >= 100) number[at++] = static_cast<char>('0' + n / 100 % 10);
    if (n >= 10) number[at++] = static_cast<char>('0' + n / 10 % 10);
    number[at++] = static_cast<char>('0' + n % 10);
    number[at] = '\0';
  }
  size_t at = 0;
  path[0] = '\0';
  return Append(path, size, at, folder) && Append(path, size, at, "/penwick-unsaved-") &&
         Append(path, size, at, stamp) && Append(path, size, at, number) && Append(path, size, at, ".txt");
}

}  // namespace

void ArmCrashKeep(const CrashKeepPlan& plan) {
  // The handler reads the shown copy, so a crash during the copying below still finds the earlier
  // plan intact.
  const int next = 1 - planShown;
  plans[next].plan = plan;
  plans[next].utcOffset = LocalOffset();
  // The fence holds the compiler to this order: first the complete copy, then the index that shows
  // it.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  planShown = next;
  source = kPlan;
}

void NoteEditedLines(std::span<const std::string> lines) {
  const int next = 1 - linesShown;
  LinesCopy& copy = lineCopies[next];
  size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  copy.count = lines.size();
  copy.width = width;
  const size_t cells = copy.count * width;
  copy.cells.resize(cells);
  for (size_t k = 0; k < lines.size(); ++k) {
    char* row = copy.cells.data() + k * width;
    std::copy(lines[k].begin(), lines[k].end(), row);
    if (lines[k].size() < width) std::memset(row + lines[k].size(), ' ', width - lines[k].size());
  }
  // Room for every cell and a blank at every line end, and three bytes each in UTF-8.
  copy.joined.resize(cells + copy.count + 1);
  // Lines "ab" and "c" make 4 cells, 7 joined bytes and 21 encoded ones; the last 3 leave room for
  // CR LF.
  copy.encoded.resize(3 * (cells + copy.count) + 3);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  linesShown = next;
  source = kLines;
}

void DisarmCrashKeep() { source = kNothing; }

// A blank is only noted, and written when a later word arrives, so leading and trailing blanks
// vanish. Rows "ab" and "c " give "ab c"; the output never passes count * (width + 1) bytes.
size_t JoinLineWords(const char* cells, size_t count, size_t width, char* out) {
  size_t at = 0;
  bool blank = false;
  for (size_t k = 0; k < count; ++k) {
    for (size_t c = 0; c < width; ++c) {
      const char ch = cells[k * width + c];
      if (ch == ' ') {
        blank = at > 0;
        continue;
      }
      if (blank) out[at++] = ' ';
      blank = false;
      out[at++] = ch;
    }
    // A line end parts words too, even when the row is filled to its last cell.
    blank = at > 0;
  }
  return at;
}

bool SameWords(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == ' ') ++i;
    while (j < b.size() && b[j] == ' ') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    while (i < a.size() && a[i] != ' ' && j < b.size() && b[j] != ' ') {
      if (a[i++] != b[j++]) return false;
    }
    // One word may have ended before the other: "ab" against "a b" stops here with 'b' left over,
    // so they differ.
    const bool endA = i == a.size() || a[i] == ' ', endB = j == b.size() || b[j] == ' ';
    if (!endA || !endB) return false;
  }
}

// Byte 0x82 is U+00E9 and becomes C3 A9; 0xDB is U+2588 and becomes E2 96 88.
size_t EncodeExportForm(std::string_view text, bool utf8, char* out) {
  size_t at = 0;
  for (const char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    if (!utf8 || b < 0x80) {
      out[at++] = ch;
      continue;
    }
    // Every glyph of the table is in the first plane: two or three bytes.
    const char32_t cp = Cp437ToUnicode(b);
    if (cp < 0x800) {
      out[at++] = static_cast<char>(0xC0 | (cp >> 6));
    } else {
      out[at++] = static_cast<char>(0xE0 | (cp >> 12));
      out[at++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out[at++] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  out[at++] = '\r';
  out[at++] = '\n';
  return at;
}

void StampOf(time_t t, long offset, char* out) {
  const long long s = static_cast<long long>(t) + offset;
  long long days = s / 86400, rest = s % 86400;
  // Division rounds towards zero, but one second before the epoch must be day -1 at 86399 seconds.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // The civil date of a day count, in the proleptic Gregorian calendar (days from 1970-01-01).
  days += 719468;
  // Days now count from 1 March of year 0, in eras of 146097 days (400 years); a year that begins
  // in March has its leap day last. The epoch is day 719468: era 4, day 135080, year 369 of the
  // era, day 306, mp 10, so 1 January 1970.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long mp = (5 * dayOfYear + 2) / 153;
  const long long day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  const long long fields[6] = {year % 10000, month, day, rest / 3600, rest / 60 % 60, rest % 60};
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  size_t at = 0;
  for (int f = 0; f < 6; ++f) {
    if (f == 3) out[at++] = '-';
    long long v = fields[f] < 0 ? -fields[f] : fields[f];
    for (int d = widths[f] - 1; d >= 0; --d, v /= 10)
      out[at + static_cast<size_t>(d)] = static_cast<char>('0' + v % 10);
    at += static_cast<size_t>(widths[f]);
  }
  out[at] = '\0';
}

void KeepEntryOnCrash(int reportFd) {
  const int from = source;
  if (from == kNothing) return;
  const PlanCopy& armed = plans[planShown];
  const CrashKeepPlan& plan = armed.plan;
  const char* bytes = plan.exportForm.data();
  size_t size = plan.exportForm.size();
  // The box's lines replace the plan's text; when they are blank or hold the words already kept,
  // there is nothing to save.
  if (from == kLines) {
    LinesCopy& copy = lineCopies[linesShown];
    const size_t n = JoinLineWords(copy.cells.data(), copy.count, copy.width, copy.joined.data());
    const std::string_view text(copy.joined.data(), n);
    if (n == 0 || SameWords(text, plan.keptText)) return;
    size = EncodeExportForm(text, plan.utf8, copy.encoded.data());
    bytes = copy.encoded.data();
  }
  if (size == 0) return;
  // Tested before any file is opened, but after the emptiness checks, so that a sealed entry with
  // nothing unsaved draws no message.
  if (plan.sealed) {
    Say(reportFd, "Unsaved entry could not be kept");
    return;
  }
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  char stamp[16];
  StampOf(now.tv_sec, armed.utcOffset, stamp);
  static char path[PATH_MAX];
  int err = ENOENT;  // no place to try
  for (const std::string& place : plan.places) {
    for (int n = 1; n <= 100; ++n) {
      if (!RecoveryName(path, sizeof path, place, stamp, n)) {
        err = ENAMETOOLONG;
        break;
      }
      // O_EXCL and O_NOFOLLOW see to it that only a new file is written. A taken name leads to the
      // next number, any other error to the next folder.
      const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) {
        err = errno;
        if (err == EEXIST) continue;
        break;
      }
      err = WriteAndFlush(fd, bytes, size);
      // Not known to last: the next place is tried, and this one must not leave a second copy.
      if (err == 0) err = SyncFolder(place.c_str());
      if (err == 0) {
        Say(reportFd, "Unsaved entry kept in ", path);
        return;
      }
      unlink(path);
      break;
    }
  }
  // The message tells the error of the last try; with no places at all it is ENOENT.
  Say(reportFd, "Unsaved entry could not be kept: ", RuntimeErrorMessage(RuntimeErrorNumber(err)));
}

}  // namespace penwick
