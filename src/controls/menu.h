// Menu bar, pick list and CenterText.
#pragma once

#include <string>

// Trims text of leading and trailing blanks in place and returns it centred in width,
// the odd blank going to the right; a text as wide as width or wider comes back trimmed alone.
std::string CenterText(std::string& text, int width);
