/*
 * Plays a scripted user against the program: script calls append steps to one queue, and the read
 * calls consume it from the front. Virtual time moves only when a frame is presented or a read
 * waits, so runs are repeatable. Each presented frame is kept as rows of text, and its view is
 * what later clicks are mapped through, so a click needs a frame before it. Free functions at the
 * end read the screen's cells directly, whatever the terminal shows.
 */
#include "memory/memorybackend.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace penwick {

MemoryBackend::MemoryBackend() { start_ = WallClock{}; }

void MemoryBackend::Keys(std::initializer_list<int> keys) {
  for (int k : keys) Key(k);
}
void MemoryBackend::Key(int key) { script_.push_back({key, 0}); }
void MemoryBackend::Text(std::string_view text) {
  // Unsigned, so byte 0xE9 becomes key 233 and not a negative number.
  for (unsigned char c : text) Key(c);
}
void MemoryBackend::Pause(int ms) {
  if (ms > 0) script_.push_back({0, ms});
}
void MemoryBackend::TypeAhead(std::initializer_list<int> keys) {
  for (int k : keys) script_.push_back({k, 0, true});
}

void MemoryBackend::Click(int row, int col, MouseButton button) {
  Step step{key::kMouse, 0};
  step.mouseRow = row;
  step.mouseCol = col;
  step.button = button;
  script_.push_back(step);
}

void MemoryBackend::Paste(std::string_view text, bool lost) {
  Step step{key::kPaste, 0};
  step.paste = PastedText{std::string(text), lost};
  script_.push_back(std::move(step));
}

void MemoryBackend::Resize(int cols, int rows) { script_.push_back({0, 0, false, cols, rows}); }

// Applies the resizes at the front of the script, drawing a frame for each, so that the next step
// meets the view of the new size.
void MemoryBackend::TakeResizes() {
  while (!script_.empty() && script_.front().resizeCols > 0) {
    terminalCols = script_.front().resizeCols;
    terminalRows = script_.front().resizeRows;
    script_.pop_front();
    Present(TheScreen());
  }
}

void MemoryBackend::DiscardTypedAhead() {
  while (!script_.empty() && script_.front().typedAhead) script_.pop_front();
}

// Clicks and pastes count as keys here; pauses and resizes do not.
size_t MemoryBackend::KeysLeft() const {
  return std::count_if(script_.begin(), script_.end(),
                       [](const Step& s) { return s.pauseMs == 0 && s.resizeCols == 0; });
}

void MemoryBackend::SetClock(WallClock start) { start_ = start; }

void MemoryBackend::Present(const Screen& screen) {
  ++presents;
  nowMs += presentMs;
  view = ChooseView(screen, terminalCols, terminalRows, band);
  shown.clear();
  if (view.tooSmall) {
    shown.push_back(TooSmallMessage(terminalCols, terminalRows));
    return;
  }
  for (int r = 0; r < view.rows; ++r) {
    std::string text;
    for (int c = 0; c < screen.cols; ++c) {
      // As a terminal shows it: a cell in its own background colour is a blank.
      Cell cell = ViewCell(screen, view, r, c);
      // Only three background bits are compared: attributes 0x11 and 0x91 both give a blank, 0x17
      // shows its character.
      text += (cell.attr & 15) == ((cell.attr >> 4) & 7) ? ' ' : static_cast<char>(cell.ch);
    }
    shown.push_back(std::move(text));
  }
}

bool MemoryBackend::ReadKey(int timeoutMs, int16_t& key) {
  TakeResizes();
  while (!script_.empty() && script_.front().pauseMs == 0) {
    Step step = std::move(script_.front());
    script_.pop_front();
    key = static_cast<int16_t>(step.key);
    if (key == key::kPaste) pasted_ = std::move(step.paste);
    if (key != key::kMouse) return true;
    taken_.button = step.button;
    if (ScreenCellAt(view, TheScreen().cols, step.mouseRow, step.mouseCol, taken_.row, taken_.col))
      return true;
  }
  int pass = std::max(timeoutMs, 0);
  if (!script_.empty()) {
    Step& pause = script_.front();
    // With a timeout of 100 and a pause of 250, 100 ms pass and 150 stay for later reads. A
    // negative timeout waits out the whole pause.
    pass = timeoutMs < 0 ? pause.pauseMs : std::min(pass, pause.pauseMs);
    pause.pauseMs -= pass;
    if (pause.pauseMs == 0) script_.pop_front();
  }
  nowMs += pass;
  // A pause that ends sooner than the timeout is no timed-out wait and is not recorded.
  if (timeoutMs > 0 && pass == timeoutMs) wakeTimes.push_back(nowMs);
  return false;
}

bool MemoryBackend::ReadKeyWhileBusy(int timeoutMs, int16_t& key) {
  TakeResizes();
  // A key not typed ahead stays queued while the whole timeout passes.
  if (!script_.empty() && script_.front().pauseMs == 0 && !script_.front().typedAhead) {
    nowMs += std::max(timeoutMs, 0);
    if (timeoutMs > 0) wakeTimes.push_back(nowMs);
    return false;
  }
  return ReadKey(timeoutMs, key);
}

bool MemoryBackend::InputEnded() { return script_.empty(); }

WallClock MemoryBackend::Now() {
  std::tm t{};
  t.tm_year = start_.year - 1900;
  t.tm_mon = start_.month - 1;
  t.tm_mday = start_.day;
  t.tm_hour = start_.hour;
  t.tm_min = start_.minute;
  // Seconds may exceed 59: 12:59:58 plus 3500 ms gives second 61, which becomes 13:00:01. The
  // weekday comes from the date, not from start_.
  t.tm_sec = start_.second + static_cast<int>(nowMs / 1000);
  t.tm_isdst = 0;
  timegm(&t);  // normalises the fields
  return WallClock{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday, t.tm_hour, t.tm_min, t.tm_sec};
}

int MemoryBackend::PrinterStatus(int port) { return port >= 1 && port <= 4 ? printerStatus[port - 1] : 0; }

PrinterResult MemoryBackend::PrinterWrite(std::string_view bytes) {
  if (printerFails) return PrinterResult::Failed;
  if (printerStallsAfter == 0) return PrinterResult::NotResponding;
  // From 2, two writes succeed and the third gets no response; -1 is never counted down.
  if (printerStallsAfter > 0) --printerStallsAfter;
  printed.append(bytes);
  return PrinterResult::Sent;
}

std::string RowText(int page, int row) { return TextAt(page, row, 1, ScreenCols()); }

std::string TextAt(int page, int row, int col, int length) {
  std::string out;
  for (int c = col; c < col + length && c <= ScreenCols(); ++c)
    out += static_cast<char>(GetCell(page, row, c).ch);
  return out;
}

int AttrAt(int page, int row, int col) { return GetCell(page, row, col).attr; }

}  // namespace penwick
