#include "controls/insertch.h"

#include <algorithm>

#include "controls/formattw.h"

namespace penwick {

void InsertChar(std::vector<std::string>& lines, char ch, int& line, int& column, int width, int count) {
  count = std::min(count, static_cast<int>(lines.size()));
  if (width < 1 || line < 1 || line > count) {
    line = count + 1;
    column = 1;
    return;
  }
  const size_t w = static_cast<size_t>(width);
  std::string& here = lines[line - 1];
  here.resize(w, ' ');
  const size_t at = static_cast<size_t>(std::clamp(column, 1, width + 1) - 1);

  if (at < w && here[w - 1] == ' ') {
    here.pop_back();
    here.insert(here.begin() + static_cast<std::ptrdiff_t>(at), ch);
    column = static_cast<int>(at) + 2;
    return;
  }

  // The insertion point is followed by its offset, never searched for, so the text may hold any
  // character. The stand-in there only has to be a non-blank while the text is split.
  constexpr char kStandIn = '\xff';
  std::string text;
  text.reserve(static_cast<size_t>(count - line + 1) * (w + 1) + 1);
  size_t mark = 0;
  bool blankPending = false;
  auto take = [&](char c) {
    if (c == ' ') {
      blankPending = true;
      return;
    }
    if (blankPending && !text.empty()) text.push_back(' ');
    blankPending = false;
    text.push_back(c);
  };
  for (size_t i = 0; i < at; ++i) take(here[i]);
  take(kStandIn);
  mark = text.size() - 1;
  for (size_t i = at; i < w; ++i) take(here[i]);
  for (int k = line + 1; k <= count; ++k) {
    take(' ');
    for (char c : lines[k - 1]) take(c);
  }

  std::string_view rest = text;
  int foundLine = 0;
  size_t foundColumn = 0;
  for (int k = line; k <= count; ++k) {
    const LineCut cut = CutLine(rest, width);
    std::string& out = lines[k - 1];
    out.assign(rest.substr(0, cut.lineLength));
    out.resize(w, ' ');
    if (foundLine == 0) {
      if (mark < cut.lineLength) {
        foundLine = k;
        foundColumn = mark + 1;
      } else {
        mark -= cut.restBegin;
      }
    }
    rest = rest.substr(cut.restBegin, cut.restEnd - cut.restBegin);
  }

  if (foundLine == 0) {
    line = count + 1;
    column = 1;
    return;
  }
  lines[foundLine - 1][foundColumn - 1] = ch;
  line = foundLine;
  column = static_cast<int>(foundColumn) + 1;
}

}  // namespace penwick
