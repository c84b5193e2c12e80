#include "controls/formattw.h"

#include <algorithm>

namespace penwick {

LineCut CutLine(std::string_view text, int width) {
  const size_t w = static_cast<size_t>(std::max(width, 1));
  const size_t length = text.size();
  // Position p counts from 1 in the text followed by w blanks; past that it counts as a
  // non-blank, which is how an empty text behaves at position w + 1.
  auto blankAt = [&](size_t p) { return p <= length ? text[p - 1] == ' ' : p <= length + w; };
  size_t k = w + 1;
  while (k > 1 && !blankAt(k)) --k;
  LineCut cut;
  if (k == 1) {
    cut.lineLength = std::min(w, length);
    cut.restBegin = cut.lineLength;
  } else {
    cut.lineLength = std::min(k - 1, length);
    cut.restBegin = std::min(k, length);
  }
  cut.restEnd = length;
  while (cut.restEnd > cut.restBegin && text[cut.restEnd - 1] == ' ') --cut.restEnd;
  return cut;
}

void SplitLine(std::string& text, std::string& rest, int width) {
  const LineCut cut = CutLine(text, width);
  rest.assign(text, cut.restBegin, cut.restEnd - cut.restBegin);
  text.resize(cut.lineLength);
  text.resize(static_cast<size_t>(std::max(width, 1)), ' ');
}

}  // namespace penwick
