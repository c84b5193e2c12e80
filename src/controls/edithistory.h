// The edit box's undo and redo: the steps of one call, each the lines it changed as they were
// before and after, with the cursor of either side. Pure logic; the box draws.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace penwick {

// What a step restores: the box lines, their wide-word marks and the cursor.
struct BoxText {
  std::vector<std::string> lines;
  std::vector<bool> goesOn;
  int row = 1, column = 1;
};

// The same, as the box holds it.
struct BoxRef {
  std::vector<std::string>& lines;
  std::vector<bool>& goesOn;
  int& row;
  int& column;
};

inline constexpr size_t kEditHistorySteps = 1000;
inline constexpr size_t kEditHistoryBytes = size_t{1} << 20;

struct EditStep {
  size_t from = 0;  // index of the first line it changed
  std::vector<std::string> before, after;
  std::vector<bool> goesOnBefore, goesOnAfter;
  int rowBefore = 1, columnBefore = 1, rowAfter = 1, columnAfter = 1;
  size_t bytes = 0;
};

struct EditHistory {
  std::deque<EditStep> undo;
  std::vector<EditStep> redo;
  size_t bytes = 0;    // of the steps in both
  size_t dropped = 0;  // oldest steps let go for the bounds
  // The box as it was before the change under way, or before the run of typed characters
  // under way when runOpen.
  BoxText start;
  bool runOpen = false;
  size_t maxSteps = kEditHistorySteps, maxBytes = kEditHistoryBytes;
};

// Around every key that may change the lines: StartEdit before it, FinishEdit after it. A key
// that changed no line and no mark makes no step. A typed character joins the open run of typed
// characters; a typed blank ends it after joining it. Every step made drops what could be
// redone.
void StartEdit(EditHistory& history, const BoxRef& box, bool typed);
void FinishEdit(EditHistory& history, const BoxRef& box, bool typed, bool blank);
// Before any other key: an open run becomes a step, with the cursor as the run left it.
void EndTypingRun(EditHistory& history, const BoxRef& box);
// Puts the box back as it was before the last step, or forward to after the last step undone;
// false when there is none.
bool UndoEdit(EditHistory& history, const BoxRef& box);
bool RedoEdit(EditHistory& history, const BoxRef& box);

}  // namespace penwick
