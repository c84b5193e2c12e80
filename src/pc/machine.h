// The stand-in for the PC: screen memory with two pages, the keyboard buffer, the timer tick,
// the clock, the speaker and the printer port. The memory is the same for every backend; a
// Backend only shows it and supplies keys, time and the devices.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "host/current.h"
#include "pc/keys.h"

namespace penwick {

inline constexpr int kScreenCols = 80;
inline constexpr int kScreenRows = 50;
inline constexpr int kPages = 2;
inline constexpr double kTicksPerSecond = 18.2065;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

struct WallClock {
  int year = 1993, month = 12, day = 21;  // month 1-12, day 1-31
  int weekday = 2;                        // 0 = Sunday
  int hour = 0, minute = 0, second = 0;
};

struct CursorPos {
  int row = 1, col = 1;
};

// Screen rows top to bottom, from 1; top 0 when there is none.
struct RowSpan {
  int top = 0, bottom = 0;
  bool operator==(const RowSpan&) const = default;
};

// What a terminal shorter than the screen keeps in view besides the cursor (see band.h).
struct FocusHints {
  RowSpan window;     // the most recently opened window
  RowSpan highlight;  // the highlighted line of the open pick list
  RowSpan held;       // an area that is the focus whatever else is shown (help)
  RowSpan heldCore;   // the part of held kept in view when all of it does not fit; top 0: none
};

// Screen memory. Rows and columns count from 1 in every function below; the arrays from 0.
struct Screen {
  int cols = kScreenCols, rows = kScreenRows;  // 80 x 50, or 40 x 25 for the credits
  Cell cells[kPages][kScreenRows][kScreenCols];
  int activePage = 0;  // written to
  int visualPage = 0;  // shown
  CursorPos cursor[kPages];
  bool cursorVisible = true;
  int cursorStart = 6, cursorEnd = 7;  // scan lines of an 8-line cell; start above 7 hides it
  int foreground = 7, background = 0;
  uint64_t generation = 0;  // bumped by every change, so a flush can skip an unchanged screen
  // Per page, the rows (bit r - 1 for row r) whose cells changed since the page was last
  // presented; a write of what a cell already holds does not count. A frame compares only these
  // rows with what the terminal shows; a backend that leaves rows out of a frame compares them
  // itself when it shows them again.
  uint64_t changedRows[kPages] = {};
  FocusHints focus;
};

inline constexpr uint64_t kAllRows = (uint64_t{1} << kScreenRows) - 1;

// How a write to the printer ended: every byte taken, a device failure, or a printer that
// stopped taking bytes for too long.
enum class PrinterResult { Sent, Failed, NotResponding };

// A mouse press (or a turn of the wheel) on a screen cell, rows and columns from 1.
struct MouseReport {
  MouseButton button = MouseButton::Left;
  int row = 0, col = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the visual page and the cursor. Called before every wait when the screen changed,
  // or when the backend wants a frame.
  virtual void Present(const Screen& screen) = 0;
  // True when the screen must be shown again though it did not change (a resized terminal).
  virtual bool WantsFrame() { return false; }
  // Whether the user can see screen row row of the visual page now.
  virtual bool ShowsRow(int) { return true; }
  // Whether the terminal is too small to show the screen, and shows what it needs instead.
  virtual bool TooSmall() { return false; }
  // Waits at most timeoutMs (0: only looks; negative: no limit) for one key; true with the key
  // code when one came. May return false early when something else needs the program's
  // attention (a resize).
  virtual bool ReadKey(int timeoutMs, int16_t& key) = 0;
  // The same while the program is busy (a pause) and not asking for a key: a terminal takes
  // what the user types ahead, as ReadKey does.
  virtual bool ReadKeyWhileBusy(int timeoutMs, int16_t& key) { return ReadKey(timeoutMs, key); }
  // True when no key can ever come again (a test's key script is used up).
  virtual bool InputEnded() { return false; }
  // Throws away keys already typed but not yet read.
  virtual void DiscardTypedAhead() {
    int16_t key;
    while (ReadKey(0, key)) {
    }
  }
  // Whether the terminal was asked for mouse reports (the mouse setting).
  virtual bool MouseReports() { return false; }
  // The report that the key::kMouse just read stands for.
  virtual MouseReport TakenMouseReport() { return {}; }
  // The text that the key::kPaste just read brings.
  virtual PastedText TakenPaste() { return {}; }
  virtual int64_t MonotonicMs() = 0;
  virtual WallClock Now() = 0;
  virtual void Bell() = 0;
  // Status byte of printer port 1-4 with the bits of the PC printer service; 0 = no printer.
  virtual int PrinterStatus(int port) = 0;
  // Sends bytes to the first printer unchanged.
  virtual PrinterResult PrinterWrite(std::string_view bytes) = 0;
};

// What the stand-in PC holds for one run: screen memory, the keyboard buffer and the tick
// handlers, with the backend that shows and feeds it. The functions below work on the machine
// of the innermost MachineScope.
// When a handler next changes the screen, and where; ticks 0: it changes nothing by itself.
struct NextChange {
  int ticks = 0;
  int page = 0, row = 0;
};

struct Machine {
  Backend* backend = nullptr;
  Screen screen;
  std::deque<int16_t> keys;
  std::deque<MouseReport> mouseReports;  // one for each key::kMouse in keys, in order
  MouseReport mouse;                     // the one that went with the key::kMouse read last
  int mouseTakers = 0;                   // controls that take the mouse now; without, reports are dropped
  // Where the menu bar drawn last has its titles, for a list that hangs from one of them.
  struct Titles {
    int row = 0, count = 0;
    int first[16] = {}, last[16] = {};
  } menuTitles;
  std::deque<PastedText> pastes;  // one for each key::kPaste in keys, in order
  PastedText paste;               // that of the key::kPaste read last
  // Keys typed while the terminal was too small to show the screen, until it shows it again.
  std::deque<int16_t> unseenKeys;
  std::deque<PastedText> unseenPastes;  // for the key::kPaste among them
  int unseenKeysTaken = 0;              // KeysTypedUnseenTaken scopes open
  struct TickHandler {
    std::function<NextChange()> run;
    int64_t dueTick;  // 0: never
    int page, row;
  };
  std::map<int, TickHandler> tickHandlers;
  int nextHandlerId = 1;
  int64_t tickOrigin = 0;
  int64_t ticksServed = 0;
  uint64_t presentedGeneration = ~uint64_t{0};
  bool servingTick = false;
  int64_t pauseDeadline = 0;  // where the last PauseMs ended on the clock; 0: none yet
};

// Makes machine the current one, at power-on with backend installed; the machine current before
// comes back when the scope ends.
class MachineScope : public CurrentScope<Machine> {
 public:
  MachineScope(Machine& machine, Backend& backend);
};

// Installs a backend in the current machine and resets screen, keyboard buffer and tick
// handlers to power-on state.
void InstallBackend(Backend* backend);
Backend& CurrentBackend();
Screen& TheScreen();

// Screen memory on a given page, and on the active page.
Cell GetCell(int page, int row, int col);
void PutCell(int page, int row, int col, Cell cell);
Cell PeekCell(int row, int col);
void PokeCell(int row, int col, Cell cell);
// A run of up to count cells of one row of the active page from (row, col), cut at the row's
// end; and the same run written, which counts as a change only where a cell differs.
std::span<const Cell> PeekCells(int row, int col, int count);
void PokeCells(int row, int col, std::span<const Cell> cells);
int ScreenCols();
int ScreenRows();

// Text mode: 80 x 50 or 40 x 25. Clears both pages and puts the cursors home.
void SetTextMode(int cols, int rows);
// Clears the active page in the current background colour; cursor home.
void ClearScreen();
void SetActivePage(int page);
void SetVisualPage(int page);
int ActivePage();

// The cursor of the active page.
void LocateCursor(int row, int col);
int CursorRow();
int CursorCol();
void SetCursorVisible(bool visible);
bool CursorVisible();
void SetCursorShape(int start, int end);
void GetCursorShape(int& start, int& end);

// The focus of a short terminal's band; 0 for none.
void SetFocusWindow(int top, int bottom);
void SetFocusHighlight(int row);
void HoldFocus(int top, int bottom, RowSpan core = {});
FocusHints Focus();

// Colours for text written at the cursor.
void SetColour(int foreground, int background);
int CurrentForeground();
int CurrentBackground();
int CurrentAttribute();

// Writes text at the cursor in the current colours, every byte as its glyph: past the last
// column the text goes on in column 1 of the next row, and below the last row the screen
// scrolls up one row. The cursor ends after the text.
void PrintText(std::string_view text);
// Cursor to column 1 of the next row, scrolling at the last row.
void NewLine();

// Keys typed while the terminal is too small to show the screen wait until it shows it again
// (Ctrl+C still ends the program at once). Then a reader that types text takes them in order:
// the edit box and the questions open a scope of this while they read. Any other reader (a
// pick list, the bar) drops them, as it drops keys typed ahead: a key typed blind must not
// choose. Pastes (key::kPaste) reach only a reader within such a scope, too: anywhere else one
// is dropped whole when it comes to be read.
class KeysTypedUnseenTaken {
 public:
  KeysTypedUnseenTaken();
  ~KeysTypedUnseenTaken();
  KeysTypedUnseenTaken(const KeysTypedUnseenTaken&) = delete;
  KeysTypedUnseenTaken& operator=(const KeysTypedUnseenTaken&) = delete;
};

// Keyboard buffer. WaitForKey blocks (serving ticks and flushing the screen) and removes the
// key; PeekKeyReady only looks; DropKeys empties the buffer of keys typed ahead.
int16_t WaitForKey();
bool PeekKeyReady();
void DropKeys();
// Waits up to ms for a key without taking it; true when one is waiting.
bool WaitForKeyReady(int ms);
// The text of the key::kPaste read last, handed over once.
PastedText TakePaste();
// While at least one control takes the mouse, its reports arrive as key::kMouse; otherwise they
// are dropped as they come. LastMouseReport is the report of the key::kMouse read last.
void TakeMouse(bool take);
MouseReport LastMouseReport();
bool MouseReportsOn();
// The titles of the menu bar drawn last (row 0: none since power-on).
Machine::Titles& MenuTitles();

// Time. NowMs is monotonic. The tick handlers run on every tick, about 18.2 a second of program
// time; the ticks that passed while the program slept run when it wakes, before the screen is
// shown. Handlers must not wait themselves.
int64_t NowMs();
// While a tick handler runs: the moment its tick was due. Otherwise NowMs.
int64_t TickMs();
WallClock WallNow();
// A handler that draws answers when it draws next. A waiting program wakes for that tick only
// while the place can be seen, and sleeps through every other tick.
int AddTickHandler(std::function<NextChange()> handler, NextChange first);
// A handler that only looks never wakes the program.
int AddTickHandler(std::function<void()> handler);
void RemoveTickHandler(int id);
// Blocks for ms milliseconds, serving ticks; keys typed meanwhile stay in the buffer.
void SleepMs(int ms);
// The same for the steps of an animation: a pause that follows the last one within ms ends ms
// after that one's deadline, not ms after now, so the time spent drawing between the steps
// comes out of the pauses instead of adding to them.
void PauseMs(int ms);
// Sends the screen to the terminal now, if it changed.
void FlushScreen();

// Sounds: the console bell, the speaker beep and the short tone all ring the terminal bell.
void Bell();
void Beep();
void Tone(int hertz, int ticks);

int PrinterPortStatus(int port);
PrinterResult PrinterSend(std::string_view bytes);

}  // namespace penwick
