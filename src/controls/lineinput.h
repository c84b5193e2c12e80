// Prompted line input: every free-text question of the program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace penwick {

// Prints prompt (and "? " with questionMark) at the cursor in the current colours, edits one
// line of up to 255 characters, and returns it read as one value. Ctrl+C ends the program
// with "*Break*".
std::string PromptedInput(const std::string& prompt, bool questionMark, bool stayOnLine);

// Keeps, while it lives, what lay beneath the cells that prompts write outside the inside of the
// window open when it was made (a long echo runs over the frame and past it, "Redo from start"
// and the prompt asked again start in column 1), and puts them back on Tidy or at its end, which
// must come before the window closes. The prompt itself writes as it always does; its caller
// tidies when the window closes or the form is redrawn.
class PromptTidy {
 public:
  PromptTidy();
  ~PromptTidy();
  PromptTidy(const PromptTidy&) = delete;
  PromptTidy& operator=(const PromptTidy&) = delete;
  void Tidy();
  // Called by the prompt before it writes count cells from row, column of page.
  void Note(int page, int row, int column, size_t count);

 private:
  struct Kept {
    int page, row, column;
    Cell cell;
  };
  PromptTidy* outer_;
  int unwinding_;                                    // exceptions in flight when it was made
  int top_ = 0, left_ = 0, bottom_ = 0, right_ = 0;  // inside the window's frame
  std::vector<Kept> kept_;
};

// The value of a finished line; false when the line is invalid ("Redo from start").
bool ReadLineValue(const std::string& line, std::string& value);

}  // namespace penwick
