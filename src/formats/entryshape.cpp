#include "formats/entryshape.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dates/storeddate.h"
#include "diary/record.h"
#include "host/cp437.h"

namespace penwick {

namespace {

std::string_view TrimEnd(std::string_view text) {
  // A NUL shows as a blank, so it counts as padding too.
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\0')) --end;
  return text.substr(0, end);
}

// Whether the 16 bytes at p are all printable ASCII, 0x20-0x7E.
bool PrintableAscii16(const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Compared as signed bytes, 0x80-0xFF are below 0x20 too.
  const __m128i outside =
      _mm_or_si128(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
  return _mm_movemask_epi8(outside) == 0;
#else
  for (int i = 0; i < 16; ++i)
    if (p[i] < 0x20 || p[i] >= 0x7F) return false;
  return true;
#endif
}

// Calls take for every line of text; a line ends at CR LF, LF or a lone CR.
template <typename Take>
bool ForEachLine(std::string_view text, Take take) {
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    // The last piece is passed on even when empty: "a\n" gives "a" and "", and empty text gives
    // one empty line.
    if (end == text.size()) return take(text.substr(start));
    if (!take(text.substr(start, end - start))) return false;
    start = end + 1;
    // Without this skip, CR LF would count as two line ends and put an extra blank into the joined
    // text.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
}

}  // namespace

std::string RecordTextToUtf8(std::string_view bytes) {
  std::string out;
  AppendRecordTextAsUtf8(bytes, out);
  return out;
}

void AppendRecordTextAsUtf8(std::string_view bytes, std::string& out) {
  // Printable ASCII is the same bytes in code page 437 and UTF-8: most text is one run of it,
  // appended whole; only the bytes between runs go through the table.
  out.reserve(out.size() + bytes.size());
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    size_t end = i;
    while (end + 16 <= n && PrintableAscii16(b + end)) end += 16;
    while (end < n && b[end] >= 0x20 && b[end] < 0x7F) ++end;
    out.append(bytes.data() + i, end - i);
    if (end == n) break;
    AppendUtf8(out, Cp437ToUnicode(b[end]));
    i = end + 1;
  }
}

bool Utf8ToRecordText(std::string_view utf8, std::string& out, size_t limit, bool& mapped, bool& cut) {
  while (!utf8.empty()) {
    // A run of ASCII is the same bytes in the record: taken whole, up to the limit.
    size_t run = 0;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
    if (run > 0) {
      const size_t room = limit > out.size() ? limit - out.size() : 0, take = std::min(run, room);
      out.append(utf8.data(), take);
      if (utf8.substr(take, run - take).find_first_not_of(' ') != std::string_view::npos) cut = true;
      utf8.remove_prefix(run);
      continue;
    }
    char32_t codePoint;
    int length = DecodeUtf8(utf8, codePoint);
    if (length <= 0) return false;  // a sequence cut off at the end is invalid too
    utf8.remove_prefix(static_cast<size_t>(length));
    if (out.size() >= limit) {
      if (codePoint != ' ') cut = true;
      continue;
    }
    if (int byte = UnicodeToCp437(codePoint); byte >= 0) {
      out += static_cast<char>(byte);
      continue;
    }
    mapped = true;
    std::string nearest = NearestCp437(codePoint);
    if (nearest.empty()) nearest = "?";
    const size_t room = limit - out.size();
    if (nearest.size() > room) cut = true;
    out.append(nearest, 0, room);
  }
  return true;
}

ExportedEntry ShapeForExport(std::string_view storedDate, std::string_view heading, std::string_view text,
                             int thisYear) {
  ExportedEntry entry;
  ShapeForExport(storedDate, heading, text, thisYear, entry);
  return entry;
}

void ShapeForExport(std::string_view storedDate, std::string_view heading, std::string_view text,
                    int thisYear, ExportedEntry& entry) {
  entry.storedDate.clear();
  entry.title.clear();
  entry.body.clear();
  AppendRecordTextAsUtf8(storedDate, entry.storedDate);
  AppendRecordTextAsUtf8(TrimEnd(heading), entry.title);
  AppendRecordTextAsUtf8(TrimEnd(text), entry.body);
  entry.date = CivilDate();
  entry.calendarDate = StoredCalendarDate(storedDate, thisYear, entry.date);
}

bool BodyBuilder::AddLine(std::string_view utf8) {
  // Testing started_ rather than an empty text_ keeps the blank after an empty first line: "" then
  // "a" gives " a". A full field gets no blank, which would exceed the width.
  if (started_ && text_.size() < static_cast<size_t>(kTextWidth)) text_ += ' ';
  started_ = true;
  return Utf8ToRecordText(utf8, text_, kTextWidth, mapped_, cut_);
}

bool BodyBuilder::AddText(std::string_view utf8) {
  return ForEachLine(utf8, [&](std::string_view line) { return AddLine(line); });
}

void BodyBuilder::Finish(ImportedEntry& entry) {
  if (!entry.titleInText.empty()) {
    std::string text = std::move(entry.titleInText);
    if (!text_.empty()) {
      text += ' ';
      text += text_;
    }
    if (text.size() > static_cast<size_t>(kTextWidth)) {
      if (text.find_first_not_of(' ', kTextWidth) != std::string::npos) cut_ = true;
      text.resize(kTextWidth);
    }
    text_ = std::move(text);
    entry.titleInText.clear();
  }
  if (cut_) entry.notes.push_back("text cut to " + std::to_string(kTextWidth) + " characters");
  if (mapped_)
    entry.notes.push_back(
        "characters without a code page 437 form in the text became the nearest ones, or '?'");
  entry.text = std::move(text_);
  *this = BodyBuilder();
}

bool ShapeHeading(std::string_view utf8, ImportedEntry& entry) {
  // Decoded as far as the text holds it, and one character more to tell a title that the text
  // cannot hold whole either.
  constexpr size_t kKept = static_cast<size_t>(kTextWidth) + 1;
  std::string title;
  bool mapped = false, cut = false, first = true;
  bool valid = ForEachLine(utf8, [&](std::string_view line) {
    if (!first && title.size() < kKept) title += ' ';
    first = false;
    return Utf8ToRecordText(line, title, kKept, mapped, cut);
  });
  if (!valid) return false;
  if (mapped)
    entry.notes.push_back(
        "characters without a code page 437 form in the heading became the nearest ones, or '?'");
  const size_t end = title.find_last_not_of(' ');
  const size_t length = end == std::string::npos ? 0 : end + 1;
  if (length > static_cast<size_t>(kHeadingWidth)) {
    entry.heading = title.substr(0, kHeadingWidth);
    title.resize(length);
    entry.titleInText = std::move(title);
    entry.notes.emplace_back("title longer than a heading, kept whole in the text");
    return true;
  }
  title.resize(std::min(title.size(), static_cast<size_t>(kHeadingWidth)));
  entry.heading = std::move(title);
  return true;
}

}  // namespace penwick
