// Character insertion with word wrap for the edit box.
#pragma once

#include <string>
#include <vector>

namespace penwick {

// Inserts ch into the box lines (lines[0] is line 1, each width characters) at line, column
// (column 1 to width + 1). A full line is re-wrapped together with every line below it up to
// line count. On return line and column stand just after ch; line count + 1 and column 1 when
// ch was pushed past the last line and lost. Every line end counts as the end of a word.
void InsertChar(std::vector<std::string>& lines, char ch, int& line, int& column, int width, int count);

// Which lines end inside a word that goes on at the start of the next line, as a word wider than
// a line is broken: goesOn[k - 1] for line k. Re-wrapping joins such a line to the next without
// a blank and drops the blanks after its last letter, so the word is never cut in two. A blank
// line, or a next line that begins with a blank, joins with a blank whatever the mark says.
using WordGoesOn = std::vector<bool>;

// As above, following goesOn and setting it afresh for the lines it re-wraps.
void InsertChar(std::vector<std::string>& lines, WordGoesOn& goesOn, char ch, int& line, int& column,
                int width, int count);

// Re-wraps lines from..count as an overflowing insertion does, inserting nothing. line and column
// give a character in those lines and come back as where it stands then; line count + 1 when it
// was pushed past the last line, or when there is no non-blank there or after it.
void Rewrap(std::vector<std::string>& lines, WordGoesOn& goesOn, int from, int& line, int& column, int width,
            int count);

}  // namespace penwick
