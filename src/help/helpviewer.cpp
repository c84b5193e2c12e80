/*
 * Runs the help window over the current screen and returns once the user leaves it. ShowHelp notes
 * the cursor and focus, opens the window, then alternates between a topic list and the pages of
 * one topic until a step yields Next::kEnd or the list is left. One HelpView goes through these
 * steps, carrying the colour, the title and the highlighted topic. The drawing helpers print at
 * fixed screen positions, so they rely on the window already being open.
 */
#include "help/helpviewer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "help/helpfiles.h"
#include "kit/windows.h"
#include "pc/keys.h"
#include "pc/machine.h"

namespace penwick {

namespace {

// The help window: rows 14 to 35, columns 11 to 70; title on row 15, the text on rows 17 to 32
// from column 13, a line of hints on row 34.
constexpr int kTop = 14, kLeft = 11, kHeight = 22, kWidth = 60;
constexpr int kInnerLeft = kLeft + 1, kInnerWidth = kWidth - 2;
constexpr int kTextRow = 17, kTextCol = 13, kTextWidth = 55;
constexpr int kHintRow = 34;

// Topic list: five names a row on rows 19 to 30.
constexpr int kTopicRow = 19, kTopicsPerRow = 5, kTopicCol = 14, kTopicStep = 11;

struct HelpView {
  int colour;     // the window
  int highlight;  // the chosen topic
  std::string title;
};

enum class Next { kTopicList, kEnd };

// An odd remainder goes to the right: 47 characters in 58 columns get 5 blanks before and 6 after.
// Text too long for the width comes back uncut, and InnerRow trims it.
std::string Centred(const std::string& text, int width) {
  int d = width - static_cast<int>(text.size());
  if (d <= 0) return text;
  return std::string(d / 2, ' ') + text + std::string(d - d / 2, ' ');
}

void InnerRow(const HelpView& v, int row, const std::string& text) {
  std::string line = text.substr(0, kInnerWidth);
  line.resize(kInnerWidth, ' ');
  PrintAt(row, kInnerLeft, line, v.colour);
}

// Title and dividers, and everything between them blank.
void DrawEmptyWindow(const HelpView& v) {
  InnerRow(v, kTop + 1, Centred(v.title, kInnerWidth));
  // The divider is 60 characters wide and starts at kLeft, so its two end characters land on the
  // window's outermost columns.
  std::string divider = "\xC7" + std::string(kInnerWidth, '\xC4') + "\xB6";
  PrintAt(kTop + 2, kLeft, divider, v.colour);
  PrintAt(kHintRow - 1, kLeft, divider, v.colour);
  for (int row = kTop + 3; row < kHintRow - 1; ++row) InnerRow(v, row, "");
  InnerRow(v, kHintRow, "");
}

// A message and "Press any key to continue "; keys typed ahead do not answer it.
int16_t ShowMessage(const HelpView& v, const std::string& message) {
  DrawEmptyWindow(v);
  InnerRow(v, 23, Centred(message, kInnerWidth));
  InnerRow(v, 25, Centred("Press any key to continue ", kInnerWidth));
  DropKeys();
  return WaitForKey();
}

// Cuts or pads to exactly 55 characters, so a short line also wipes what the previous page left
// there. A tab becomes a single blank and is not expanded.
std::string ShownLine(const std::string& line) {
  std::string shown = line.substr(0, kTextWidth);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  shown.resize(kTextWidth, ' ');
  return shown;
}

void DrawPage(const HelpView& v, const std::vector<std::string>& lines, int page, int pages) {
  for (int i = 0; i < kHelpPageLines; ++i) {
    // Page 2, counted from 0, starts at lines[32]; rows past the last line are printed blank.
    size_t n = static_cast<size_t>(page) * kHelpPageLines + static_cast<size_t>(i);
    PrintAt(kTextRow + i, kTextCol, ShownLine(n < lines.size() ? lines[n] : ""), v.colour);
  }
  std::string hints = " PgDn next page  PgUp previous  Esc leave";
  std::string count = "Page " + std::to_string(page + 1) + " of " + std::to_string(pages) + " ";
  // The hints take 41 characters and "Page 256 of 256 " takes 16, so even the longest count fits
  // the 58 columns with a gap of 1.
  int gap = std::max(1, kInnerWidth - static_cast<int>(hints.size() + count.size()));
  InnerRow(v, kHintRow, hints + std::string(gap, ' ') + count);
}

Next ShowTopic(const HelpView& v, const std::string& dir, const std::string& name, bool fromList) {
  std::vector<std::string> lines;
  // Escape at this message ends help even when the topic came from the list; any other key leads
  // to the list, also for a topic named by the caller.
  if (!ReadHelpFile(dir, name, lines))
    return ShowMessage(v, "Can't read selected Help topic") == key::kEscape ? Next::kEnd : Next::kTopicList;
  // Rounds up, so 33 lines make 3 pages; an empty file still gets one blank page.
  int pages = std::max<int>(1, (static_cast<int>(lines.size()) + kHelpPageLines - 1) / kHelpPageLines);
  int page = 0;
  DrawEmptyWindow(v);
  for (;;) {
    DrawPage(v, lines, page, pages);
    int16_t k = WaitForKey();
    if (k == key::kEscape) return fromList ? Next::kTopicList : Next::kEnd;
    if (k == key::kPgDn && page + 1 < pages) ++page;
    if (k == key::kPgUp && page > 0) --page;
  }
}

void DrawTopic(const HelpView& v, const std::vector<std::string>& topics, int i, bool highlighted) {
  // Topic 7 goes to row 20, with its name at column 36 and its cell starting one column earlier.
  int row = kTopicRow + i / kTopicsPerRow;
  int col = kTopicCol + (i % kTopicsPerRow) * kTopicStep;
  std::string cell = " " + topics[i];
  // A leading blank and a name of up to 8 characters fit in 10, which leaves one column free
  // between neighbouring cells.
  cell.resize(10, ' ');
  int highlight = v.colour / 16 == 0 ? 112 : 14;
  PrintAt(row, col - 1, cell, highlighted ? highlight : v.colour);
}

// The index of the topic chosen with Enter, or -1 after Escape.
int ChooseTopic(HelpView& v, const std::vector<std::string>& topics) {
  int count = static_cast<int>(topics.size());
  // The highlight survives from one showing of the list to the next, but the directory is read
  // again in between and may now hold fewer topics. The list must not be empty, since the arrow
  // keys divide by count.
  if (v.highlight >= count) v.highlight = 0;
  DrawEmptyWindow(v);
  InnerRow(v, kTextRow, Centred("Information is available on the following topics", kInnerWidth));
  InnerRow(v, kHintRow, Centred("Highlight topic name then press <RETURN>", kInnerWidth));
  for (int i = 0; i < count; ++i) DrawTopic(v, topics, i, i == v.highlight);
  for (;;) {
    int16_t k = WaitForKey();
    int old = v.highlight;
    if (k == key::kEscape) return -1;
    if (k == key::kEnter) return v.highlight;
    if (k == key::kRight) v.highlight = (v.highlight + 1) % count;
    // Adding count first keeps the remainder from going negative: from 0 of 12 topics, Left gives
    // 11.
    if (k == key::kLeft) v.highlight = (v.highlight + count - 1) % count;
    // Up and Down do not wrap: with 12 topics, Down from 8 would give 13, so the highlight stays.
    if (k == key::kDown && v.highlight + kTopicsPerRow < count) v.highlight += kTopicsPerRow;
    if (k == key::kUp && v.highlight >= kTopicsPerRow) v.highlight -= kTopicsPerRow;
    if (k == key::kHome) v.highlight = 0;
    if (k == key::kEnd) v.highlight = count - 1;
    if (old != v.highlight) {
      DrawTopic(v, topics, old, false);
      DrawTopic(v, topics, v.highlight, true);
    }
  }
}

}  // namespace

void ShowHelp(int colour, const std::string& title, int named, const std::string& name) {
  // The columns are fixed for an 80-column screen; at any other width the call does nothing.
  if (ScreenCols() != 80) return;
  HelpView v;
  v.colour = colour == 0 ? 112 : colour;
  v.highlight = 0;
  v.title = title.size() >= 1 && title.size() <= 48 ? title : "HELPMATE : On-line Help Facility";

  int row = CursorRow(), col = CursorCol(), shapeStart, shapeEnd;
  bool visible = CursorVisible();
  GetCursorShape(shapeStart, shapeEnd);
  // Help keeps what it covers itself: the program's windows may fill the window stack.
  OffStackWindow window;
  // Copied before HoldFocus changes it, because both ways out below put it back.
  const FocusHints outer = Focus();
  // On a short terminal the title and the 16 text rows at least, so that a page is seen whole.
  HoldFocus(kTop, kTop + kHeight - 1, RowSpan{kTop + 1, kTextRow + kHelpPageLines - 1});
  // Only the focus needs restoring here, as the cursor has not been touched yet.
  if (window.Open(kTop, kLeft, kHeight, kWidth, v.colour, 2, 4, 0) != 0) {
    HoldFocus(outer.held.top, outer.held.bottom, outer.heldCore);
    return;
  }
  SetCursorVisible(false);

  std::string dir = HelpDirectory();
  Next next = Next::kTopicList;
  // A missing, empty or overlong name falls through to the topic list.
  if (named != 0 && !name.empty() && name.size() <= 8) next = ShowTopic(v, dir, name, false);
  while (next == Next::kTopicList) {
    std::vector<std::string> topics = HelpTopics(dir);
    DropKeys();
    if (topics.empty()) {
      ShowMessage(v, "There are no Help files currently available");
      break;
    }
    int chosen = ChooseTopic(v, topics);
    if (chosen < 0) break;
    next = ShowTopic(v, dir, topics[chosen], true);
  }

  window.Close(0);
  HoldFocus(outer.held.top, outer.held.bottom, outer.heldCore);
  LocateCursor(row, col);
  SetCursorShape(shapeStart, shapeEnd);
  SetCursorVisible(visible);
}

}  // namespace penwick
