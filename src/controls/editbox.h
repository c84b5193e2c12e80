// The word-wrapping edit box.
#pragma once

#include <string>

namespace penwick {

// Edits text in a box of fixed-width lines inside the four edges, until Escape.
void EditBox(std::string& text, int top, int left, int bottom, int right);

}  // namespace penwick
