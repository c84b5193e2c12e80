// Character insertion with word wrap for the edit box.
#pragma once

#include <string>
#include <vector>

namespace penwick {

// Inserts ch into the box lines (lines[0] is line 1, each width characters) at line, column
// (column 1 to width + 1). A full line is re-wrapped together with every line below it up to
// line count. On return line and column stand just after ch; line count + 1 and column 1 when
// ch was pushed past the last line and lost.
void InsertChar(std::vector<std::string>& lines, char ch, int& line, int& column, int width, int count);

}  // namespace penwick
