#include "terminal/keystream.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "host/cp437.h"

namespace penwick {

namespace {

constexpr std::string_view kPasteStart = "\x1b[200~", kPasteEnd = "\x1b[201~";

bool IsParameterByte(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// What typed keys and pastes pass through may be a password: nothing of it stays behind.
void Wipe(std::string& s) {
  explicit_bzero(s.data(), s.capacity());
  s.clear();
}

}  // namespace

KeyStream::KeyStream() = default;

KeyStream::~KeyStream() {
  Wipe(pending_);
  Wipe(pasteBytes_);
  Wipe(paste_.text);
}

void KeyStream::Configure(bool utf8, const KeyTable* table) {
  utf8_ = utf8;
  table_ = table;
}

void KeyStream::Feed(std::string_view bytes, int64_t now) {
  if (bytes.empty()) return;
  pending_.append(bytes);
  arrivals_.push_back({consumed_ + pending_.size(), now});
  lastArrival_ = now;
}

int64_t KeyStream::ArrivalOfFront() {
  while (!arrivals_.empty() && arrivals_.front().end <= consumed_) arrivals_.pop_front();
  return arrivals_.empty() ? lastArrival_ : arrivals_.front().at;
}

void KeyStream::Consume(size_t count) {
  count = std::min(count, pending_.size());
  const size_t before = pending_.size();
  pending_.erase(0, count);
  explicit_bzero(pending_.data() + pending_.size(), before - pending_.size());
  consumed_ += count;
}

// cut is a control sequence dropped whole at the moment at: when it lacked its final byte (or,
// after ESC [ M, some of its three report bytes), what can only be the rest of it is dropped
// too if it comes within the wait.
void KeyStream::StartTail(std::string_view cut, int64_t at) {
  inTail_ = false;
  reportBytesLeft_ = 0;
  if (cut.size() >= 3 && (cut[2] == 'M' || cut[2] == '[')) {
    const size_t whole = cut[2] == 'M' ? 6 : 4;
    if (cut.size() >= whole) return;
    reportBytesLeft_ = static_cast<int>(whole - cut.size());
  } else if (cut.size() > 2 && !IsParameterByte(static_cast<unsigned char>(cut.back()))) {
    return;  // it had its end: nothing of it can still come
  }
  inTail_ = true;
  tailUntil_ = at + kSequenceWaitMs;
}

void KeyStream::DropTail() {
  for (;;) {
    if (pending_.empty()) return;               // more of the tail may still come
    if (ArrivalOfFront() >= tailUntil_) break;  // too late to be the tail
    const auto c = static_cast<unsigned char>(pending_[0]);
    if (reportBytesLeft_ > 0) {
      Consume(1);
      if (--reportBytesLeft_ == 0) break;
      continue;
    }
    if (!IsParameterByte(c)) {
      if (IsFinalByte(c)) Consume(1);
      break;
    }
    Consume(1);
  }
  inTail_ = false;
}

bool KeyStream::ReadPaste(int64_t now) {
  auto keep = [&](size_t count) {
    const size_t room = kLongestPaste - pasteBytes_.size(), take = std::min(count, room);
    pasteBytes_.append(pending_, 0, take);
    if (take < count) pasteOver_ = true;
    Consume(count);
  };
  if (const size_t end = pending_.find(kPasteEnd); end != std::string::npos) {
    keep(end);
    Consume(kPasteEnd.size());
    EndPaste();
    return true;
  }
  // Bytes that may be the start of the end are held until the rest shows what they are.
  size_t held = 0;
  for (size_t n = std::min(pending_.size(), kPasteEnd.size() - 1); n > 0 && held == 0; --n)
    if (kPasteEnd.starts_with(std::string_view(pending_).substr(pending_.size() - n))) held = n;
  keep(pending_.size() - held);
  if (now - lastArrival_ < kPasteSilenceMs) {
    wakeAt_ = lastArrival_ + kPasteSilenceMs;
    return false;
  }
  Consume(pending_.size());  // the start of an end that never came
  EndPaste();
  return true;
}

void KeyStream::EndPaste() {
  inPaste_ = false;
  Wipe(paste_.text);
  paste_.text.reserve(kLongestPaste);
  paste_.lost = pasteOver_;
  auto add = [&](std::string_view chars) {
    if (paste_.text.size() + chars.size() > kLongestPaste) {
      paste_.lost = true;
      return;
    }
    paste_.text.append(chars);
  };
  const std::string_view b = pasteBytes_;
  size_t i = 0;
  while (i < b.size()) {
    const auto c = static_cast<unsigned char>(b[i]);
    if (c == '\r' || c == '\n') {
      add("\n");
      i += c == '\r' && i + 1 < b.size() && b[i + 1] == '\n' ? 2 : 1;
      continue;
    }
    if (c == '\t' || (c >= 0x20 && c < 0x7F) || (c >= 0x80 && !utf8_)) {
      add(b.substr(i, 1));
      ++i;
      continue;
    }
    if (c < 0x80) {  // other control codes are no text
      ++i;
      continue;
    }
    char32_t codePoint;
    const int length = DecodeUtf8(b.substr(i), codePoint);
    if (length <= 0) {
      paste_.lost = true;
      ++i;
      continue;
    }
    i += static_cast<size_t>(length);
    if (const int byte = UnicodeToCp437(codePoint); byte >= 0x80) {
      const char ch = static_cast<char>(byte);
      add(std::string_view(&ch, 1));
      continue;
    }
    std::string nearest = NearestCp437(codePoint);
    if (nearest.empty())
      paste_.lost = true;
    else
      add(nearest);
  }
  Wipe(pasteBytes_);
  pasteOver_ = false;
}

PastedText KeyStream::TakePaste() { return std::exchange(paste_, PastedText{}); }

bool KeyStream::Next(int64_t now, InputEvent& event) {
  wakeAt_ = -1;
  for (;;) {
    if (!ready_.empty()) {
      event = ready_.front();
      ready_.pop_front();
      return true;
    }
    if (inPaste_) {
      if (!ReadPaste(now)) return false;
      event = InputEvent{InputEvent::Kind::Paste};
      return true;
    }
    if (inTail_) DropTail();
    if (pending_.empty()) return false;

    const bool sequence = pending_.size() >= 2 && pending_[0] == '\x1b' && pending_[1] == '[';
    if (sequence && pending_.starts_with(kPasteStart)) {
      Consume(kPasteStart.size());
      inPaste_ = true;
      pasteBytes_.reserve(kLongestPaste);
      continue;
    }
    const int64_t deadline = ArrivalOfFront() + (sequence ? kSequenceWaitMs : kEscapeWaitMs);
    const bool moreMayCome = now < deadline;
    MouseEvent mouse;
    const Decoded d = DecodeKey(pending_, utf8_, moreMayCome, table_, &mouse);
    if (d.status == DecodeStatus::NeedMore) {
      if (sequence && pending_.size() >= kLongestSequence) {
        // Longer than any sequence we read: it goes, and what still comes of it is its tail.
        StartTail(pending_, lastArrival_);
        Consume(pending_.size());
        continue;
      }
      wakeAt_ = deadline;
      return false;
    }
    if (sequence && d.used > kLongestSequence) {
      Consume(d.used);
      continue;
    }
    switch (d.status) {
      case DecodeStatus::Drop:
        // Cut off by the wait: whatever of it comes late is no key either.
        if (sequence && !moreMayCome && d.used == pending_.size()) StartTail(pending_, deadline);
        Consume(d.used);
        break;
      case DecodeStatus::Foreign: {
        Consume(d.used);
        const std::string nearest = NearestCp437(d.codePoint);
        if (nearest.empty()) ready_.push_back(InputEvent{InputEvent::Kind::Tone});
        for (unsigned char c : nearest)
          ready_.push_back(InputEvent{InputEvent::Kind::Key, static_cast<int16_t>(c)});
        break;
      }
      case DecodeStatus::Key:
        Consume(d.used);
        ready_.push_back(InputEvent{InputEvent::Kind::Key, d.key, mouse});
        if (d.then != 0) ready_.push_back(InputEvent{InputEvent::Kind::Key, d.then});
        break;
      case DecodeStatus::NeedMore: break;
    }
  }
}

}  // namespace penwick
