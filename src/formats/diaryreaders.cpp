#include "formats/diaryreaders.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <nlohmann/json.hpp>
#include <utility>

#include "dates/storeddate.h"
#include "diary/record.h"
#include "formats/diarywriters.h"
#include "host/cp437.h"

namespace penwick {

namespace {

// Checks UTF-8 that arrives in pieces, a sequence possibly split between two of them.
class Utf8Check {
 public:
  bool Feed(std::string_view piece) {
    while (!piece.empty()) {
      char32_t codePoint;
      if (!pending_.empty()) {
        pending_ += piece.front();
        piece.remove_prefix(1);
        int length = DecodeUtf8(pending_, codePoint);
        if (length == 0) return false;
        if (length > 0) pending_.clear();
        continue;
      }
      int length = DecodeUtf8(piece, codePoint);
      if (length == 0) return false;
      if (length < 0) {
        pending_.assign(piece);
        return true;
      }
      piece.remove_prefix(static_cast<size_t>(length));
    }
    return true;
  }
  bool Complete() const { return pending_.empty(); }

 private:
  std::string pending_;
};

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

int CountLines(std::string_view text) {
  // Lines are long in the inputs that are big: a search beats a byte loop.
  int lines = 0;
  if (text.empty()) return 0;
  for (const char *at = text.data(), *end = at + text.size();; ++lines, ++at) {
    at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)));
    if (at == nullptr) return lines;
  }
}

InputSource::InputSource(ReadFn read, size_t chunk) : read_(std::move(read)), buffer_(chunk, '\0') {
  setg(buffer_.data(), buffer_.data(), buffer_.data());
}

void InputSource::UseUp() {
  if (capturing_) {
    capture_.append(captureFrom_, static_cast<size_t>(egptr() - captureFrom_));
    captureFrom_ = buffer_.data();
    if (capture_.size() > captureMost_) {
      capturing_ = false;
      captureLost_ = true;
      std::string().swap(capture_);
    }
  }
  linesBefore_ += CountLines({eback(), static_cast<size_t>(egptr() - eback())});
  countedTo_ = nullptr;
  offsetBefore_ += static_cast<uint64_t>(egptr() - eback());
  char* data = buffer_.data();
  setg(data, data, data);
  if (!replay_.empty()) std::string().swap(replay_);
}

long InputSource::Read() {
  char* data = buffer_.data();
  long n = read_(data, buffer_.size());
  if (n < 0) error_ = errno != 0 ? errno : EIO;
  if (n > 0) setg(data, data, data + n);
  return n;
}

void InputSource::StartCapture(size_t most) {
  capture_.clear();
  capturing_ = true;
  captureLost_ = false;
  captureMost_ = most;
  captureFrom_ = gptr();
}

bool InputSource::EndCapture(std::string& bytes) {
  if (capturing_) capture_.append(captureFrom_, static_cast<size_t>(gptr() - captureFrom_));
  capturing_ = false;
  bytes = std::move(capture_);
  capture_.clear();
  return !captureLost_ && bytes.size() <= captureMost_;
}

InputSource::int_type InputSource::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  UseUp();
  if (error_ != 0 || overLimit_) return traits_type::eof();
  if (offsetBefore_ - mark_ > limit_) {
    overLimit_ = true;
    return traits_type::eof();
  }
  // The read that a reader ahead made here: its outcome now.
  if (heldError_ != 0) {
    error_ = std::exchange(heldError_, 0);
    heldEnd_ = false;
    return traits_type::eof();
  }
  if (heldEnd_) {
    heldEnd_ = false;
    return traits_type::eof();
  }
  if (Read() <= 0) return traits_type::eof();
  return traits_type::to_int_type(*gptr());
}

bool InputSource::ReadAhead() {
  if (gptr() < egptr()) return true;
  UseUp();
  if (heldEnd_ || heldError_ != 0 || error_ != 0 || overLimit_) return false;
  const long n = Read();
  if (n > 0) return true;
  heldEnd_ = true;
  if (n < 0) heldError_ = std::exchange(error_, 0);
  return false;
}

void InputSource::PutBack(std::string_view lead, std::string_view taken) {
  const uint64_t start = Offset() - taken.size();
  const int lines = Line() - 1 - CountLines(taken);
  std::string bytes;
  bytes.reserve(lead.size() + taken.size() + Unread().size());
  bytes.append(lead).append(taken).append(Unread());
  replay_ = std::move(bytes);
  offsetBefore_ = start - lead.size();
  linesBefore_ = lines - CountLines(lead);
  mark_ = start;
  countedTo_ = nullptr;
  setg(replay_.data(), replay_.data(), replay_.data() + replay_.size());
}

uint64_t InputSource::Offset() const { return offsetBefore_ + static_cast<uint64_t>(gptr() - eback()); }

int InputSource::Line() const {
  // The readers ask at every value: count on from where the last answer left off.
  if (countedTo_ == nullptr || countedTo_ < eback() || countedTo_ > gptr()) {
    countedTo_ = eback();
    countedLines_ = 0;
  }
  countedLines_ += static_cast<int>(std::count(countedTo_, static_cast<const char*>(gptr()), '\n'));
  countedTo_ = gptr();
  return linesBefore_ + countedLines_ + 1;
}

void InputSource::Mark() { mark_ = Offset(); }

bool InputSource::ReadLine(std::string& line, size_t keep, size_t& dropped, bool& droppedValid) {
  line.clear();
  dropped = 0;
  droppedValid = true;
  Utf8Check check;
  bool any = false;
  for (;;) {
    if (gptr() == egptr() && underflow() == traits_type::eof()) break;
    any = true;
    const char* start = gptr();
    // CR, LF and CR LF all end a line, as files from any system have them.
    const char* found =
        std::find_if(start, const_cast<const char*>(egptr()), [](char c) { return c == '\n' || c == '\r'; });
    const char* end = found != egptr() ? found : nullptr;
    const char* stop = end != nullptr ? end : egptr();
    const char* at = start;
    // What is kept ends at a character's end, so that the rest starts a character of its own.
    while (at < stop && (line.size() < keep || IsContinuation(*at))) line += *at++;
    if (at < stop) {
      std::string_view rest(at, static_cast<size_t>(stop - at));
      dropped += rest.size();
      if (droppedValid && !check.Feed(rest)) droppedValid = false;
    }
    if (end != nullptr) {
      setg(eback(), const_cast<char*>(end) + 1, egptr());
      // The LF of a CR LF, in this buffer or the next.
      if (*end == '\r' && (gptr() < egptr() || underflow() != traits_type::eof()) && *gptr() == '\n')
        gbump(1);
      break;
    }
    setg(eback(), egptr(), egptr());
  }
  if (!check.Complete()) droppedValid = false;
  return any;
}

namespace {

// "[YYYY-MM-DD HH:MM]" and a blank or the line's end: the start of a jrnl entry, whether the
// date in it is good or not.
bool IsStampLine(std::string_view line) {
  return StartsWithStamp(line) && (line.size() == 18 || line[18] == ' ');
}

// A sentence mark followed by a blank or the end: where jrnl ends a title.
size_t TitleEnd(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == '.' || text[i] == '?' || text[i] == '!') && (i + 1 == text.size() || text[i + 1] == ' '))
      return i + 1;
  }
  return text.size();
}

class JrnlReader {
 public:
  JrnlReader(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad)
      : in_(in), thisYear_(thisYear), take_(take), bad_(bad) {}

  ReadEnd Read() {
    std::string line;
    size_t dropped;
    bool droppedValid;
    int number = 0;
    while (in_.ReadLine(line, kJrnlLineKeep, dropped, droppedValid)) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
      if (!droppedValid) return Bad(number, "not valid UTF-8");
      if (IsStampLine(line)) {
        if (open_ && !Hand()) return ReadEnd::Stopped;
        if (!Start(line, number, dropped > 0)) return ReadEnd::BadInput;
      } else if (!open_) {
        if (line.empty()) continue;
        // A JSON export given without --format json is the likeliest mistake here.
        const size_t first = line.find_first_not_of(" \t");
        const bool json = first != std::string::npos && line[first] == '{';
        return Bad(number, std::string("an entry starts with a line \"[YYYY-MM-DD HH:MM] Title\"") +
                               (json ? " (JSON? use --format json)" : ""));
      } else if (line.empty()) {
        ++emptyLines_;  // the blank line that ends an entry, unless text follows
      } else {
        for (; emptyLines_ > 0; --emptyLines_) body_.AddLine("");
        if (!body_.AddLine(line)) return Bad(number, "not valid UTF-8");
        if (dropped > 0) body_.MarkCut();
      }
    }
    if (open_ && !Hand()) return ReadEnd::Stopped;
    return ReadEnd::Done;
  }

 private:
  ReadEnd Bad(int line, std::string message) {
    bad_ = BadInput{line, std::move(message)};
    return ReadEnd::BadInput;
  }

  // A first line too long to keep whole loses the end of the title, or of the text when a
  // sentence mark ended the title.
  bool Start(const std::string& line, int number, bool longLine) {
    entry_ = ImportedEntry();
    CivilDate date;
    const int hour = std::stoi(line.substr(12, 2)), minute = std::stoi(line.substr(15, 2));
    if (!ParseIsoDate(std::string_view(line).substr(1, 10), date) || hour > 23 || minute > 59) {
      Bad(number, "bad date " + line.substr(0, 18));
      return false;
    }
    entry_.date = StoredDateOf(date, thisYear_, entry_.notes);
    std::string_view first = std::string_view(line).substr(std::min<size_t>(19, line.size()));
    const size_t end = TitleEnd(first);
    std::string_view title = first.substr(0, end), rest = first.substr(end);
    if (title == kUntitled) title = {};
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    if (!ShapeHeading(title, entry_) || (!rest.empty() && !body_.AddLine(rest))) {
      Bad(number, "not valid UTF-8");
      return false;
    }
    if (longLine && !rest.empty()) body_.MarkCut();
    open_ = true;
    line_ = number;
    return true;
  }

  bool Hand() {
    body_.Finish(entry_);
    open_ = false;
    emptyLines_ = 0;
    return take_(entry_, line_);
  }

  InputSource& in_;
  const int thisYear_;
  const EntrySink& take_;
  BadInput& bad_;
  ImportedEntry entry_;
  BodyBuilder body_;
  bool open_ = false;
  int emptyLines_ = 0, line_ = 0;
};

}  // namespace

bool ShapeTitledText(std::string_view utf8, ImportedEntry& entry) {
  const size_t lineEnd = std::min(utf8.find_first_of("\r\n"), utf8.size());
  const std::string_view first = utf8.substr(0, lineEnd);
  std::string_view more = utf8.substr(lineEnd);
  if (more.starts_with("\r\n"))
    more.remove_prefix(2);
  else if (!more.empty())
    more.remove_prefix(1);
  const size_t end = TitleEnd(first);
  std::string_view title = first.substr(0, end), rest = first.substr(end);
  rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
  // Empty lines between a title line and the text part them, and are no part of the text.
  if (rest.empty()) more.remove_prefix(std::min(more.find_first_not_of("\r\n"), more.size()));
  BodyBuilder body;
  if (!ShapeHeading(title, entry) || (!rest.empty() && !body.AddLine(rest)) ||
      (!more.empty() && !body.AddText(more)))
    return false;
  body.Finish(entry);
  return true;
}

ReadEnd ReadJrnl(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad) {
  return JrnlReader(in, thisYear, take, bad).Read();
}

}  // namespace penwick
