// The word-wrapping edit box.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace penwick {

// Edits text in a box of fixed-width lines inside the four edges, until Escape.
// Ctrl+U undoes the last change to the lines and Ctrl+R redoes it, back to the text the box
// opened with; the history ends with the call. edited, when given, is shown the box's lines
// as it opens and after every change (its text is their words, as the box hands it back).
void EditBox(std::string& text, int top, int left, int bottom, int right,
             void (*edited)(std::span<const std::string> lines) = nullptr);

// Test seam: how many of the oldest steps the call under way, or the last one, let go to stay
// within its bounds.
size_t EditBoxDroppedStepsForTest();

}  // namespace penwick
