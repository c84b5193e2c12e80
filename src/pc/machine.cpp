#include "pc/machine.h"

#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <type_traits>
#include <utility>

#include "host/programend.h"

namespace penwick {

namespace {

// Rows of cells are compared as bytes.
static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);

Machine& M() { return MachineScope::Get("machine"); }

Screen& S() { return M().screen; }
void Touch() { ++S().generation; }
void MarkRow(int page, int rowIndex) { S().changedRows[page] |= uint64_t{1} << rowIndex; }

// Writes one cell (indexes from 0); true when it changed.
bool Store(int page, int rowIndex, int colIndex, Cell cell) {
  Cell& at = S().cells[page][rowIndex][colIndex];
  if (at == cell) return false;
  at = cell;
  MarkRow(page, rowIndex);
  return true;
}

int ClampRow(int row) { return std::clamp(row, 1, S().rows); }
int ClampCol(int col) { return std::clamp(col, 1, S().cols); }

void ClearPage(int page, uint8_t attr) {
  Cell blank[kScreenCols];
  std::fill(std::begin(blank), std::end(blank), Cell{' ', attr});
  for (int r = 0; r < kScreenRows; ++r) {
    if (std::memcmp(S().cells[page][r], blank, sizeof blank) == 0) continue;
    std::memcpy(S().cells[page][r], blank, sizeof blank);
    MarkRow(page, r);
  }
}

int64_t TickDueMs(int64_t tickNumber) {
  return M().tickOrigin + static_cast<int64_t>(static_cast<double>(tickNumber) * 1000.0 / kTicksPerSecond);
}

void ServeTicks() {
  int64_t now = M().backend->MonotonicMs();
  while (TickDueMs(M().ticksServed + 1) <= now) {
    ++M().ticksServed;
    M().servingTick = true;
    // A handler may remove itself; iterate over a copy of the ids.
    std::vector<int> ids;
    for (auto& [id, handler] : M().tickHandlers) ids.push_back(id);
    for (int id : ids) {
      auto it = M().tickHandlers.find(id);
      if (it == M().tickHandlers.end()) continue;
      NextChange next = it->second.run();
      it = M().tickHandlers.find(id);
      if (it == M().tickHandlers.end()) continue;
      it->second.dueTick = next.ticks > 0 ? M().ticksServed + next.ticks : 0;
      it->second.page = next.page;
      it->second.row = next.row;
    }
    M().servingTick = false;
  }
}

// The moment of the next tick that changes what the user sees; -1 when none will.
int64_t NextVisibleChangeMs() {
  int64_t due = 0;
  for (auto& [id, handler] : M().tickHandlers) {
    if (handler.dueTick == 0 || (handler.page & 1) != S().visualPage || !M().backend->ShowsRow(handler.row))
      continue;
    if (due == 0 || handler.dueTick < due) due = handler.dueTick;
  }
  return due == 0 ? -1 : TickDueMs(due);
}

// A paste may hold a password: its text does not stay behind in freed memory.
void Wipe(PastedText& paste) {
  explicit_bzero(paste.text.data(), paste.text.size());
  paste.text.clear();
}

void WipeAll(std::deque<PastedText>& pastes) {
  for (PastedText& p : pastes) Wipe(p);
  pastes.clear();
}

// A key from the backend (with its text, for a paste): into the buffer, or held while the
// terminal cannot show the screen.
void TakeKey(int16_t key, PastedText paste = {}) {
  if (!M().backend->TooSmall()) {
    M().keys.push_back(key);
    if (key == key::kPaste) M().pastes.push_back(std::move(paste));
    return;
  }
  if (key == 3) EndProgram(kExitBreak, "");  // Ctrl+C quits as on a screen in view
  constexpr size_t kMostUnseen = 4096;
  if (M().unseenKeys.size() < kMostUnseen) {
    M().unseenKeys.push_back(key);
    if (key == key::kPaste) M().unseenPastes.push_back(std::move(paste));
  }
  Wipe(paste);
}

// Once the screen shows again, the keys typed meanwhile go to a reader that takes them, or away.
void ReleaseUnseenKeys() {
  if (M().unseenKeys.empty() || M().backend->TooSmall()) return;
  if (M().unseenKeysTaken > 0) {
    M().keys.insert(M().keys.end(), M().unseenKeys.begin(), M().unseenKeys.end());
    for (PastedText& p : M().unseenPastes) M().pastes.push_back(std::move(p));
    M().unseenPastes.clear();
  }
  M().unseenKeys.clear();
  WipeAll(M().unseenPastes);
}

// A paste next in the buffer goes only to a reader that types text.
void DropUntakenPastes() {
  if (M().unseenKeysTaken > 0) return;
  while (!M().keys.empty() && M().keys.front() == key::kPaste) {
    M().keys.pop_front();
    if (!M().pastes.empty()) {
      Wipe(M().pastes.front());
      M().pastes.pop_front();
    }
  }
}

// A key from the backend into the keyboard buffer.
void Received(int16_t key) {
  if (key == key::kPaste) {
    TakeKey(key, M().backend->TakenPaste());
    return;
  }
  if (key != key::kMouse) {
    TakeKey(key);
    return;
  }
  // Only a control that shows the pointer takes reports, and none while the screen is not shown.
  MouseReport report = M().backend->TakenMouseReport();
  if (M().mouseTakers <= 0 || M().backend->TooSmall()) return;
  M().keys.push_back(key);
  M().mouseReports.push_back(report);
}

// The one place where the program blocks. Returns when a key is waiting (if wantKey) or when
// the deadline has passed; never spins: each round blocks in the backend until a key, the
// deadline or the next tick that changes something in view, whichever comes first.
bool WaitUntil(int64_t deadline, bool wantKey) {
  for (;;) {
    ServeTicks();
    DropUntakenPastes();
    if (wantKey && !M().keys.empty()) return true;
    int64_t now = M().backend->MonotonicMs();
    if (deadline >= 0 && now >= deadline) return false;
    FlushScreen();
    // The frame just shown may be the first since the terminal grew large enough.
    ReleaseUnseenKeys();
    DropUntakenPastes();
    if (wantKey && !M().keys.empty()) return true;
    now = M().backend->MonotonicMs();  // drawing took time: the wait is what is left of it
    int64_t until = NextVisibleChangeMs();
    if (deadline >= 0 && (until < 0 || deadline < until)) until = deadline;
    int timeout = until < 0 ? -1 : static_cast<int>(std::clamp<int64_t>(until - now, 0, INT32_MAX));
    if (wantKey && deadline < 0 && M().backend->InputEnded())
      EndProgram(kExitScriptEnded, "key script ended");
    int16_t key;
    bool got = wantKey ? M().backend->ReadKey(timeout, key) : M().backend->ReadKeyWhileBusy(timeout, key);
    if (got) Received(key);
  }
}

}  // namespace

MachineScope::MachineScope(Machine& machine, Backend& backend) : CurrentScope(machine) {
  InstallBackend(&backend);
}

void InstallBackend(Backend* backend) {
  M() = Machine{};
  M().backend = backend;
  for (int p = 0; p < kPages; ++p) {
    ClearPage(p, 7);
    S().changedRows[p] = kAllRows;
  }
  S().cursorVisible = true;
  M().tickOrigin = backend->MonotonicMs();
}

Backend& CurrentBackend() { return *M().backend; }
Screen& TheScreen() { return S(); }

Cell GetCell(int page, int row, int col) { return S().cells[page & 1][ClampRow(row) - 1][ClampCol(col) - 1]; }

void PutCell(int page, int row, int col, Cell cell) {
  if (Store(page & 1, ClampRow(row) - 1, ClampCol(col) - 1, cell)) Touch();
}

Cell PeekCell(int row, int col) { return GetCell(S().activePage, row, col); }
void PokeCell(int row, int col, Cell cell) { PutCell(S().activePage, row, col, cell); }

std::span<const Cell> PeekCells(int row, int col, int count) {
  const int from = ClampCol(col) - 1;
  const int n = std::clamp(count, 0, S().cols - from);
  return {S().cells[S().activePage][ClampRow(row) - 1] + from, static_cast<size_t>(n)};
}

void PokeCells(int row, int col, std::span<const Cell> cells) {
  // Cells left of column 1 or right of the last column fall off the row.
  if (col < 1) {
    const size_t cut = std::min(cells.size(), static_cast<size_t>(1 - col));
    cells = cells.subspan(cut);
    col = 1;
  }
  if (col > S().cols || cells.empty()) return;
  cells = cells.first(std::min(cells.size(), static_cast<size_t>(S().cols - col + 1)));
  const int page = S().activePage, r = ClampRow(row) - 1;
  Cell* at = S().cells[page][r] + (col - 1);
  if (std::memcmp(at, cells.data(), cells.size_bytes()) == 0) return;
  std::memcpy(at, cells.data(), cells.size_bytes());
  MarkRow(page, r);
  Touch();
}
int ScreenCols() { return S().cols; }
int ScreenRows() { return S().rows; }

void SetTextMode(int cols, int rows) {
  S().cols = std::clamp(cols, 1, kScreenCols);
  S().rows = std::clamp(rows, 1, kScreenRows);
  for (int p = 0; p < kPages; ++p) {
    ClearPage(p, 7);
    S().cursor[p] = CursorPos{};
    S().changedRows[p] = kAllRows;  // the rows now mean other cells of the terminal
  }
  S().activePage = S().visualPage = 0;
  Touch();
}

void ClearScreen() {
  ClearPage(S().activePage, static_cast<uint8_t>((S().background & 7) << 4 | (S().foreground & 15)));
  S().cursor[S().activePage] = CursorPos{};
  Touch();
}

void SetActivePage(int page) { S().activePage = page & 1; }
void SetVisualPage(int page) {
  // The terminal shows the other page's cells: every row of this one must be compared.
  if (S().visualPage != (page & 1)) S().changedRows[page & 1] = kAllRows;
  S().visualPage = page & 1;
  Touch();
}
int ActivePage() { return S().activePage; }

void LocateCursor(int row, int col) {
  S().cursor[S().activePage] = CursorPos{ClampRow(row), ClampCol(col)};
  Touch();
}
int CursorRow() { return S().cursor[S().activePage].row; }
int CursorCol() { return S().cursor[S().activePage].col; }
void SetCursorVisible(bool visible) {
  S().cursorVisible = visible;
  Touch();
}
bool CursorVisible() { return S().cursorVisible; }
void SetCursorShape(int start, int end) {
  S().cursorStart = start;
  S().cursorEnd = end;
  Touch();
}
void GetCursorShape(int& start, int& end) {
  start = S().cursorStart;
  end = S().cursorEnd;
}

void SetFocusWindow(int top, int bottom) { S().focus.window = RowSpan{top, bottom}; }
void SetFocusHighlight(int row) { S().focus.highlight = RowSpan{row, row}; }
void HoldFocus(int top, int bottom, RowSpan core) {
  S().focus.held = RowSpan{top, bottom};
  S().focus.heldCore = core;
}
FocusHints Focus() { return S().focus; }

void SetColour(int foreground, int background) {
  S().foreground = foreground & 31;
  S().background = background & 15;
}
int CurrentForeground() { return S().foreground; }
int CurrentBackground() { return S().background; }
int CurrentAttribute() { return (S().foreground & 15) + 16 * (S().background & 7); }

static void ScrollUp() {
  auto& page = S().cells[S().activePage];
  std::memmove(&page[0], &page[1], sizeof(page[0]) * (S().rows - 1));
  for (int c = 0; c < kScreenCols; ++c)
    page[S().rows - 1][c] = Cell{' ', static_cast<uint8_t>(CurrentAttribute())};
  S().changedRows[S().activePage] |= (uint64_t{1} << S().rows) - 1;
  Touch();
}

void NewLine() {
  CursorPos& cur = S().cursor[S().activePage];
  cur.col = 1;
  if (cur.row >= S().rows)
    ScrollUp();
  else
    ++cur.row;
  Touch();
}

void PrintText(std::string_view text) {
  uint8_t attr = static_cast<uint8_t>(CurrentAttribute());
  for (unsigned char ch : text) {
    CursorPos& cur = S().cursor[S().activePage];
    if (cur.col > S().cols) NewLine();
    CursorPos& at = S().cursor[S().activePage];
    Store(S().activePage, at.row - 1, at.col - 1, Cell{ch, attr});
    ++at.col;
  }
  // The cursor may rest just past the last column until the next character comes.
  CursorPos& cur = S().cursor[S().activePage];
  if (cur.col > S().cols) NewLine();
  Touch();
}

KeysTypedUnseenTaken::KeysTypedUnseenTaken() { ++M().unseenKeysTaken; }
KeysTypedUnseenTaken::~KeysTypedUnseenTaken() { --M().unseenKeysTaken; }

int16_t WaitForKey() {
  WaitUntil(-1, true);
  int16_t key = M().keys.front();
  M().keys.pop_front();
  if (key == key::kMouse && !M().mouseReports.empty()) {
    M().mouse = M().mouseReports.front();
    M().mouseReports.pop_front();
  }
  if (key == key::kPaste && !M().pastes.empty()) {
    Wipe(M().paste);
    M().paste = std::move(M().pastes.front());
    M().pastes.pop_front();
  }
  return key;
}

PastedText TakePaste() { return std::exchange(M().paste, PastedText{}); }

bool PeekKeyReady() {
  ServeTicks();
  DropUntakenPastes();
  if (!M().keys.empty()) return true;
  FlushScreen();
  int16_t key;
  if (M().backend->ReadKey(0, key)) Received(key);
  ReleaseUnseenKeys();
  DropUntakenPastes();
  return !M().keys.empty();
}

void DropKeys() {
  M().backend->DiscardTypedAhead();
  M().keys.clear();
  M().mouseReports.clear();
  M().unseenKeys.clear();
  WipeAll(M().pastes);
  WipeAll(M().unseenPastes);
}

void TakeMouse(bool take) { M().mouseTakers += take ? 1 : -1; }
MouseReport LastMouseReport() { return M().mouse; }
bool MouseReportsOn() { return M().backend->MouseReports(); }
Machine::Titles& MenuTitles() { return M().menuTitles; }

bool WaitForKeyReady(int ms) { return WaitUntil(M().backend->MonotonicMs() + std::max(ms, 0), true); }

int64_t NowMs() { return M().backend->MonotonicMs(); }
int64_t TickMs() { return M().servingTick ? TickDueMs(M().ticksServed) : NowMs(); }
WallClock WallNow() { return M().backend->Now(); }

int AddTickHandler(std::function<NextChange()> handler, NextChange first) {
  int id = M().nextHandlerId++;
  M().tickHandlers[id] = Machine::TickHandler{
      std::move(handler), first.ticks > 0 ? M().ticksServed + first.ticks : 0, first.page, first.row};
  return id;
}

int AddTickHandler(std::function<void()> handler) {
  return AddTickHandler(
      [handler = std::move(handler)] {
        handler();
        return NextChange{};
      },
      NextChange{});
}
void RemoveTickHandler(int id) { M().tickHandlers.erase(id); }

void SleepMs(int ms) {
  if (ms <= 0) return;
  WaitUntil(M().backend->MonotonicMs() + ms, false);
}

void PauseMs(int ms) {
  if (ms <= 0) return;
  const int64_t now = M().backend->MonotonicMs();
  int64_t& deadline = M().pauseDeadline;
  // More than a pause late means something else ran in between (a key was waited for): start
  // a new chain of deadlines from now.
  deadline = deadline != 0 && now <= deadline + ms ? deadline + ms : now + ms;
  WaitUntil(deadline, false);
}

void FlushScreen() {
  if (M().presentedGeneration == S().generation && !M().backend->WantsFrame()) return;
  M().backend->Present(S());
  M().presentedGeneration = S().generation;
  S().changedRows[S().visualPage] = 0;
}

void Bell() { M().backend->Bell(); }
void Beep() { M().backend->Bell(); }
void Tone(int, int ticks) {
  M().backend->Bell();
  SleepMs(static_cast<int>(ticks * 1000 / kTicksPerSecond));
}

int PrinterPortStatus(int port) { return M().backend->PrinterStatus(port); }
PrinterResult PrinterSend(std::string_view bytes) { return M().backend->PrinterWrite(bytes); }

}  // namespace penwick
