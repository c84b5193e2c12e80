// The JSON import: {"entries": [{"date", "time", "title", "body", "stored_date"}, ...], ...}
// read through the JSON library's event interface, one entry at a time.
#include <algorithm>
#include <istream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "diary/record.h"
#include "formats/diaryreaders.h"

namespace penwick {

namespace {

using Json = nlohmann::json;

class EntryEvents : public nlohmann::json_sax<Json> {
 public:
  EntryEvents(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad, uint64_t valueLimit)
      : in_(in), thisYear_(thisYear), take_(take), bad_(bad), valueLimit_(valueLimit) {}

  bool stopped() const { return stopped_; }
  bool sawEntries() const { return sawEntries_; }

  bool null() override { return Scalar(); }
  bool boolean(bool) override { return Scalar(); }
  bool number_integer(number_integer_t) override { return Scalar(); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(); }
  bool binary(binary_t&) override { return Scalar(); }

  bool string(string_t& value) override {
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
      if (mapped) entry_.notes.push_back("characters without a code page 437 form in the date became '?'");
      storedDate_.resize(kDateWidth, ' ');
      hasStoredDate_ = true;
    }
    return true;
  }

  bool key(string_t& name) override {
    in_.Mark();
    if (skip_ > 0) return true;
    // Which of two values would count is no reader's guess to make.
    if (depth_ == kInEntry) {
      if (std::find(entryKeys_.begin(), entryKeys_.end(), name) != entryKeys_.end())
        return Bad("the key \"" + name + "\" twice in one entry");
      entryKeys_.push_back(name);
    }
    key_ = std::move(name);
    return true;
  }

  bool start_object(std::size_t) override {
    in_.Mark();
    if (skip_ > 0) return ++skip_, true;
    switch (depth_) {
      case kOutside: depth_ = kInRoot; return true;
      case kInEntries: return StartEntry();
      default: return Container();
    }
  }

  bool start_array(std::size_t) override {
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
    in_.Mark();
    if (skip_ > 0) return --skip_, true;
    if (depth_ == kInEntry) return EndEntry();
    depth_ = kOutside;  // the root's end: nothing may follow
    return true;
  }

  bool end_array() override {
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
    entryKeys_.clear();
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
  std::vector<std::string> entryKeys_;  // the keys of the entry read so far
  ImportedEntry entry_;
  BodyBuilder body_;
  std::string date_, storedDate_;
  const uint64_t valueLimit_;
  bool hasDate_ = false, hasStoredDate_ = false;
  bool stopped_ = false, sawEntries_ = false;
  int line_ = 0;
};

}  // namespace

ReadEnd ReadJson(InputSource& in, int thisYear, const EntrySink& take, BadInput& bad, uint64_t valueLimit) {
  in.SetLimit(valueLimit);
  in.Mark();
  std::istream stream(&in);
  EntryEvents events(in, thisYear, take, bad, valueLimit);
  // Not strict: the parser would take a NUL byte for the end of the input and ignore what
  // follows it. What follows the root value is checked here instead.
  bool whole = Json::sax_parse(stream, &events, nlohmann::json::input_format_t::json, false);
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
