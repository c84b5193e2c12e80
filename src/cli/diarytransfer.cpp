#include "cli/diarytransfer.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "cli/modes.h"
#include "dates/storeddate.h"
#include "diary/append.h"
#include "diary/diary.h"
#include "formats/diaryreaders.h"
#include "formats/entrydays.h"
#include "host/files.h"
#include "host/programend.h"

namespace penwick {

namespace {

constexpr size_t kOutputChunk = size_t{256} * 1024;
// Records read at a time when an export reads from the end (-n).
constexpr int32_t kExportBlockRecords = 512;

// The diary's name as the export shows it: the file's name without ".cat".
std::string DiaryNameOf(const std::string& path) {
  std::string name = BaseNameOf(path);
  // The length must exceed 4, so a file named just ".cat" keeps its name; "Trip.CAT" becomes
  // "Trip", since the loop lowers ASCII capitals in the copied ending only.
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
      : request_(request), opened_(settings, err), diary_(opened_.File()), thisYear_(request.today.year) {}

  int Run(int in, int out) {
    const auto access = request_.import ? CommandDiary::Access::Write : CommandDiary::Access::ReadMayDo;
    if (int status = opened_.Open(request_.diary, request_.password, access)) return status;
    const size_t told = diary_.IgnoredJournals().size();
    const int status = request_.import ? Import(in) : Export(out);
    // What the import's journal said of the user's own folder.
    const std::vector<std::string>& lines = diary_.IgnoredJournals();
    for (size_t i = told; i < lines.size(); ++i) Say("penwick: " + lines[i]);
    return status;
  }

 private:
  void Say(const std::string& line) { opened_.Say(line); }
  int Fail(const DiaryError& failure) { return opened_.Fail(failure); }

  int Export(int out) {
    const RecordBuffer& header = opened_.Header();
    DiaryHead head{DiaryNameOf(request_.diary), RecordTextToUtf8(TrimmedField(header, Field::Date)),
                   RecordTextToUtf8(TrimmedField(header, Field::Text)), TerminalColumns(out)};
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
    const ExportFilter& filter = request_.filter;
    RecordBuffer plain;
    auto field = [&](Field f) {
      return std::string_view(plain.bytes + FieldOffset(f), static_cast<size_t>(FieldWidth(f)));
    };
    // Whether the record passes the filter, and then the entry as the writer takes it (its
    // strings kept from record to record), with the line to say about it when it is written.
    auto shape = [&](int32_t record, const char* stored, ExportedEntry& entry, std::string& note) {
      const int32_t number = record - 1;
      note.clear();
      if (!diary_.Codec().Decode(record, stored, plain)) {
        // Told whether it is written or not: the diary is damaged.
        ++damaged;
        Say("penwick: entry " + std::to_string(number) + " is damaged and cannot be read");
        if (filter.LooksAtEntries()) return false;
        entry = ExportedEntry();
        entry.title = "(damaged entry)";
        entry.body = "Entry " + std::to_string(number) + " is damaged: it cannot be read.";
        entry.storedDate = "        ";
        return true;
      }
      if (filter.Any()) {
        CivilDate date;
        const bool dated = StoredCalendarDate(field(Field::Date), thisYear_, date);
        if (!filter.Takes(dated ? &date : nullptr, field(Field::Heading), field(Field::Text))) return false;
      }
      ShapeForExport(field(Field::Date), field(Field::Heading), field(Field::Text), thisYear_, entry);
      if (!entry.calendarDate)
        note = "penwick: entry " + std::to_string(number) + ": the date \"" + entry.storedDate +
               "\" is no calendar date; written as 1900-01-01";
      return true;
    };
    auto write = [&](const ExportedEntry& entry, const std::string& note) {
      if (!note.empty()) Say(note);
      writer.Add(entry, text);
      send(false);
    };
    DiaryError read;
    ExportedEntry entry;
    std::string note;
    if (filter.Last() == 0) {
      read = diary_.ReadRecordBlocks(2, count - 1, [&](int32_t record, const char* stored) {
        if (writeError == 0 && shape(record, stored, entry, note)) write(entry, note);
      });
    } else {
      // The last N that pass: read from the end, a block at a time, until N have passed; then
      // written in the order they were written. Each record is read once, and only those.
      std::vector<std::pair<ExportedEntry, std::string>> kept, block;  // kept: the newest first
      const auto wanted = static_cast<size_t>(std::min<int64_t>(filter.Last(), count));
      for (int32_t end = count; end >= 2 && kept.size() < wanted && !read;) {
        const int32_t first = std::max(2, end - kExportBlockRecords + 1);
        block.clear();
        read = diary_.ReadRecordBlocks(first, end - first + 1, [&](int32_t record, const char* stored) {
          if (shape(record, stored, entry, note)) block.emplace_back(std::move(entry), std::move(note));
        });
        for (auto it = block.rbegin(); it != block.rend() && kept.size() < wanted; ++it)
          kept.push_back(std::move(*it));
        end = first - 1;
      }
      for (auto it = kept.rbegin(); it != kept.rend() && writeError == 0 && !read; ++it)
        write(it->first, it->second);
    }
    if (read) return Fail(read);
    writer.Finish(text);
    send(true);
    if (writeError != 0) {
      Say("penwick: cannot write the export: " + FatalMessage(writeError));
      return kExitFatal;
    }
    return damaged > 0 || opened_.HeaderDamaged() ? kExitDamaged : kExitOk;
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
    // For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so everything
    // is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  const TransferRequest& request_;
  CommandDiary opened_;
  Diary& diary_;
  const int thisYear_;
};

}  // namespace

bool TransferRequestOf(const ModeArguments& arguments, TransferRequest& request, std::string& error,
                       const CivilDate& today) {
  request = TransferRequest();
  request.today = today;
  if (!request.filter.From(arguments, today, error)) return false;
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

bool ParseTransferArguments(int argc, char** argv, TransferRequest& request, std::string& error,
                            const CivilDate& today) {
  ModeArguments arguments;
  if (!ParseModeArguments(argc, argv, arguments, error)) return false;
  if (arguments.mode->run != RunWholeDiaryMode)
    return error = std::string(arguments.mode->option) + " is not a whole-diary mode", false;
  return TransferRequestOf(arguments, request, error, today);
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
