// Line splitting for the edit box.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace penwick {

// On return text is the first line, exactly width characters, and rest the remainder.
void SplitLine(std::string& text, std::string& rest, int width);

// Where SplitLine cuts text, as offsets into it: the first line is text[0, lineLength) padded
// with blanks, the rest is text[restBegin, restEnd). Lets a caller follow a position through
// the split without copying.
struct LineCut {
  size_t lineLength = 0;
  size_t restBegin = 0;
  size_t restEnd = 0;
};
LineCut CutLine(std::string_view text, int width);

}  // namespace penwick
