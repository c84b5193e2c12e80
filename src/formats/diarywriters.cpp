#include "formats/diarywriters.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dates/civildate.h"
#include "diary/record.h"

namespace penwick {

namespace {

bool StartsCodePoint(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

// A byte a JSON string holds as it is: printable ASCII but the quote and the backslash (0x7F
// included, as the library writes it).
bool PlainInJson(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

bool PlainInJson16(const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Compared as signed bytes, 0x80-0xFF are below 0x20 too.
  const __m128i special = _mm_or_si128(
      _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)),
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
  return _mm_movemask_epi8(special) == 0;
#else
  for (int i = 0; i < 16; ++i)
    if (!PlainInJson(p[i])) return false;
  return true;
#endif
}

// Markdown: the punctuation that could start markup inside a line is escaped, and so is the
// first character when it could start a block (a heading, a quote, a list).
std::string MarkdownText(const std::string& text) {
  std::string out;
  size_t start = text.find_first_not_of(' ');  // four leading blanks would make a code block
  if (start == std::string::npos) return out;
  if (std::string_view("#>-+=|").find(text[start]) != std::string_view::npos) out += '\\';
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    if (std::string_view("\\`*_[]<>~&").find(c) != std::string_view::npos) out += '\\';
    // "1." at the start would begin a numbered list.
    if (c == '.' && i > start && out.find_first_not_of("0123456789") == std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view utf8) {
  const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t n = utf8.size();
  out.reserve(out.size() + n + 2);
  out += '"';
  for (size_t i = 0; i < n;) {
    size_t end = i;
    while (end + 16 <= n && PlainInJson16(b + end)) end += 16;
    while (end < n && PlainInJson(b[end])) ++end;
    out.append(utf8.data() + i, end - i);
    if (end == n) break;
    if (b[end] == '"' || b[end] == '\\') {
      out += '\\';
      out += static_cast<char>(b[end]);
      i = end + 1;
      continue;
    }
    // The rest up to the next plain byte, as the library writes it, less its quotes.
    i = end;
    while (end < n && !PlainInJson(b[end])) ++end;
    const std::string escaped = nlohmann::json(std::string(utf8.substr(i, end - i))).dump();
    out.append(escaped, 1, escaped.size() - 2);
    i = end;
  }
  out += '"';
}

bool StartsWithStamp(std::string_view text) {
  static constexpr std::string_view kShape = "[dddd-dd-dd dd:dd]";
  if (text.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

bool ParseDiaryFormat(const std::string& name, DiaryFormat& format) {
  const DiaryFormatRow* row = FindDiaryFormat(name);
  if (row != nullptr) format = row->format;
  return row != nullptr;
}

std::string WrapBody(const std::string& body) {
  std::string out;
  size_t start = 0;
  while (start < body.size()) {
    // The last blank that ends a line of at most kJrnlWidth columns, never the line's first
    // character (that would leave an empty line, which ends an entry).
    size_t breakAt = std::string::npos;
    int columns = 0;
    size_t i = start;
    for (; i < body.size(); ++i) {
      if (!StartsCodePoint(body[i])) continue;
      if (columns == kJrnlWidth + 1) break;
      // A line that starts with a stamp would read back as an entry of its own.
      if (body[i] == ' ' && columns > 0 && !StartsWithStamp(std::string_view(body).substr(i + 1)))
        breakAt = i;
      ++columns;
    }
    if (i == body.size() && columns <= kJrnlWidth) {
      out.append(body, start);
      out += '\n';
      break;
    }
    if (breakAt == std::string::npos) {
      // One word longer than a line: it runs on to the next blank.
      breakAt = body.find(' ', i);
      while (breakAt != std::string::npos && StartsWithStamp(std::string_view(body).substr(breakAt + 1)))
        breakAt = body.find(' ', breakAt + 1);
      if (breakAt == std::string::npos) breakAt = body.size();
    }
    out.append(body, start, breakAt - start);
    out += '\n';
    start = breakAt + 1;
    if (breakAt == body.size()) break;
  }
  return out;
}

namespace {

class JrnlWriter : public FormatWriter {
 public:
  void Begin(std::string&) override {}
  void Add(const ExportedEntry& entry, std::string& out) override {
    // Appended piece by piece: one chain of string additions here draws a false overlap
    // warning from some compilers' optimiser.
    out += '[';
    out += IsoDate(entry.date);
    out += " 00:00] ";
    out += entry.title.empty() ? std::string_view(kUntitled) : std::string_view(entry.title);
    out += '\n';
    out += WrapBody(entry.body);
    out += "\n";
  }
  void Finish(std::string&) override {}
};

class JsonWriter : public FormatWriter {
 public:
  explicit JsonWriter(const DiaryHead& head) : head_(head) {}
  void Begin(std::string& out) override { out += "{\"entries\": [\n"; }
  // One object a line, written as the library writes {"date", "time", "title", "body",
  // "stored_date"} in that order, without building it: a big export is mostly these strings.
  void Add(const ExportedEntry& entry, std::string& out) override {
    if (!first_) out += ",\n";
    out += "{\"date\":";
    AppendJsonString(out, IsoDate(entry.date));
    out += ",\"time\":\"00:00\",\"title\":";
    AppendJsonString(out, entry.title);
    out += ",\"body\":";
    AppendJsonString(out, entry.body);
    out += ",\"stored_date\":";
    AppendJsonString(out, entry.storedDate);
    out += '}';
    first_ = false;
  }
  void Finish(std::string& out) override {
    nlohmann::ordered_json diary = {
        {"name", head_.name}, {"created", head_.created}, {"description", head_.description}};
    out += first_ ? "],\n" : "\n],\n";
    // The name is the file's, which need not be UTF-8: what is not becomes U+FFFD.
    out +=
        "\"diary\": " + diary.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "}\n";
  }

 private:
  DiaryHead head_;
  bool first_ = true;
};

class MarkdownWriter : public FormatWriter {
 public:
  explicit MarkdownWriter(const DiaryHead& head) : head_(head) {}
  void Begin(std::string& out) override {
    out += "# " + MarkdownText(head_.name) + "\n\n";
    if (std::string text = MarkdownText(head_.description); !text.empty()) out += text + "\n\n";
  }
  void Add(const ExportedEntry& entry, std::string& out) override {
    out += "## " + IsoDate(entry.date);
    if (std::string title = MarkdownText(entry.title); !title.empty()) out += " \u2014 " + title;
    out += "\n\n";
    if (std::string body = MarkdownText(entry.body); !body.empty()) out += body + "\n\n";
  }
  void Finish(std::string&) override {}

 private:
  DiaryHead head_;
};

class ListWriter : public FormatWriter {
 public:
  explicit ListWriter(int columns) : columns_(std::max(columns, 1)) {}
  void Begin(std::string&) override {}
  void Add(const ExportedEntry& entry, std::string& out) override {
    std::string line = IsoDate(entry.date) + "  " + entry.title;
    // Every character of a record is one column.
    int shown = 12 + Columns(entry.title);
    for (; shown < 12 + kHeadingWidth; ++shown) line += ' ';
    line += "  ";
    line += entry.body;
    size_t end = 0;
    for (int columns = 0; end < line.size(); ++end)
      if (StartsCodePoint(line[end]) && ++columns > columns_) break;
    line.resize(end);
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  void Finish(std::string&) override {}

 private:
  static int Columns(const std::string& text) {
    int n = 0;
    for (char c : text) n += StartsCodePoint(c) ? 1 : 0;
    return n;
  }
  int columns_;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeListWriter(const DiaryHead& head) {
  return std::make_unique<ListWriter>(head.columns);
}

std::unique_ptr<FormatWriter> MakeJrnlWriter(const DiaryHead&) { return std::make_unique<JrnlWriter>(); }
std::unique_ptr<FormatWriter> MakeJsonWriter(const DiaryHead& head) {
  return std::make_unique<JsonWriter>(head);
}
std::unique_ptr<FormatWriter> MakeMarkdownWriter(const DiaryHead& head) {
  return std::make_unique<MarkdownWriter>(head);
}

}  // namespace penwick
