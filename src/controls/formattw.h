// Line splitting for the edit box.
#pragma once

#include <string>

// On return text is the first line, exactly width characters, and rest the remainder.
void SplitLine(std::string& text, std::string& rest, int width);
