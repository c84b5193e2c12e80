// A backend with no terminal: keys come from a script, time is virtual and only moves while the
// program waits, the printer is a byte string. Scenario tests drive the real program with it.
// A scripted key is typed when the program asks for one, as a user answers what the screen
// shows; only keys scripted with TypeAhead are already waiting, and a key flush drops them.
#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "pc/band.h"
#include "pc/machine.h"

namespace penwick {

class MemoryBackend : public Backend {
 public:
  MemoryBackend();

  // Script: keys are delivered in order; a pause lets virtual time pass before the next key.
  void Keys(std::initializer_list<int> keys);
  void Key(int key);
  void Text(std::string_view text);  // one key per byte
  void Pause(int ms);
  void TypeAhead(std::initializer_list<int> keys);
  // A mouse press on the terminal cell at row, col (from 1), mapped to the screen as the last
  // frame showed it; a cell that shows no screen cell gives nothing.
  void Click(int row, int col, MouseButton button = MouseButton::Left);
  // Text pasted into the terminal, as the paste (key::kPaste) it gives.
  void Paste(std::string_view text, bool lost = false);
  // The terminal becomes cols x rows at this point of the script and shows the screen again.
  void Resize(int cols, int rows);
  size_t KeysLeft() const;

  void SetClock(WallClock start);  // the wall clock runs on with virtual time

  void Present(const Screen& screen) override;
  bool ReadKey(int timeoutMs, int16_t& key) override;
  // The user answers what the screen shows: while the program pauses, only keys typed ahead
  // arrive; the others wait until the program asks.
  bool ReadKeyWhileBusy(int timeoutMs, int16_t& key) override;
  bool InputEnded() override;
  bool ShowsRow(int row) override { return presents == 0 || ViewShowsRow(view, row); }
  bool MouseReports() override { return mouse; }
  MouseReport TakenMouseReport() override { return taken_; }
  PastedText TakenPaste() override { return std::move(pasted_); }
  bool TooSmall() override { return presents > 0 && view.tooSmall; }
  void DiscardTypedAhead() override;
  int64_t MonotonicMs() override { return nowMs; }
  WallClock Now() override;
  void Bell() override { ++bells; }
  int PrinterStatus(int port) override;
  PrinterResult PrinterWrite(std::string_view bytes) override;

  // The terminal the screen is shown on, and the text of each of its rows at the last frame.
  int terminalCols = kScreenCols, terminalRows = kScreenRows;
  BandState band;
  TerminalView view;
  std::vector<std::string> shown;

  bool mouse = true;  // the mouse setting
  int64_t nowMs = 0;
  int bells = 0;
  int presents = 0;
  int presentMs = 0;                    // virtual time each frame takes to reach the terminal
  std::vector<int64_t> wakeTimes;       // when a wait ended because its time ran out
  int printerStatus[4] = {0, 0, 0, 0};  // what ports 1-4 answer
  bool printerFails = false;
  int printerStallsAfter = -1;  // pages the printer takes before it stops taking any; -1: never
  std::string printed;

 private:
  struct Step {
    int key;      // valid when pauseMs == 0
    int pauseMs;  // > 0: virtual time to pass
    bool typedAhead = false;
    int resizeCols = 0, resizeRows = 0;  // a resize, when set
    int mouseRow = 0, mouseCol = 0;      // a click, when key is key::kMouse
    MouseButton button = MouseButton::Left;
    PastedText paste = {};  // when key is key::kPaste
  };
  void TakeResizes();
  std::deque<Step> script_;
  WallClock start_;
  MouseReport taken_;
  PastedText pasted_;
};

// Reading the screen back.
std::string RowText(int page, int row);  // the whole row, cols characters
std::string TextAt(int page, int row, int col, int length);
int AttrAt(int page, int row, int col);

}  // namespace penwick
