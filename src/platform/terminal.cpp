/*
 * Shows the screen memory in a curses terminal and turns the terminal's input bytes into key
 * codes. Start takes the terminal over and installs the signal handlers; Stop, which the
 * destructor calls too, gives both back. The handlers for ending and resizing set a flag and write
 * a byte to a pipe, which wakes the poll in ReadKey, where ordinary code then acts on the flag.
 * Present compares each cell with a copy of the last frame and draws those that differ.
 */
#include "platform/terminal.h"

// The curses header defines macros with common names: keep it to this file.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/keydecode.h"
#include "platform/printer.h"
#include "platform/programend.h"

namespace {

// How long an unfinished sequence may wait for its next byte. The Escape key sends the same byte
// that begins longer sequences, so only this silence tells them apart.
constexpr int kEscapeWaitMs = 25;

// Written by the signal handlers and read by the main loop, hence volatile sig_atomic_t.
volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t resized = 0;
// A signal that lands just before poll would set its flag unnoticed until the timeout; the byte
// left in this pipe makes poll return at once.
int wakePipe[2] = {-1, -1};
struct termios savedTermios;
bool haveSavedTermios = false;
volatile sig_atomic_t terminalTaken = 0;

// What a crashing process can still do safely: put the terminal modes back and leave the
// alternate screen, then die of the same signal.
void RestoreTerminalRaw() {
  // Nothing is to be undone before Start has curses running or after Stop has put the terminal
  // back.
  if (!terminalTaken) return;
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  static const char kReset[] = "\033[0m\033[?25h\033[0 q\033[?1049l\r\n";
  ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  (void)ignored;
}

void OnCrash(int sig) {
  RestoreTerminalRaw();
  // With the default action back in place, the second raise ends the process with the status of
  // the original signal.
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnEndSignal(int sig) {
  pendingSignal = sig;
  // The handler may interrupt code that is about to read errno, and write can change it.
  int saved = errno;
  ssize_t ignored = write(wakePipe[1], "x", 1);
  (void)ignored;
  errno = saved;
}

void OnResize(int) {
  resized = 1;
  int saved = errno;
  ssize_t ignored = write(wakePipe[1], "w", 1);
  (void)ignored;
  errno = saved;
}

int64_t MonoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// PC colour numbers to curses colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Box-drawing bytes 0xB3-0xDA by the directions they join: up 1, down 2, left 4, right 8.
constexpr uint8_t kBoxJoins[0xDA - 0xB3 + 1] = {
    3, 7, 7, 7, 6, 6, 7, 3, 6, 5, 5, 5, 6,              // B3-BF
    9, 13, 14, 11, 12, 15, 11, 11, 9, 10, 13, 14, 11, 12, 15, 13,  // C0-CF
    13, 14, 14, 9, 9, 10, 10, 15, 15, 5, 10,           // D0-DA
};

// The curses line-drawing character for a code page 437 byte, or 0 when there is none and the
// caller must use plain ASCII. Boxes are chosen by the directions they join, so double and mixed
// lines come out as single ones: down 2 plus right 8 is 10, an upper left corner.
chtype AcsFor(uint8_t b) {
  if (b >= 0xB3 && b <= 0xDA) {
    switch (kBoxJoins[b - 0xB3]) {
      case 3: return ACS_VLINE;
      case 12: return ACS_HLINE;
      case 10: return ACS_ULCORNER;
      case 6: return ACS_URCORNER;
      case 9: return ACS_LLCORNER;
      case 5: return ACS_LRCORNER;
      case 7: return ACS_RTEE;
      case 11: return ACS_LTEE;
      case 13: return ACS_BTEE;
      case 14: return ACS_TTEE;
      case 15: return ACS_PLUS;
    }
  }
  switch (b) {
    case 0xB0: return ACS_BOARD;
    case 0xB1:
    case 0xB2: return ACS_CKBOARD;
    case 0xDB: return ACS_BLOCK;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0x18: return ACS_UARROW;
    case 0x19: return ACS_DARROW;
    case 0x1A: return ACS_RARROW;
    case 0x1B: return ACS_LARROW;
    case 0x04: return ACS_DIAMOND;
    case 0xFA:
    case 0xF9: return ACS_BULLET;
    default: return 0;
  }
}

}  // namespace

struct TerminalBackend::State {
  bool started = false;
  bool utf8 = false;
  bool brightColours = false;  // 16 foregrounds as colours, else bold for 8 to 15
  bool tooSmall = false;
  bool cursorShapes = false;
  int lastShape = -1;
  int lastCursorVisibility = -1;
  // What the terminal shows now. The copy in drawn counts only while drawnValid is set and the
  // size is unchanged; otherwise Present draws every cell.
  int drawnCols = 0, drawnRows = 0;
  bool drawnValid = false;
  Cell drawn[kScreenRows][kScreenCols];
  // Bytes read but not yet decoded, and the time from which the wait for the rest of a sequence is
  // counted. Both outlast a call of ReadKey, so a sequence may arrive across several calls.
  std::string pending;
  int64_t pendingSince = 0;
  struct sigaction oldActions[NSIG];
};

TerminalBackend::TerminalBackend() : state_(std::make_unique<State>()) {}
TerminalBackend::~TerminalBackend() { Stop(); }

namespace {

// Asks the kernel first, and falls back to the size curses knows when the call fails or reports
// zero.
void TerminalSize(int& cols, int& rows) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  } else {
    cols = COLS;
    rows = LINES;
  }
}

}  // namespace

bool TerminalBackend::Start(std::string& error) {
  State& s = *state_;
  if (s.started) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "Penwick needs a terminal";
    return false;
  }
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    return false;
  }
  // The modes must be read before initscr and raw change them, since Stop and the crash handler
  // restore this copy.
  haveSavedTermios = tcgetattr(STDIN_FILENO, &savedTermios) == 0;

  const char* term = getenv("TERM");
  if (!term || !*term) setenv("TERM", "xterm", 1);
  if (!initscr()) {
    error = "cannot start the terminal";
    return false;
  }
  terminalTaken = 1;
  s.started = true;
  // In raw mode Ctrl+C arrives as byte 3 instead of raising SIGINT, so the program sees it as a
  // key.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // Answers for the locale in force at this moment, so setlocale must have run before Start for
  // UTF-8 to be seen.
  s.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  if (has_colors()) {
    start_color();
    // Every cell is drawn with a pair of its own; pair 0 as the terminal's own colours spares
    // the colour reset that would otherwise follow every refresh.
    use_default_colors();
    // Sixteen foregrounds on eight backgrounds take 128 pairs, and pair 0 is kept free: 129.
    s.brightColours = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < (s.brightColours ? 16 : 8); ++fg) {
        // DrawCell works out the same number, so the two formulas must stay alike. Foreground 14
        // on background 1 is pair 1 + 14 + 16 = 31 with bright colours.
        short pair = static_cast<short>(1 + fg + (s.brightColours ? 16 : 8) * bg);
        short f = static_cast<short>(kCursesColour[fg & 7] + (fg & 8 ? 8 : 0));
        init_pair(pair, f, kCursesColour[bg]);
      }
    }
  }
  // tigetstr returns null for a capability the terminal lacks and -1 for a name that is not a
  // string capability.
  const char* ss = tigetstr(const_cast<char*>("Ss"));
  s.cursorShapes = ss != nullptr && ss != reinterpret_cast<char*>(-1);

  // Set after initscr, which installs handlers of its own for some of these signals. The actions
  // replaced are kept for Stop.
  struct sigaction sa{};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndSignal;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &sa, &s.oldActions[sig]);
  sa.sa_handler = OnResize;
  sigaction(SIGWINCH, &sa, &s.oldActions[SIGWINCH]);
  sa.sa_handler = OnCrash;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, &s.oldActions[sig]);

  int cols, rows;
  TerminalSize(cols, rows);
  if (cols < kScreenCols || rows < kScreenRows) {
    // Ask the terminal to grow; many emulators do, the others ignore it.
    static const char kAsk[] = "\033[8;50;80t";
    ssize_t ignored = write(STDOUT_FILENO, kAsk, sizeof kAsk - 1);
    (void)ignored;
    usleep(150 * 1000);
    // Makes the first Present measure the terminal again, after it has had 150 ms to grow, and
    // decide whether it is still too small.
    resized = 1;
  }
  return true;
}

// The order matters: the cursor shape is reset while curses still runs, the saved modes go back
// after endwin, and the old signal actions return before the pipe closes, because the handlers
// write to it. A second call does nothing.
void TerminalBackend::Stop() {
  State& s = *state_;
  if (!s.started) return;
  s.started = false;
  if (s.cursorShapes) {
    putp(tparm(tigetstr(const_cast<char*>("Ss")), 0));
  }
  curs_set(1);
  endwin();
  std::fflush(stdout);
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  terminalTaken = 0;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaction(sig, &s.oldActions[sig], nullptr);
  close(wakePipe[0]);
  close(wakePipe[1]);
  wakePipe[0] = wakePipe[1] = -1;
}

// Draws one cell at terminal position (y, x); with wide it fills a block of two columns by two
// rows. Attribute 0x1E splits into foreground 14 and background 1, and the top bit is ignored.
static void DrawCell(TerminalBackend::State& s, int y, int x, Cell cell, bool wide) {
  int fg = cell.attr & 15;
  int bg = (cell.attr >> 4) & 7;
  uint8_t ch = cell.ch;
  // A cell written in its own background colour (a password typed black on black) never
  // reaches the terminal, its scrollback or a copy and paste: it goes out as a blank.
  if (fg == bg) ch = ' ';
  short pair = 0;
  attr_t a = A_NORMAL;
  if (has_colors()) {
    if (s.brightColours) {
      pair = static_cast<short>(1 + fg + 16 * bg);
    } else {
      pair = static_cast<short>(1 + (fg & 7) + 8 * bg);
      // With eight colours, bold stands for the bright half: foreground 12 is drawn as 4 in bold.
      if (fg & 8) a |= A_BOLD;
    }
  } else if (bg != 0) {
    // Without colours, a background other than black can only be shown as reverse video.
    a |= A_REVERSE;
  }
  if (s.utf8) {
    wchar_t wc[2] = {0, 0};
    // Printable ASCII has full-width forms two columns wide: 'A', 0x41, becomes 0xFF21. Other
    // characters stay one column wide and need the blank written beside them below.
    if (wide && ch > 0x20 && ch < 0x7F)
      wc[0] = static_cast<wchar_t>(0xFF01 + (ch - 0x21));
    else
      wc[0] = static_cast<wchar_t>(Cp437ToUnicode(ch));
    cchar_t cc;
    setcchar(&cc, wc, a, pair, nullptr);
    mvadd_wch(y, x, &cc);
    if (wide && !(ch > 0x20 && ch < 0x7F)) {
      wchar_t blank[2] = {L' ', 0};
      setcchar(&cc, blank, a, pair, nullptr);
      mvadd_wch(y, x + 1, &cc);
    }
  } else {
    chtype acs = AcsFor(ch);
    chtype c = acs ? acs : static_cast<chtype>(static_cast<unsigned char>(Cp437ToAscii(ch)));
    mvaddch(y, x, c | a | COLOR_PAIR(pair));
    if (wide) mvaddch(y, x + 1, ' ' | a | COLOR_PAIR(pair));
  }
  if (wide) {
    // The lower half of a large character.
    mvaddch(y + 1, x, ' ' | a | COLOR_PAIR(pair));
    mvaddch(y + 1, x + 1, ' ' | a | COLOR_PAIR(pair));
  }
}

void TerminalBackend::Present(const Screen& screen) {
  State& s = *state_;
  if (!s.started) return;
  if (resized) {
    // Cleared before measuring, so that a resize arriving during the redraw sets it again and is
    // not lost.
    resized = 0;
    int cols, rows;
    TerminalSize(cols, rows);
    resize_term(rows, cols);
    // After a resize the terminal's contents are unknown, so curses must repaint everything rather
    // than trust its own record.
    clearok(curscr, TRUE);
    s.drawnValid = false;
    s.tooSmall = cols < kScreenCols || rows < kScreenRows;
    erase();
    if (s.tooSmall) {
      std::string line = "Penwick needs a terminal of at least 80 x 50; this one is " + std::to_string(cols) +
                         " x " + std::to_string(rows);
      attrset(A_NORMAL);
      mvaddnstr(0, 0, line.c_str(), cols);
      curs_set(0);
      s.lastCursorVisibility = 0;
      refresh();
      return;
    }
  }
  // The notice stays up until the next resize; frames in between draw nothing.
  if (s.tooSmall) return;

  // The 40 x 25 mode is doubled to fill 80 x 50: row 24, column 39 of the array lands at y 48, x
  // 78.
  bool large = screen.cols <= 40;
  if (!s.drawnValid || s.drawnCols != screen.cols || s.drawnRows != screen.rows) {
    erase();
    s.drawnValid = false;
    s.drawnCols = screen.cols;
    s.drawnRows = screen.rows;
  }
  const auto& page = screen.cells[screen.visualPage];
  for (int r = 0; r < screen.rows; ++r) {
    for (int c = 0; c < screen.cols; ++c) {
      Cell cell = page[r][c];
      if (s.drawnValid && s.drawn[r][c] == cell) continue;
      s.drawn[r][c] = cell;
      if (large)
        DrawCell(s, r * 2, c * 2, cell, true);
      else
        DrawCell(s, r, c, cell, false);
    }
  }
  s.drawnValid = true;

  const CursorPos& cur = screen.cursor[screen.visualPage];
  bool visible = screen.cursorVisible && screen.cursorStart <= 7 && screen.cursorStart <= screen.cursorEnd;
  // A cursor past the edge is shown on the last cell: column 81 of 80 gives x 79.
  int y = std::min(cur.row, screen.rows) - 1, x = std::min(cur.col, screen.cols) - 1;
  if (large) y *= 2, x *= 2;
  move(y, x);
  if ((visible ? 1 : 0) != s.lastCursorVisibility) {
    curs_set(visible ? 1 : 0);
    s.lastCursorVisibility = visible ? 1 : 0;
  }
  refresh();
  if (visible && s.cursorShapes) {
    int height = screen.cursorEnd - screen.cursorStart + 1;
    int shape = height <= 2 ? 4 : 2;  // steady underline for a thin cursor, steady block otherwise
    if (shape != s.lastShape) {
      putp(tparm(tigetstr(const_cast<char*>("Ss")), shape));
      std::fflush(stdout);
      s.lastShape = shape;
    }
  }
}

// Each round handles signals and resizes first, then decodes bytes already held, and polls only
// when those give no key. So several keys read at once are handed out one per call.
bool TerminalBackend::ReadKey(int timeoutMs, int16_t& key) {
  State& s = *state_;
  int64_t deadline = MonoMs() + std::max(timeoutMs, 0);
  for (;;) {
    if (pendingSignal) {
      int sig = pendingSignal;
      pendingSignal = 0;
      // The usual shell status for death by a signal: SIGTERM, 15, gives 143. It is thrown here
      // because a handler cannot throw.
      EndProgram(128 + sig, "");
    }
    if (resized) Present(TheScreen());
    int64_t now = MonoMs();
    int waitMs = static_cast<int>(std::max<int64_t>(0, deadline - now));
    if (!s.pending.empty()) {
      bool moreMayCome = now - s.pendingSince < kEscapeWaitMs;
      Decoded d = DecodeKey(s.pending, s.utf8, moreMayCome);
      if (d.status != DecodeStatus::NeedMore) {
        s.pending.erase(0, d.used);
        // The bytes left over begin a wait of their own.
        s.pendingSince = now;
        if (d.status == DecodeStatus::Key) {
          // Keys typed while the screen cannot be seen are dropped, except Ctrl+C.
          if (!s.tooSmall) {
            key = d.key;
            return true;
          }
          if (d.key == 3) EndProgram(kExitBreak, "");
        }
        continue;
      }
      // Wakes just past the moment the sequence counts as finished: begun at 100 and now 110, it
      // waits at most 100 + 25 - 110 + 1 = 16 ms.
      waitMs = std::min<int>(waitMs, static_cast<int>(s.pendingSince + kEscapeWaitMs - now) + 1);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    int n = poll(fds, 2, waitMs);
    // EINTR is no failure: the next round finds the flag the handler has set.
    if (n < 0 && errno != EINTR) PENWICK_FATAL(errno, "PLATFORM");
    if (n > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      // The pipe does not block, so the loop ends once it is empty.
      while (read(wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[256];
      ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      // End of input or a read error means the terminal is gone, and the program ends as if by
      // SIGHUP.
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) EndProgram(128 + SIGHUP, "");
      if (got > 0) {
        if (s.pending.empty()) s.pendingSince = MonoMs();
        s.pending.append(buf, static_cast<size_t>(got));
        // Holds at most 4096 bytes by dropping the oldest.
        if (s.pending.size() > 4096) s.pending.erase(0, s.pending.size() - 4096);
        continue;
      }
    }
    if (MonoMs() >= deadline && s.pending.empty()) return false;
    // A sequence younger than 25 ms stays in pending for the next call; an older one goes round
    // again and is decoded as complete.
    if (MonoMs() >= deadline && !s.pending.empty()) {
      // Resolve a sequence that has waited long enough before giving up.
      if (MonoMs() - s.pendingSince < kEscapeWaitMs) return false;
    }
  }
}

int64_t TerminalBackend::MonotonicMs() { return MonoMs(); }

WallClock TerminalBackend::Now() {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  // tm counts years from 1900 and months from 0, while WallClock holds the full year and months 1
  // to 12; weekdays start at Sunday = 0 in both.
  return WallClock{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

void TerminalBackend::Bell() {
  // beep needs curses running, so there is no sound before Start or after Stop.
  if (state_->started) beep();
}

int TerminalBackend::PrinterStatus(int port) { return LinuxPrinterStatus(port); }
bool TerminalBackend::PrinterWrite(std::string_view bytes) { return LinuxPrinterWrite(bytes); }
