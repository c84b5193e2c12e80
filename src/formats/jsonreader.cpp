// The JSON import: {"entries": [{"date", "time", "title", "body", "stored_date"}, ...], ...}
// read through the JSON library's event interface, one entry at a time.
//
// The library reads a few bytes a cycle at best, so a big import can spend most of its time
// there. With threads, the entries of the "entries" array are cut apart ahead of the reader
// (only where the input has the simplest form: blanks, commas and objects) and each piece is
// read by the library with the same events on a thread of its own; the entries are taken in
// input order on the caller's thread. Wherever the input leaves that form, or a piece is not
// read whole and clean, the one reader goes on from the end of the last entry taken, in the
// library's own state at that point, so what it says and takes is what it would have alone.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "dates/storeddate.h"
#include "diary/record.h"
#include "formats/diaryreaders.h"

namespace penwick {

namespace {

using Json = nlohmann::json;

// An element of "entries" (with the blanks before it) longer than this is left to the one
// reader.
constexpr size_t kPieceLimit = size_t{256} * 1024;

// The keys of one entry, each looked up once: a few in a row searched one by one (an entry has
// five), any more in a table of open addressing over one buffer of their bytes, so that an
// entry of millions of keys reads in linear time and without a node for each key.
class KeySet {
 public:
  // False when the key is there already.
  bool Add(std::string_view key) {
    if (slots_.empty()) {
      if (std::find(few_.begin(), few_.end(), key) != few_.end()) return false;
      if (few_.size() < kFew) {
        few_.emplace_back(key);
        return true;
      }
      Grow(4 * kFew);
      for (const std::string& k : few_) Insert(k, Hash(k));
      few_.clear();
    }
    const size_t hash = Hash(key);
    size_t at = hash & (slots_.size() - 1);
    for (; slots_[at].offset != kEmpty; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& slot = slots_[at];
      if (slot.hash == hash && slot.length == key.size() &&
          std::string_view(keys_).substr(slot.offset, slot.length) == key)
        return false;
    }
    if (4 * (count_ + 1) > 3 * slots_.size()) Grow(2 * slots_.size());
    Insert(key, hash);
    return true;
  }
  void Clear() {
    few_.clear();
    // The room of a huge entry is not kept for the next.
    if (!slots_.empty()) *this = KeySet();
  }

 private:
  static constexpr size_t kFew = 16;
  static constexpr size_t kEmpty = SIZE_MAX;
  struct Slot {
    size_t hash = 0, offset = kEmpty, length = 0;
  };

  static size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // Pre: the key is not there, and a slot is free.
  void Insert(std::string_view key, size_t hash) {
    size_t at = hash & (slots_.size() - 1);
    while (slots_[at].offset != kEmpty) at = (at + 1) & (slots_.size() - 1);
    slots_[at] = Slot{hash, keys_.size(), key.size()};
    keys_.append(key);
    ++count_;
  }

  void Grow(size_t size) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(size));
    for (const Slot& slot : old) {
      if (slot.offset == kEmpty) continue;
      size_t at = slot.hash & (size - 1);
      while (slots_[at].offset != kEmpty) at = (at + 1) & (size - 1);
      slots_[at] = slot;
    }
  }

  std::vector<std::string> few_;
  std::vector<Slot> slots_;  // a power of two of them, at most three quarters used
  std::string keys_;         // every key's bytes, one after another
  size_t count_ = 0;
};

class EntryEvents : public nlohmann::json_sax<Json> {
 public:
  EntryEvents(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad, uint64_t valueLimit)
      : in_(in), thisYear_(thisYear), take_(take), bad_(bad), valueLimit_(valueLimit) {}

  bool stopped() const { return stopped_; }
  bool sawEntries() const { return sawEntries_; }
  bool handedOff() const { return handedOff_; }

  // The first entry taken ends the library's reading there, for readers ahead to go on; its
  // bytes are kept (when it is no longer than `most`).
  void HandOffAfterFirstEntry(size_t most) { handOff_ = most; }
  const std::string& FirstEntry() const { return first_; }
  // For a piece that is one element of "entries".
  void InEntries() {
    depth_ = kInEntries;
    sawEntries_ = true;
  }
  // The events of bytes up to this input offset stand in for what went before: not counted.
  void IgnoreTo(uint64_t offset) { ignoreTo_ = offset; }

  bool null() override { return Ignored() || Scalar(); }
  bool boolean(bool) override { return Ignored() || Scalar(); }
  bool number_integer(number_integer_t) override { return Ignored() || Scalar(); }
  bool number_unsigned(number_unsigned_t) override { return Ignored() || Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Ignored() || Scalar(); }
  bool binary(binary_t&) override { return Ignored() || Scalar(); }

  bool string(string_t& value) override {
    if (Ignored()) return true;
    in_.Mark();
    if (skip_ > 0 || depth_ != kInEntry || !Known(key_)) return Scalar();
    if (key_ == "title") return ShapeHeading(value, entry_) || Bad("not valid UTF-8");
    if (key_ == "body") return body_.AddText(value) || Bad("not valid UTF-8");
    if (key_ == "date") {
      date_ = std::move(value);
      hasDate_ = true;
    } else if (key_ == "stored_date") {
      bool mapped = false, cut = false;
      storedDate_.clear();
      if (!Utf8ToRecordText(value, storedDate_, kDateWidth, mapped, cut)) return Bad("not valid UTF-8");
      if (cut || storedDate_.size() < kDateWidth) entry_.notes.push_back("stored date made 8 characters");
      if (mapped)
        entry_.notes.push_back(
            "characters without a code page 437 form in the date became the nearest ones, or '?'");
      storedDate_.resize(kDateWidth, ' ');
      hasStoredDate_ = true;
    }
    return true;
  }

  bool key(string_t& name) override {
    if (Ignored()) return true;
    in_.Mark();
    if (skip_ > 0) return true;
    // Which of two values would count is no reader's guess to make.
    if (depth_ == kInEntry && !entryKeys_.Add(name))
      return Bad("the key \"" + name + "\" twice in one entry");
    key_ = std::move(name);
    return true;
  }

  bool start_object(std::size_t) override {
    if (Ignored()) return true;
    in_.Mark();
    if (skip_ > 0) return ++skip_, true;
    switch (depth_) {
      case kOutside: depth_ = kInRoot; return true;
      case kInEntries: return StartEntry();
      default: return Container();
    }
  }

  bool start_array(std::size_t) override {
    if (Ignored()) return true;
    in_.Mark();
    if (skip_ > 0) return ++skip_, true;
    if (depth_ == kInRoot && key_ == "entries") {
      depth_ = kInEntries;
      sawEntries_ = true;
      return true;
    }
    return Container();
  }

  bool end_object() override {
    if (Ignored()) return true;
    in_.Mark();
    if (skip_ > 0) return --skip_, true;
    if (depth_ == kInEntry) {
      if (!EndEntry()) return false;
      if (handOff_ == 0) return true;
      handOff_ = 0;
      if (!in_.EndCapture(first_)) return true;  // too long to keep: the one reader goes on
      first_.insert(0, 1, '{');
      handedOff_ = true;
      return false;
    }
    depth_ = kOutside;  // the root's end: nothing may follow
    return true;
  }

  bool end_array() override {
    if (Ignored()) return true;
    in_.Mark();
    if (skip_ > 0) return --skip_, true;
    depth_ = kInRoot;  // the end of "entries"
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    // "[json.exception.parse_error.101] parse error at line 3, column 1: syntax error ..."
    std::string_view text = error.what();
    size_t column = text.find("column ");
    size_t start = column == std::string_view::npos ? text.find("] ") : text.find(": ", column);
    if (start != std::string_view::npos) text.remove_prefix(start + 2);
    if (in_.OverLimit()) return Bad("a value longer than " + std::to_string(valueLimit_) + " bytes");
    return Bad(std::string(text));
  }

 private:
  enum Depth { kOutside, kInRoot, kInEntries, kInEntry };

  static bool Known(const std::string& key) {
    return key == "date" || key == "title" || key == "body" || key == "stored_date" || key == "time";
  }

  bool Ignored() {
    if (ignoreTo_ == 0) return false;
    if (in_.Offset() <= ignoreTo_) return true;
    ignoreTo_ = 0;
    return false;
  }

  bool Bad(std::string message) {
    if (bad_.message.empty()) bad_ = BadInput{in_.Line(), std::move(message)};
    return false;
  }

  // A number, true, false or null (or a string where no field wants one).
  bool Scalar() {
    in_.Mark();
    if (skip_ > 0) return true;
    switch (depth_) {
      case kOutside: return Bad("the input is not an object with \"entries\"");
      case kInRoot: return key_ != "entries" || Bad("\"entries\" must be an array");
      case kInEntries: return Bad("each of \"entries\" must be an object");
      case kInEntry: return !Known(key_) || Bad("\"" + key_ + "\" must be a string");
    }
    return true;
  }

  // An object or array that no field wants: skipped whole, unless a field needs a string.
  bool Container() {
    switch (depth_) {
      case kOutside: return Bad("the input is not an object with \"entries\"");
      case kInRoot:
        if (key_ == "entries") return Bad("\"entries\" must be an array");
        break;
      case kInEntries: return Bad("each of \"entries\" must be an object");
      case kInEntry:
        if (Known(key_)) return Bad("\"" + key_ + "\" must be a string");
        break;
    }
    skip_ = 1;
    return true;
  }

  bool StartEntry() {
    depth_ = kInEntry;
    entry_ = ImportedEntry();
    body_ = BodyBuilder();
    hasDate_ = hasStoredDate_ = false;
    line_ = in_.Line();
    key_.clear();
    entryKeys_.Clear();
    if (handOff_ > 0) in_.StartCapture(handOff_);
    return true;
  }

  bool EndEntry() {
    depth_ = kInEntries;
    if (hasStoredDate_) {
      entry_.date = storedDate_;
    } else {
      CivilDate date;
      if (!hasDate_) return Bad("an entry without \"date\"");
      if (!ParseIsoDate(date_, date)) return Bad("bad date \"" + date_ + "\"");
      entry_.date = StoredDateOf(date, thisYear_, entry_.notes);
    }
    body_.Finish(entry_);
    if (!take_(entry_, line_)) {
      stopped_ = true;
      return false;
    }
    return true;
  }

  InputSource& in_;
  const int thisYear_;
  const EntrySink& take_;
  BadInput& bad_;
  Depth depth_ = kOutside;
  int skip_ = 0;  // depth inside a value that is skipped
  std::string key_;
  KeySet entryKeys_;  // the keys of the entry read so far
  ImportedEntry entry_;
  BodyBuilder body_;
  std::string date_, storedDate_;
  const uint64_t valueLimit_;
  bool hasDate_ = false, hasStoredDate_ = false;
  bool stopped_ = false, sawEntries_ = false;
  size_t handOff_ = 0;  // the most bytes of a first entry to keep, or 0
  bool handedOff_ = false;
  std::string first_;
  uint64_t ignoreTo_ = 0;
  int line_ = 0;
};

// Input bytes from the end of an element of "entries" (or the array's start) to the end of a
// later one, with the elements in them, as the library on a thread of its own read them.
struct Batch {
  uint64_t start = 0;  // the input offset of raw[0]
  int firstLine = 1;   // the input line of raw[0]
  std::string raw;
  std::vector<std::pair<size_t, size_t>> pieces;  // each element's [start, end) in raw
  // What the thread read: an entry and its line for each of the first `good` pieces.
  std::vector<ImportedEntry> entries;
  std::vector<int> lines;
  size_t good = 0;
  bool done = false;
};

// Reads the pieces of a batch as the one reader would, stopping at the first that is not read
// whole and clean (the one reader then says why).
void ReadBatch(Batch& batch, int thisYear, uint64_t valueLimit) {
  size_t given = 0;
  InputSource in(
      [&](char* data, size_t size) {
        const size_t n = batch.raw.copy(data, size, given);
        given += n;
        return static_cast<long>(n);
      },
      std::max<size_t>(batch.raw.size(), 1));
  if (!in.ReadAhead()) return;
  std::istream stream(&in);
  BadInput bad;
  int line = 0;
  EntrySink take = [&](ImportedEntry& entry, int at) {
    batch.entries.push_back(std::move(entry));
    line = at;
    return true;
  };
  EntryEvents events(in, thisYear, take, bad, valueLimit);
  events.InEntries();
  for (const auto& [start, end] : batch.pieces) {
    in.Consume(static_cast<size_t>(start - in.Offset()));
    const size_t before = batch.entries.size();
    const bool whole = Json::sax_parse(stream, &events, nlohmann::json::input_format_t::json, false);
    if (!whole || !bad.message.empty() || batch.entries.size() != before + 1 || in.Offset() != end) break;
    batch.lines.push_back(batch.firstLine - 1 + line);
    ++batch.good;
  }
  batch.entries.resize(batch.good);
}

// Cuts the elements of "entries" apart ahead of the reader, on a thread of its own (the only
// one that reads the input meanwhile), and has them read on further threads; the caller's
// thread takes what they read, in input order.
class EntriesAhead {
 public:
  // `last` is the element of the entry taken last, where the reading ahead starts.
  EntriesAhead(InputSource& in, int thisYear, const EntrySink& take, uint64_t valueLimit,
               const JsonThreads& threads, std::string last)
      : in_(in),
        thisYear_(thisYear),
        take_(take),
        valueLimit_(valueLimit),
        threads_(threads),
        last_(std::move(last)) {}

  ~EntriesAhead() {
    Halt();
    if (cutter_.joinable()) cutter_.join();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : pool_) thread.join();
  }

  // Takes entries until the input leaves the simple form, a piece fails or the entries end.
  // False when take stopped the reading.
  bool Run() {
    current_ = std::make_unique<Batch>();
    current_->start = in_.Offset();
    current_->firstLine = in_.Line();
    afterElement_ = true;
    cutter_ = std::thread([this] { Cut(); });
    for (;;) {
      Batch* batch;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return sent_.empty() ? cut_ : sent_.front()->done; });
        if (sent_.empty()) break;
        batch = sent_.front().get();
      }
      for (size_t i = 0; i < batch->good; ++i) {
        if (!take_(batch->entries[i], batch->lines[i])) {
          Halt();
          cutter_.join();
          return false;
        }
      }
      if (batch->good > 0) {
        const auto [start, end] = batch->pieces[batch->good - 1];
        last_.assign(batch->raw, start, end - start);
      }
      if (batch->good < batch->pieces.size()) {
        Halt();  // kept: the one reader goes on from its failed piece
        break;
      }
      bool wake;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.pop_front();
        wake = sent_.size() <= roomAt_;
      }
      if (wake) room_.notify_one();
    }
    cutter_.join();
    return true;
  }

  // The element of the entry taken last.
  const std::string& Last() const { return last_; }

  // The bytes consumed after the last entry taken.
  std::string Rest() const {
    std::string rest;
    for (size_t i = 0; i < sent_.size(); ++i) {
      const Batch& batch = *sent_[i];
      const size_t from = i == 0 && batch.good > 0 ? batch.pieces[batch.good - 1].second : 0;
      rest.append(batch.raw, from);
    }
    rest += current_->raw;
    return rest;
  }

 private:
  enum State { kBetween, kObject, kString, kEscape };

  size_t LastEnd() const { return current_->pieces.empty() ? 0 : current_->pieces.back().second; }

  void Halt() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      halted_ = true;
    }
    halt_.store(true, std::memory_order_relaxed);
    room_.notify_all();
  }

  // The cutting thread.
  void Cut() {
    while (!halt_.load(std::memory_order_relaxed)) {
      const std::string_view view = in_.Unread();
      if (view.empty()) {
        if (!MakeRoom() || !in_.ReadAhead()) break;
        continue;
      }
      const size_t used = Scan(view);
      in_.Consume(used);
      if (used < view.size() || current_->raw.size() - LastEnd() > kPieceLimit) break;
    }
    if (!current_->pieces.empty()) Dispatch();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cut_ = true;
    }
    done_.notify_one();
  }

  // Consumes the bytes of view up to where the simple form ends, copying them into the batch.
  size_t Scan(std::string_view view) {
    size_t at = 0, copied = 0;
    auto copy = [&] {
      current_->raw.append(view.data() + copied, at - copied);
      copied = at;
    };
    while (at < view.size()) {
      switch (state_) {
        case kBetween: {
          const char c = view[at];
          if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++at;
          } else if (c == ',' && afterElement_) {
            afterElement_ = false;
            ++at;
          } else if (c == '{' && !afterElement_) {
            elementStart_ = current_->raw.size() + (at - copied);
            state_ = kObject;
            depth_ = 1;
            ++at;
          } else {
            copy();  // the array's end, or anything else: the one reader goes on here
            return at;
          }
          break;
        }
        case kObject: {
          const char c = view[at++];
          if (c == '"') {
            state_ = kString;
          } else if (c == '{' || c == '[') {
            ++depth_;
          } else if ((c == '}' || c == ']') && --depth_ == 0) {
            copy();
            current_->pieces.emplace_back(elementStart_, current_->raw.size());
            state_ = kBetween;
            afterElement_ = true;
            if (current_->raw.size() >= threads_.batchBytes && !Dispatch()) return at;
          }
          break;
        }
        case kString: {
          // Only the closing quote matters, and a backslash before it.
          const char* from = view.data() + at;
          const size_t left = view.size() - at;
          const char* quote = static_cast<const char*>(std::memchr(from, '"', left));
          const size_t upTo = quote != nullptr ? static_cast<size_t>(quote - from) : left;
          const char* slash = static_cast<const char*>(std::memchr(from, '\\', upTo));
          if (slash != nullptr) {
            at += static_cast<size_t>(slash - from) + 1;
            state_ = kEscape;
          } else {
            at += upTo;
            if (quote != nullptr) {
              ++at;
              state_ = kObject;
            }
          }
          break;
        }
        case kEscape:
          ++at;
          state_ = kString;
          break;
      }
    }
    copy();
    return at;
  }

  // Before a read: what has not been taken yet, with the next buffer, must stay within the
  // value limit, so that the one reader, going on from any entry not taken, checks the limit
  // where it would have alone. False when only the one reader can go on.
  bool MakeRoom() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (halted_) return false;
      const uint64_t oldest = sent_.empty() ? current_->start : sent_.front()->start;
      if (in_.Offset() + in_.ChunkSize() - oldest <= valueLimit_) return true;
      if (!sent_.empty()) {
        const Batch* front = sent_.front().get();
        roomAt_ = SIZE_MAX;
        room_.wait(lock, [&] { return halted_ || sent_.empty() || sent_.front().get() != front; });
        roomAt_ = 0;
      } else if (!current_->pieces.empty()) {
        lock.unlock();
        if (!Dispatch()) return false;
      } else {
        return false;
      }
    }
  }

  // Sends the batch's pieces to the threads; the bytes after the last piece start the next.
  // False when the taking has ended.
  bool Dispatch() {
    std::unique_ptr<Batch> next = std::make_unique<Batch>();
    Batch& batch = *current_;
    const size_t end = batch.pieces.back().second;
    next->start = batch.start + end;
    next->firstLine = batch.firstLine + CountLines(std::string_view(batch.raw).substr(0, end));
    next->raw.assign(batch.raw, end);
    batch.raw.resize(end);
    if (state_ != kBetween) elementStart_ -= end;
    bool more;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queue_.push_back(current_.get());
      sent_.push_back(std::move(current_));
      // One more thread a batch, up to the number asked for: a small input starts few.
      if (pool_.size() < threads_.threads) pool_.emplace_back([this] { Work(); });
      work_.notify_one();
      done_.notify_one();
      // Memory stays that of a few batches; once full, the cutter waits for half of them, so
      // that it is woken once for many.
      if (sent_.size() > 2 * static_cast<size_t>(threads_.threads)) {
        roomAt_ = threads_.threads;
        room_.wait(lock, [&] { return halted_ || sent_.size() <= roomAt_; });
        roomAt_ = 0;
      }
      more = !halted_;
    }
    current_ = std::move(next);
    return more;
  }

  void Work() {
    for (;;) {
      Batch* batch;
      bool skip;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        work_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        if (queue_.empty()) return;
        batch = queue_.front();
        queue_.pop_front();
        skip = halted_;
      }
      if (!skip) ReadBatch(*batch, thisYear_, valueLimit_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        batch->done = true;
      }
      done_.notify_one();
    }
  }

  InputSource& in_;
  const int thisYear_;
  const EntrySink& take_;
  const uint64_t valueLimit_;
  const JsonThreads threads_;
  std::string last_;
  // The cutter's own.
  std::unique_ptr<Batch> current_;
  State state_ = kBetween;
  bool afterElement_ = false;
  size_t elementStart_ = 0, depth_ = 0;
  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable work_, done_, room_;
  std::deque<std::unique_ptr<Batch>> sent_;  // sent to the threads, not yet taken
  std::deque<Batch*> queue_;                 // not yet read
  bool cut_ = false, halted_ = false, quit_ = false;
  size_t roomAt_ = 0;  // while the cutter waits: the number of batches sent that wakes it
  std::atomic<bool> halt_{false};
  std::thread cutter_;
  std::vector<std::thread> pool_;
};

}  // namespace

JsonThreads SpareJsonThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return JsonThreads{cores > 1 ? std::min(cores - 1, 6u) : 0};
}

ReadEnd ReadJson(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad, uint64_t valueLimit,
                 const JsonThreads& threads) {
  in.SetLimit(valueLimit);
  in.Mark();
  std::istream stream(&in);
  EntryEvents events(in, thisYear, take, bad, valueLimit);
  if (threads.threads > 0) events.HandOffAfterFirstEntry(kPieceLimit);
  // Not strict: the parser would take a NUL byte for the end of the input and ignore what
  // follows it. What follows the root value is checked here instead.
  bool whole = Json::sax_parse(stream, &events, nlohmann::json::input_format_t::json, false);
  if (events.handedOff()) {
    EntriesAhead ahead(in, thisYear, take, valueLimit, threads, events.FirstEntry());
    if (!ahead.Run()) return ReadEnd::Stopped;
    // The library's state where the entries taken end, from bytes that lead to it: inside the
    // root object and its array, just after the last entry's element (its bytes are what the
    // library quotes as read last when the next token is wrong).
    const std::string rest = ahead.Rest();
    events.IgnoreTo(in.Offset() - rest.size());
    in.PutBack("{\"\":[" + ahead.Last(), rest);
    whole = Json::sax_parse(stream, &events, nlohmann::json::input_format_t::json, false);
  }
  if (events.stopped()) return ReadEnd::Stopped;
  if (!whole) return ReadEnd::BadInput;
  for (int c = in.sgetc(); c != std::char_traits<char>::eof(); c = in.snextc()) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    bad = BadInput{in.Line(), "text after the end of the JSON value"};
    return ReadEnd::BadInput;
  }
  if (in.Error() != 0) return ReadEnd::BadInput;
  if (!events.sawEntries()) {
    bad = BadInput{in.Line(), "no \"entries\" array"};
    return ReadEnd::BadInput;
  }
  return ReadEnd::Done;
}

}  // namespace penwick
