#include "controls/insertch.h"

#include <algorithm>
#include <string_view>

#include "controls/formattw.h"

namespace penwick {

namespace {

// The insertion point is followed by its offset, never searched for, so the text may hold any
// character. The stand-in there only has to be a non-blank while the text is split.
constexpr char kStandIn = '\xff';
constexpr size_t kNone = std::string::npos;

struct Place {
  int line = 0;   // 0 when nowhere in the box
  size_t at = 0;  // column - 1
};

bool Marked(const WordGoesOn* goesOn, int k) {
  return goesOn != nullptr && k >= 1 && static_cast<size_t>(k) <= goesOn->size() && (*goesOn)[k - 1];
}

// Line k (from 1) and the next are one word across the line end.
bool Glued(const std::vector<std::string>& lines, const WordGoesOn* goesOn, int k, int count) {
  if (k >= count || !Marked(goesOn, k)) return false;
  const std::string& next = lines[static_cast<size_t>(k)];
  return lines[static_cast<size_t>(k - 1)].find_first_not_of(' ') != kNone && !next.empty() && next[0] != ' ';
}

// Joins lines from..count into one text, trimmed and with every run of blanks one blank, and
// splits it again from line from. With insert the stand-in goes in at place; otherwise place is
// followed to the first non-blank at or after it. Returns where that character stands then.
Place Wrap(std::vector<std::string>& lines, WordGoesOn* goesOn, int from, int count, int width, Place place,
           bool insert) {
  const size_t w = static_cast<size_t>(width);
  // The text starts at line from's first letter, so a word from the line above cannot go on
  // into it when that line begins with a blank.
  if (Marked(goesOn, from - 1)) {
    const std::string& first = lines[static_cast<size_t>(from - 1)];
    const bool startsWord =
        (insert && place.line == from && place.at == 0) || (!first.empty() && first[0] != ' ');
    if (!startsWord) (*goesOn)[static_cast<size_t>(from - 2)] = false;
  }

  std::string text;
  text.reserve(static_cast<size_t>(count - from + 1) * (w + 1) + 1);
  size_t mark = kNone;
  bool markNext = false, blankPending = false;
  auto take = [&](char c) {
    if (c == ' ') {
      blankPending = true;
      return;
    }
    if (blankPending && !text.empty()) text.push_back(' ');
    blankPending = false;
    if (markNext) mark = text.size();
    markNext = false;
    text.push_back(c);
  };
  auto placeHere = [&] {
    if (insert) {
      take(kStandIn);
      mark = text.size() - 1;
    } else {
      markNext = true;
    }
  };
  for (int k = from; k <= count; ++k) {
    const std::string& l = lines[static_cast<size_t>(k - 1)];
    const bool glued = Glued(lines, goesOn, k, count);
    // A word that goes on has no blank at the line end; what follows its last letter is padding.
    const size_t end = glued ? l.find_last_not_of(' ') + 1 : l.size();
    for (size_t i = 0; i < end; ++i) {
      if (k == place.line && i == place.at) placeHere();
      take(l[i]);
    }
    if (k == place.line && place.at >= end) placeHere();
    if (!glued) take(' ');
  }

  std::string_view rest = text;
  Place found;
  for (int k = from; k <= count; ++k) {
    const LineCut cut = CutLine(rest, width);
    std::string& out = lines[static_cast<size_t>(k - 1)];
    out.assign(rest.substr(0, cut.lineLength));
    out.resize(w, ' ');
    if (goesOn != nullptr && static_cast<size_t>(k) <= goesOn->size())
      (*goesOn)[static_cast<size_t>(k - 1)] =
          k < count && cut.restBegin == cut.lineLength && cut.restBegin < cut.restEnd;
    if (found.line == 0 && mark != kNone) {
      if (mark < cut.lineLength) {
        found = Place{k, mark};
      } else {
        mark -= cut.restBegin;
      }
    }
    rest = rest.substr(cut.restBegin, cut.restEnd - cut.restBegin);
  }
  return found;
}

void Insert(std::vector<std::string>& lines, WordGoesOn* goesOn, char ch, int& line, int& column, int width,
            int count) {
  count = std::min(count, static_cast<int>(lines.size()));
  if (width < 1 || line < 1 || line > count) {
    line = count + 1;
    column = 1;
    return;
  }
  const size_t w = static_cast<size_t>(width);
  std::string& here = lines[static_cast<size_t>(line - 1)];
  here.resize(w, ' ');
  const size_t at = static_cast<size_t>(std::clamp(column, 1, width + 1) - 1);

  if (at < w && here[w - 1] == ' ') {
    here.pop_back();
    here.insert(here.begin() + static_cast<std::ptrdiff_t>(at), ch);
    column = static_cast<int>(at) + 2;
    return;
  }

  const Place found = Wrap(lines, goesOn, line, count, width, Place{line, at}, true);
  if (found.line == 0) {
    line = count + 1;
    column = 1;
    return;
  }
  lines[static_cast<size_t>(found.line - 1)][found.at] = ch;
  line = found.line;
  column = static_cast<int>(found.at) + 2;
}

}  // namespace

void InsertChar(std::vector<std::string>& lines, char ch, int& line, int& column, int width, int count) {
  Insert(lines, nullptr, ch, line, column, width, count);
}

void InsertChar(std::vector<std::string>& lines, WordGoesOn& goesOn, char ch, int& line, int& column,
                int width, int count) {
  Insert(lines, &goesOn, ch, line, column, width, count);
}

void Rewrap(std::vector<std::string>& lines, WordGoesOn& goesOn, int from, int& line, int& column, int width,
            int count) {
  count = std::min(count, static_cast<int>(lines.size()));
  if (width < 1 || from < 1 || from > count) {
    line = count + 1;
    column = 1;
    return;
  }
  for (int k = from; k <= count; ++k)
    lines[static_cast<size_t>(k - 1)].resize(static_cast<size_t>(width), ' ');
  const Place place{line, static_cast<size_t>(std::max(column, 1) - 1)};
  const Place found = Wrap(lines, &goesOn, from, count, width, place, false);
  line = found.line == 0 ? count + 1 : found.line;
  column = found.line == 0 ? 1 : static_cast<int>(found.at) + 1;
}

}  // namespace penwick
