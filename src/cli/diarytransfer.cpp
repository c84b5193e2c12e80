#include "cli/diarytransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/modes.h"
#include "diary/append.h"
#include "diary/diary.h"
#include "diary/opening.h"
#include "diary/scramble.h"
#include "diary/sealing.h"
#include "formats/diaryreaders.h"
#include "platform/files.h"
#include "platform/programend.h"

namespace penwick {

namespace {

constexpr size_t kOutputChunk = size_t{256} * 1024;

int ThisYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// The diary's name as the export shows it: the file's name without ".cat".
std::string DiaryNameOf(const std::string& path) {
  std::string name = BaseNameOf(path);
  if (name.size() > 4) {
    std::string end = name.substr(name.size() - 4);
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (end == ".cat") name.resize(name.size() - 4);
  }
  return name;
}

// The imported entries told and written in input order: on a thread of its own when the reader
// reads ahead on threads too, so that writing the diary overlaps reading the input, else as they
// come. Either way the first failed write ends it: nothing taken after it is told or written,
// as if the reading had stopped there.
class EntryWriter {
 public:
  // Tells and writes one entry: 0, or the errno of the failure.
  using WriteFn = std::function<int(ImportedEntry& entry, int line)>;

  EntryWriter(WriteFn write, bool ownThread) : write_(std::move(write)) {
    if (ownThread) thread_ = std::thread([this] { Work(); });
  }
  ~EntryWriter() { Stop(); }

  // False once a write has failed.
  bool Put(ImportedEntry& entry, int line) {
    if (!thread_.joinable()) return (error_ = error_ != 0 ? error_ : write_(entry, line)) == 0;
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return error_ != 0 || queue_.size() < kQueued; });
    if (error_ != 0) return false;
    queue_.emplace_back(std::move(entry), line);
    // The writer is woken for many entries at a time, and the reader for half the queue.
    if (queue_.size() == kWake) ready_.notify_one();
    return true;
  }

  // Waits until everything taken is written: 0, or the errno of the failed write.
  int Finish() {
    Stop();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return error_;
  }

 private:
  static constexpr size_t kQueued = 128, kWake = 64;

  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }

  void Work() {
    for (;;) {
      std::pair<ImportedEntry, int> next;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return finished_ || queue_.size() >= kWake; });
        if (queue_.empty() || error_ != 0) return;
        next = std::move(queue_.front());
        queue_.pop_front();
        if (queue_.size() == kQueued / 2) room_.notify_one();
      }
      int err;
      try {
        err = write_(next.first, next.second);
      } catch (...) {
        failure_ = std::current_exception();  // a fatal failure of the diary layer: the caller's to report
        err = EIO;
      }
      if (err != 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = err;
        queue_.clear();
        room_.notify_one();
        return;
      }
    }
  }

  const WriteFn write_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::pair<ImportedEntry, int>> queue_;
  bool finished_ = false;
  int error_ = 0;
  std::exception_ptr failure_;
};

class Transfer {
 public:
  Transfer(const TransferRequest& request, const Settings& settings, std::FILE* err)
      : request_(request), settings_(settings), err_(err), codec_(), diary_(codec_), thisYear_(ThisYear()) {}

  int Run(int in, int out) {
    if (int status = Open()) return status;
    const size_t told = diary_.IgnoredJournals().size();
    const int status = request_.import ? Import(in) : Export(out);
    // What the import's journal said of the user's own folder.
    const std::vector<std::string>& lines = diary_.IgnoredJournals();
    for (size_t i = told; i < lines.size(); ++i) Say("penwick: " + lines[i]);
    return status;
  }

 private:
  void Say(const std::string& line) { std::fprintf(err_, "%s\n", line.c_str()); }
  // A file system failure of the diary layer: its one-line report.
  int Fail(const DiaryError& failure) {
    Say("penwick: " + failure.Report());
    return kExitFatal;
  }
  void SayAbout(const std::string& what) { Say("penwick: " + request_.diary + ": " + what); }

  // Opens and locks the diary and checks the password. 0, or the exit status.
  int Open() {
    std::string key, error;
    if (!CheckPasswordSource(request_.password, error)) {
      Say(error);
      return kExitBadInput;
    }
    if (!ScramblingKeyFrom(settings_, key, error)) {
      Say("penwick: " + error);
      return kExitBadInput;
    }
    codec_ = ScramblingCodec(key);
    // The diary must be there already: opening a diary creates a missing one.
    struct stat info;
    if (StatPath(request_.diary, info) != 0) {
      SayAbout(FatalMessage(errno));
      return kExitFatal;
    }
    if (!S_ISREG(info.st_mode)) {
      SayAbout(FatalMessage(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
      return kExitFatal;
    }
    // A diary the user may only read (a read-only file or medium) is exported as it is, unless
    // a save of it was cut short: only an open with write access can finish that.
    bool readOnly = !request_.import && faccessat(AT_FDCWD, request_.diary.c_str(), W_OK, AT_EACCESS) != 0;
    bool opened = false, pending = false;
    if (DiaryError e = readOnly ? diary_.OpenReadOnly(request_.diary, opened, pending)
                                : diary_.Open(request_.diary, opened))
      return Fail(e);
    if (!opened) {
      SayAbout("Diary is in use");
      return kExitFatal;
    }
    for (const std::string& line : diary_.IgnoredJournals()) Say("penwick: " + line);
    if (pending) {
      Say("penwick: a save of " + request_.diary + " was interrupted; open it once with write access");
      return kExitFatal;
    }
    // What a deletion or a sealing killed in the diary's folder left there.
    RemoveStaleScratchFiles(DirectoryOf(ResolvedPath(request_.diary)));
    std::string rawHeader;
    DiaryHeader kind;
    if (DiaryError e = ExamineDiary(diary_, codec_, sealing_, rawHeader, kind)) return Fail(e);
    switch (kind) {
      case DiaryHeader::Scrambled:
      case DiaryHeader::Sealed: break;
      case DiaryHeader::Missing: SayAbout("holds no diary header"); return kExitFatal;
      case DiaryHeader::SealedUnknownVersion:
        SayAbout("sealed in a format this version cannot read");
        return kExitFatal;
      case DiaryHeader::SealedDamaged:
        SayAbout("damaged: its sealed header cannot be read");
        return kExitFatal;
    }
    std::string typed;
    int readStatus = kExitFatal;
    if (!ReadDiaryPassword(request_.diary, request_.password, typed, error, &readStatus)) {
      Say(error);
      return readStatus;
    }
    // A damaged header's password is proven on the entries.
    SealStatus status;
    DiaryError unlocked;
    {
      CheckingPasswordNote note(kind == DiaryHeader::Sealed);
      unlocked = UnlockDiary(diary_, sealing_, rawHeader, typed, header_, status);
    }
    WipeText(typed);
    if (unlocked) return Fail(unlocked);
    StoreField(header_, Field::Heading, "");  // the stored password is not needed again
    if (status == SealStatus::WrongPassword) {
      Say("penwick: wrong password for " + request_.diary);
      return kExitFatal;
    }
    if (status == SealStatus::HeaderDamaged) {
      // The entries are whole; the export says that a record could not be read.
      SayAbout("Diary is sealed but its header is damaged");
      headerDamaged_ = true;
    } else if (status != SealStatus::Ok) {
      SayAbout("damaged: its sealed header cannot be read");
      return kExitFatal;
    }
    // The password given: a partial record that a killed save left is cut back (a diary the
    // user may only read is read as it is).
    if (!readOnly) {
      std::vector<std::string> named;
      if (DiaryError e = diary_.CutInterruptedAppend(named)) return Fail(e);
      for (const std::string& line : named) Say("penwick: " + line);
    }
    return 0;
  }

  int Export(int out) {
    DiaryHead head{DiaryNameOf(request_.diary), RecordTextToUtf8(TrimmedField(header_, Field::Date)),
                   RecordTextToUtf8(TrimmedField(header_, Field::Text))};
    DiaryWriter writer(request_.format, std::move(head));
    std::string text;
    int writeError = 0, damaged = 0;
    auto send = [&](bool always) {
      if (writeError == 0 && (always || text.size() >= kOutputChunk)) {
        writeError = WriteAll(out, text);
        text.clear();
      }
    };
    writer.Begin(text);
    int32_t count = 0;
    if (DiaryError e = diary_.RecordCount(count)) return Fail(e);
    RecordBuffer plain;
    // One entry's strings, kept from record to record.
    ExportedEntry entry;
    auto field = [&](Field f) {
      return std::string_view(plain.bytes + FieldOffset(f), static_cast<size_t>(FieldWidth(f)));
    };
    DiaryError read = diary_.ReadRecordBlocks(2, count - 1, [&](int32_t record, const char* stored) {
      if (writeError != 0) return;
      const int32_t number = record - 1;
      if (diary_.Codec().Decode(record, stored, plain)) {
        ShapeForExport(field(Field::Date), field(Field::Heading), field(Field::Text), thisYear_, entry);
        if (!entry.calendarDate)
          Say("penwick: entry " + std::to_string(number) + ": the date \"" + entry.storedDate +
              "\" is no calendar date; written as 1900-01-01");
      } else {
        ++damaged;
        entry = ExportedEntry();
        entry.title = "(damaged entry)";
        entry.body = "Entry " + std::to_string(number) + " is damaged: it cannot be read.";
        entry.storedDate = "        ";
        Say("penwick: entry " + std::to_string(number) + " is damaged and cannot be read");
      }
      writer.Add(entry, text);
      send(false);
    });
    if (read) return Fail(read);
    writer.Finish(text);
    send(true);
    if (writeError != 0) {
      Say("penwick: cannot write the export: " + FatalMessage(writeError));
      return kExitFatal;
    }
    return damaged > 0 || headerDamaged_ ? kExitDamaged : kExitOk;
  }

  int Import(int in) {
    InputSource source([in](char* data, size_t size) -> long {
      size_t got = 0;
      if (int err = ReadUpTo(in, data, size, got)) {
        errno = err;
        return -1;
      }
      return static_cast<long>(got);
    });
    DiaryAppend append(diary_);
    int number = 0, fieldsCut = 0;
    RecordBuffer plain;
    EntryWriter writer(
        [&](ImportedEntry& entry, int line) {
          ++number;
          for (const std::string& note : entry.notes) fieldsCut += note.find(" cut to ") != std::string::npos;
          if (!entry.notes.empty()) {
            std::string notes;
            for (const std::string& note : entry.notes) notes += (notes.empty() ? "" : "; ") + note;
            Say("penwick: entry " + std::to_string(number) + " (line " + std::to_string(line) +
                "): " + notes);
          }
          StoreField(plain, Field::Date, entry.date);
          StoreField(plain, Field::Heading, entry.heading);
          StoreField(plain, Field::Text, entry.text);
          return append.Add(plain);
        },
        request_.format == DiaryFormat::Json);
    EntrySink take = [&](ImportedEntry& entry, int line) { return writer.Put(entry, line); };
    BadInput bad;
    const ReadEnd end = RowOf(request_.format).reader(source, thisYear_, take, bad);
    // A failed write stopped the reading where it was taken, whatever the reader met after it.
    int writeError = writer.Finish();
    // Whatever went wrong, the append is dropped as it goes out of scope: nothing is written.
    if (writeError == 0 && source.Error() != 0) {
      Say("penwick: cannot read the input: " + FatalMessage(source.Error()));
      return kExitBadInput;
    }
    if (writeError == 0 && end == ReadEnd::BadInput) {
      Say("penwick: input line " + std::to_string(bad.line) + ": " + bad.message + "; nothing imported");
      return kExitBadInput;
    }
    if (writeError == 0) writeError = append.Commit();
    if (writeError != 0) {
      Say("penwick: cannot import into " + request_.diary + ": " + FatalMessage(writeError) +
          "; nothing imported");
      return kExitFatal;
    }
    // The import is otherwise silent; the user learns what reached the diary.
    std::string said = number == 0   ? "no entries"
                       : number == 1 ? "1 entry"
                                     : std::to_string(number) + " entries";
    said += " imported into " + request_.diary;
    if (fieldsCut > 0)
      said += " (" + std::to_string(fieldsCut) + (fieldsCut == 1 ? " field cut)" : " fields cut)");
    Say("penwick: " + said);
    return kExitOk;
  }

  static std::string TrimmedField(const RecordBuffer& record, Field field) {
    std::string text = FieldText(record, field);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  const TransferRequest& request_;
  const Settings& settings_;
  std::FILE* err_;
  ScramblingCodec codec_;
  SealingCodec sealing_{SealCostOf(settings_)};  // holds the key of a sealed diary until the transfer ends
  Diary diary_;
  RecordBuffer header_;
  bool headerDamaged_ = false;  // a sealed header whose password an entry proved
  const int thisYear_;
};

}  // namespace

bool TransferRequestOf(const ModeArguments& arguments, TransferRequest& request, std::string& error) {
  request = TransferRequest();
  request.import = std::strcmp(arguments.mode->option, "--import-diary") == 0;
  request.diary = arguments.diary;
  request.format = arguments.format;
  request.password = arguments.password;
  const DiaryFormatRow& format = RowOf(request.format);
  if (request.import && format.reader == nullptr)
    return error =
               "--import-diary reads " + FormatNames(FormatUse::Read, ", ", " or ") + ", not " + format.name,
           false;
  if (!request.import && format.writer == nullptr)
    return error = "--export-diary writes " + FormatNames(FormatUse::Write, ", ", " or ") + ", not " +
                   format.name,
           false;
  if (request.import && request.password.fd == 0)
    return error = "--password-fd 0 is the input of --import-diary; give another descriptor", false;
  return true;
}

bool ParseTransferArguments(int argc, char** argv, TransferRequest& request, std::string& error) {
  ModeArguments arguments;
  if (!ParseModeArguments(argc, argv, arguments, error)) return false;
  if (arguments.mode->run != RunWholeDiaryMode)
    return error = std::string(arguments.mode->option) + " is not a whole-diary mode", false;
  return TransferRequestOf(arguments, request, error);
}

int RunDiaryTransfer(const TransferRequest& request, const Settings& settings, int in, int out,
                     std::FILE* err) {
  return Transfer(request, settings, err).Run(in, out);
}

int RunWholeDiaryMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io) {
  TransferRequest request;
  std::string error;
  if (!TransferRequestOf(arguments, request, error)) return RefuseArguments(io, error);
  return RunDiaryTransfer(request, settings, io.in, io.out, io.err);
}

}  // namespace penwick
