/*
 * Keeps undo and redo as spans of changed lines rather than whole copies of the box. StartEdit
 * copies the box, the key then changes it, and FinishEdit compares the two and stores the
 * difference as a step, or leaves a typing run open so that later characters share its copy. Undo
 * and redo move steps between the two stacks and write one side of them back into the box.
 */
#include "controls/edithistory.h"

#include <algorithm>
#include <utility>

namespace penwick {

namespace {

size_t StepBytes(const EditStep& s) {
  size_t n = sizeof(EditStep) + (s.goesOnBefore.size() + s.goesOnAfter.size()) / 8;
  for (const std::string& line : s.before) n += sizeof(std::string) + line.size();
  for (const std::string& line : s.after) n += sizeof(std::string) + line.size();
  return n;
}

// The lines (and marks) that differ between the two, as one span; empty when none does. Both
// have the same number of lines, as every box keeps.
EditStep Difference(const BoxText& before, const BoxRef& after) {
  EditStep s;
  const size_t n = std::min(before.lines.size(), after.lines.size());
  auto same = [&](size_t k) {
    return before.lines[k] == after.lines[k] && before.goesOn.at(k) == after.goesOn.at(k);
  };
  size_t first = 0, end = n;
  while (first < n && same(first)) ++first;
  while (end > first && same(end - 1)) --end;
  s.from = first;
  for (size_t k = first; k < end; ++k) {
    s.before.push_back(before.lines[k]);
    s.after.push_back(after.lines[k]);
    s.goesOnBefore.push_back(before.goesOn[k]);
    s.goesOnAfter.push_back(after.goesOn[k]);
  }
  s.rowBefore = before.row;
  s.columnBefore = before.column;
  s.rowAfter = after.row;
  s.columnAfter = after.column;
  s.bytes = StepBytes(s);
  return s;
}

void DropRedo(EditHistory& h) {
  for (const EditStep& s : h.redo) h.bytes -= s.bytes;
  h.redo.clear();
}

void Push(EditHistory& h, EditStep step) {
  h.bytes += step.bytes;
  h.undo.push_back(std::move(step));
  // The newest step always stays, so the last change can be taken back whatever its size.
  while (h.undo.size() > 1 && (h.undo.size() + h.redo.size() > h.maxSteps || h.bytes > h.maxBytes)) {
    h.bytes -= h.undo.front().bytes;
    h.undo.pop_front();
    ++h.dropped;
  }
}

void Apply(const BoxRef& box, size_t from, const std::vector<std::string>& lines,
           const std::vector<bool>& goesOn) {
  for (size_t k = 0; k < lines.size() && from + k < box.lines.size(); ++k) {
    box.lines[from + k] = lines[k];
    box.goesOn[from + k] = goesOn[k];
  }
}

// The change from h.start to box, as a step.
void MakeStep(EditHistory& h, const BoxRef& box) {
  h.runOpen = false;
  EditStep step = Difference(h.start, box);
  // Returning before DropRedo keeps the redo steps when a key changed nothing.
  if (step.before.empty()) return;
  DropRedo(h);
  Push(h, std::move(step));
}

void CopyBox(BoxText& copy, const BoxRef& box) {
  copy.lines.resize(box.lines.size());
  for (size_t k = 0; k < box.lines.size(); ++k) copy.lines[k].assign(box.lines[k]);
  copy.goesOn = box.goesOn;
  copy.row = box.row;
  copy.column = box.column;
}

}  // namespace

void StartEdit(EditHistory& h, const BoxRef& box, bool typed) {
  if (!typed) EndTypingRun(h, box);
  // While a run is open, start must stay as it was before the run's first character.
  if (!h.runOpen) CopyBox(h.start, box);
}

void FinishEdit(EditHistory& h, const BoxRef& box, bool typed, bool blank) {
  // Typing "cat" and a blank makes one step: three keys leave the run open and the blank closes
  // it.
  if (typed && !blank)
    h.runOpen = true;
  else
    MakeStep(h, box);
}

void EndTypingRun(EditHistory& h, const BoxRef& box) {
  if (h.runOpen) MakeStep(h, box);
}

bool UndoEdit(EditHistory& h, const BoxRef& box) {
  // An unfinished run becomes the newest step, so it is what gets undone.
  EndTypingRun(h, box);
  if (h.undo.empty()) return false;
  EditStep step = std::move(h.undo.back());
  h.undo.pop_back();
  Apply(box, step.from, step.before, step.goesOnBefore);
  box.row = step.rowBefore;
  box.column = step.columnBefore;
  // The byte total covers both stacks, so moving a step leaves it unchanged.
  h.redo.push_back(std::move(step));
  return true;
}

bool RedoEdit(EditHistory& h, const BoxRef& box) {
  // If an open run changed the lines, this empties redo and the call returns false.
  EndTypingRun(h, box);
  if (h.redo.empty()) return false;
  EditStep step = std::move(h.redo.back());
  h.redo.pop_back();
  Apply(box, step.from, step.after, step.goesOnAfter);
  box.row = step.rowAfter;
  box.column = step.columnAfter;
  h.undo.push_back(std::move(step));
  return true;
}

}  // namespace penwick
