// The word-wrapping edit box.
#pragma once

#include <cstddef>
#include <string>

namespace penwick {

// Edits text in a box of fixed-width lines inside the four edges, until Escape.
// Ctrl+U undoes the last change to the lines and Ctrl+R redoes it, back to the text the box
// opened with; the history ends with the call.
void EditBox(std::string& text, int top, int left, int bottom, int right);

// Test seam: how many of the oldest steps the call under way, or the last one, let go to stay
// within its bounds.
size_t EditBoxDroppedStepsForTest();

}  // namespace penwick
