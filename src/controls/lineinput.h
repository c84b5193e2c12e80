// Prompted line input: every free-text question of the program.
#pragma once

#include <string>

namespace penwick {

// Prints prompt (and "? " with questionMark) at the cursor in the current colours, edits one
// line of up to 255 characters, and returns it read as one value. Ctrl+C ends the program
// with "*Break*".
std::string PromptedInput(const std::string& prompt, bool questionMark, bool stayOnLine);

// The value of a finished line; false when the line is invalid ("Redo from start").
bool ReadLineValue(const std::string& line, std::string& value);

}  // namespace penwick
