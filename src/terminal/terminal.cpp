#include "terminal/terminal.h"

// Terminal capabilities come from the terminfo database of ncursesw; its header defines macros
// with common names: keep it to this file.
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

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/cp437.h"
#include "host/crashkeep.h"
#include "host/files.h"
#include "host/programend.h"
#include "host/settings.h"
#include "terminal/colours.h"
#include "terminal/keydecode.h"
#include "terminal/keystream.h"
#include "terminal/printer.h"
#include "terminal/termout.h"

namespace penwick {

namespace {

volatile sig_atomic_t pendingSignal = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stopRequested = 0;  // SIGTSTP from outside: give the terminal back, then stop
volatile sig_atomic_t continued = 0;      // SIGCONT: take the terminal again and redraw
int wakePipe[2] = {-1, -1};
struct termios savedTermios, rawTermios;
bool haveSavedTermios = false;
volatile sig_atomic_t terminalTaken = 0;

// What a crashing process can still do safely: put the terminal modes back and leave the
// alternate screen, keep the unsaved entry as made ready for it, then die of the same signal.
void RestoreTerminalRaw() {
  if (!terminalTaken) return;
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  static const char kReset[] =
      "\033[r\033[0m\033[?25h\033[0 q\033[?2004l\033[?1006l\033[?1000l\033[?1049l\r\n";
  ssize_t ignored = write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  (void)ignored;
}

void OnCrash(int sig) {
  RestoreTerminalRaw();
  KeepEntryOnCrash(STDERR_FILENO);
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnEndSignal(int sig) {
  pendingSignal = sig;
  int saved = errno;
  ssize_t ignored = write(wakePipe[1], "x", 1);
  (void)ignored;
  errno = saved;
}

void Wake(char why) {
  int saved = errno;
  ssize_t ignored = write(wakePipe[1], &why, 1);
  (void)ignored;
  errno = saved;
}

void OnResize(int) {
  resized = 1;
  Wake('w');
}

void OnStop(int) {
  stopRequested = 1;
  Wake('s');
}

void OnContinue(int) {
  continued = 1;
  Wake('c');
}

// Every signal whose default ends the process (or that a shell sends to end a job) ends the
// program as SIGTERM does: the loop restores the terminal and keeps the unsaved entry.
std::vector<int> EndSignals() {
  std::vector<int> signals = {SIGTERM,   SIGHUP,  SIGINT, SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                              SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,  SIGSTKFLT, SIGXCPU};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

// Writes for the hand-over of the terminal, which must neither throw nor hang: the terminal
// may be gone (EIO) or stopped by flow control, so the write is non-blocking and bounded.
void SendWhileLeaving(std::string_view bytes) {
  int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  WriteAllWithin(STDOUT_FILENO, bytes, 1000);
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags);
}

int64_t MonoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

// Normal tracking (presses and releases, no motion) with the coordinates in decimal.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h", kMouseOff[] = "\x1b[?1006l\x1b[?1000l";
// Bracketed paste: pasted text comes between ESC [ 200 ~ and ESC [ 201 ~, so that it is not
// taken for typed keys.
constexpr char kPasteOn[] = "\x1b[?2004h", kPasteOff[] = "\x1b[?2004l";

struct TerminalBackend::State {
  bool started = false;
  bool tooSmall = false;
  bool mouse = false;            // the setting
  bool mouseOn = false;          // reports asked for now
  MouseReport taken;             // of the last key::kMouse
  bool paste = false;            // the setting: bracketed paste asked for while the terminal is ours
  PastedText pasted;             // of the last key::kPaste
  int screenCols = kScreenCols;  // of the last frame
  TermOut out;
  BandState band;
  TerminalView view;  // of the last frame
  KeyTable keys;      // from the terminal's description
  KeyStream input;
  struct sigaction oldActions[NSIG];
  std::vector<int> handled;  // the signals whose old actions Stop puts back
};

namespace {

// The key strings of the terminal description set up last.
void AddTerminfoKeys(KeyTable& table) {
  for (const TerminfoKey& k : TerminfoKeys()) {
    const char* seq = tigetstr(const_cast<char*>(k.capability));
    if (seq != nullptr && seq != reinterpret_cast<char*>(-1)) table.Add(seq, k.key);
  }
}

}  // namespace

bool LoadTerminfoKeys(const char* term, KeyTable& table) {
  TERMINAL* saved = cur_term;
  int err = 0;
  if (setupterm(term, -1, &err) != OK) {
    set_curterm(saved);
    return false;
  }
  AddTerminfoKeys(table);
  AddTerminalQuirks(term, table);
  TERMINAL* loaded = set_curterm(saved);
  if (loaded != saved) del_curterm(loaded);
  return true;
}

TerminalBackend::TerminalBackend() : state_(std::make_unique<State>()) {}
TerminalBackend::~TerminalBackend() { Stop(); }

namespace {

void TerminalSize(int& cols, int& rows) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    cols = ws.ws_col;
    rows = ws.ws_row;
  } else {
    cols = kScreenCols;
    rows = kScreenRows;
  }
}

// Sends all bytes; a terminal that is gone ends the program as a hang-up does.
void SendToTerminal(std::string_view bytes) {
  if (WriteAll(STDOUT_FILENO, bytes) != 0) EndProgram(128 + SIGHUP, "");
}

void Handle(TerminalBackend::State& s, int sig, void (*handler)(int), int flags = 0) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigaction(sig, &sa, &s.oldActions[sig]);
  s.handled.push_back(sig);
}

// Raw modes and the alternate screen, the cursor hidden until the next frame shows it.
void TakeTerminal(TerminalBackend::State& s) {
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &rawTermios);
  terminalTaken = 1;
  std::string bytes = "\x1b[?1049h\x1b[?25l";
  if (s.paste) bytes += kPasteOn;
  if (s.mouse) bytes += kMouseOn;
  s.mouseOn = s.mouse;
  SendWhileLeaving(bytes);
  s.out.cursorVisible = 0;
}

// The shell's screen and the terminal's modes back as they were.
void ReleaseTerminal(TerminalBackend::State& s) {
  std::string bytes;
  RenderReset(s.out, bytes);
  if (s.mouseOn) bytes += kMouseOff;
  s.mouseOn = false;
  if (s.paste) bytes += kPasteOff;
  bytes += "\x1b[?1049l";
  SendWhileLeaving(bytes);
  if (haveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &savedTermios);
  terminalTaken = 0;
}

// A stop from outside (SIGTSTP): the terminal goes back to the shell before the process
// stops, and is taken again, the whole screen redrawn, when it goes on.
void StopForShell(TerminalBackend::State& s) {
  ReleaseTerminal(s);
  struct sigaction stop {
  }, ours{};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);  // returns once SIGCONT has come
  sigaction(SIGTSTP, &ours, nullptr);
  continued = 1;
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
  haveSavedTermios = tcgetattr(STDIN_FILENO, &savedTermios) == 0;

  const Settings& settings = CurrentSettings();
  // The terminal library reads TERM itself.
  if (ValueOr(settings.term).empty()) setenv("TERM", "xterm", 1);
  int err = 0;
  TermStyle style;
  s.keys = KeyTable{};
  AddTerminalQuirks(ValueOr(settings.term), s.keys);
  // tmux sends a line feed for the keypad's Enter outside keypad-transmit mode, as alacritty does.
  if (settings.tmux) s.keys.TakeLineFeedAsEnter();
  ColourFacts colours{ValueOr(settings.term), ValueOr(settings.colourTerm), ValueOr(settings.colours)};
  if (setupterm(nullptr, STDOUT_FILENO, &err) == OK) {
    colours.colours = tigetnum(const_cast<char*>("colors"));
    // RGB may be a flag, a number or a string; Tc is tmux's flag for the same.
    colours.directCapability = tigetflag(const_cast<char*>("RGB")) > 0 ||
                               tigetflag(const_cast<char*>("Tc")) > 0 ||
                               tigetnum(const_cast<char*>("RGB")) > 0;
    const char* ss = tigetstr(const_cast<char*>("Ss"));
    style.cursorShapes = ss != nullptr && ss != reinterpret_cast<char*>(-1);
    auto has = [](const char* name) {
      const char* cap = tigetstr(const_cast<char*>(name));
      return cap != nullptr && cap != reinterpret_cast<char*>(-1);
    };
    auto is = [](const char* name, const char* value) {
      const char* cap = tigetstr(const_cast<char*>(name));
      return cap != nullptr && cap != reinterpret_cast<char*>(-1) && std::strcmp(cap, value) == 0;
    };
    // The band scrolls where the description has a scroll region (sent in its ANSI form, as
    // every terminal with one takes it) and index and reverse index in it.
    style.scrollRegion = has("csr") && has("ind") && has("ri");
    style.scrollCounts = style.scrollRegion && has("indn") && has("rin");
    style.saveCursor = is("sc", "\0337") && is("rc", "\0338");
    style.absoluteMoves = is("hpa", "\033[%i%p1%dG") && is("vpa", "\033[%i%p1%dd");
    style.backspace = is("cub1", "\b");
    style.autoWrap = tigetflag(const_cast<char*>("am")) > 0 && tigetflag(const_cast<char*>("xenl")) > 0;
    style.reverseIndex = is("ri", "\033M");
    const int tabWidth = tigetnum(const_cast<char*>("it"));
    style.tabs = is("ht", "\t") && is("tbc", "\033[3g") && is("hts", "\033H") && tabWidth > 0;
    style.tabWidth = tabWidth > 0 ? tabWidth : 8;
    // Only the line-drawing glyphs the description names go out in the alternate set.
    const char* acsc = tigetstr(const_cast<char*>("acsc"));
    style.altChars = acsc != nullptr && acsc != reinterpret_cast<char*>(-1) ? acsc : "";
    AddTerminfoKeys(s.keys);
  } else {
    // An unknown terminal: the common subset of ANSI terminals.
    style.cursorShapes = false;
  }
  style.scrollRegion = style.scrollRegion && style.reverseIndex;
  style.colourMode = ChooseColourMode(colours);
  style.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  s.out = TermOut{};
  s.out.style = style;
  s.input.Configure(style.utf8, &s.keys);

  struct termios& raw = rawTermios;
  raw = savedTermios;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (haveSavedTermios && tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
    error = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return false;
  }
  s.started = true;
  // The alternate screen, so that the shell's screen comes back at the end.
  TakeTerminal(s);

  s.handled.clear();
  for (int sig : EndSignals()) Handle(s, sig, OnEndSignal);
  Handle(s, SIGWINCH, OnResize);
  Handle(s, SIGTSTP, OnStop);
  Handle(s, SIGCONT, OnContinue);
  // A write past the file size limit fails with EFBIG ("Disk full"), one to a reader that went
  // away with EPIPE, instead of ending the process.
  Handle(s, SIGXFSZ, SIG_IGN);
  Handle(s, SIGPIPE, SIG_IGN);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP})
    Handle(s, sig, OnCrash, SA_RESETHAND);

  resized = 1;  // the first frame reads the size
  return true;
}

void TerminalBackend::Stop() {
  State& s = *state_;
  if (!s.started) return;
  s.started = false;
  ReleaseTerminal(s);
  for (int sig : s.handled) sigaction(sig, &s.oldActions[sig], nullptr);
  s.handled.clear();
  close(wakePipe[0]);
  close(wakePipe[1]);
  wakePipe[0] = wakePipe[1] = -1;
}

void TerminalBackend::Present(const Screen& screen) {
  State& s = *state_;
  if (!s.started) return;
  std::string bytes;
  if (resized) {
    resized = 0;
    int cols, rows;
    TerminalSize(cols, rows);
    s.out.style.cols = cols;
    s.out.style.rows = rows;
    RenderClear(s.out, bytes);
    s.tooSmall = false;  // a message for the old size is stale
  }
  TerminalView& view = s.view;
  s.screenCols = screen.cols;
  view = ChooseView(screen, s.out.style.cols, s.out.style.rows, s.band);
  // The too-small message is plain text: the mouse selects it as in any shell.
  if (const bool want = s.mouse && !view.tooSmall; want != s.mouseOn) {
    bytes += want ? kMouseOn : kMouseOff;
    s.mouseOn = want;
  }
  if (view.tooSmall) {
    if (!s.tooSmall) RenderMessage(s.out, TooSmallMessage(s.out.style.cols, s.out.style.rows), bytes);
  } else {
    RenderFrame(s.out, screen, view, bytes);
  }
  s.tooSmall = view.tooSmall;
  if (!bytes.empty()) SendToTerminal(bytes);
}

bool TerminalBackend::ReadKey(int timeoutMs, int16_t& key) {
  State& s = *state_;
  const bool forever = timeoutMs < 0;
  const int64_t deadline = forever ? INT64_MAX : MonoMs() + timeoutMs;
  for (;;) {
    if (pendingSignal) {
      int sig = pendingSignal;
      pendingSignal = 0;
      EndProgram(128 + sig, "");
    }
    if (stopRequested) {
      stopRequested = 0;
      StopForShell(s);
    }
    if (continued) {
      // Also after a stop the program could not see (SIGSTOP): the shell may have changed the
      // modes, and the screen is the shell's.
      continued = 0;
      TakeTerminal(s);
      resized = 1;
    }
    if (resized) return false;  // the wait loop serves the ticks and shows the new size
    int64_t now = MonoMs();
    InputEvent event;
    if (s.input.Next(now, event)) {
      if (event.kind == InputEvent::Kind::Tone) {  // a character the screen cannot hold
        SendToTerminal("\a");
        continue;
      }
      if (event.kind == InputEvent::Kind::Paste) {
        s.pasted = s.input.TakePaste();
        key = key::kPaste;
        return true;
      }
      // Presses (and the wheel) on a cell of the screen; releases and clicks beside it go.
      const MouseEvent& mouse = event.mouse;
      if (event.key == key::kMouse && (!mouse.press || !ScreenCellAt(s.view, s.screenCols, mouse.row,
                                                                     mouse.col, s.taken.row, s.taken.col)))
        continue;
      s.taken.button = mouse.button;
      // Also while the terminal is too small: the stand-in PC holds such keys back.
      key = event.key;
      return true;
    }
    int waitMs = forever ? -1 : static_cast<int>(std::clamp<int64_t>(deadline - now, 0, INT32_MAX));
    const int64_t wake = s.input.WakeAt();
    if (wake >= 0) {
      const int untilWake = static_cast<int>(std::clamp<int64_t>(wake - now, 0, INT32_MAX)) + 1;
      waitMs = waitMs < 0 ? untilWake : std::min(waitMs, untilWake);
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
    int n = poll(fds, 2, waitMs);
    if (n < 0 && errno != EINTR) PENWICK_FATAL(errno, "PLATFORM");
    if (n > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(wakePipe[0], drain, sizeof drain) > 0) {
      }
    }
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      char buf[256];
      ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) EndProgram(128 + SIGHUP, "");
      if (got > 0) {
        s.input.Feed(std::string_view(buf, static_cast<size_t>(got)), MonoMs());
        explicit_bzero(buf, sizeof buf);
        continue;
      }
    }
    // Past the deadline, a wait that has run out is still resolved before giving up.
    now = MonoMs();
    if (now >= deadline && (wake < 0 || now < wake)) return false;
  }
}

bool TerminalBackend::MouseReports() { return state_->mouse; }
MouseReport TerminalBackend::TakenMouseReport() { return state_->taken; }
void TerminalBackend::SetMouseReports(bool on) { state_->mouse = on; }
void TerminalBackend::SetBracketedPaste(bool on) { state_->paste = on; }
PastedText TerminalBackend::TakenPaste() { return std::exchange(state_->pasted, PastedText{}); }

bool TerminalBackend::WantsFrame() { return resized != 0; }
bool TerminalBackend::TooSmall() { return state_->started && state_->tooSmall; }
bool TerminalBackend::ShowsRow(int row) { return state_->started && ViewShowsRow(state_->view, row); }

int64_t TerminalBackend::MonotonicMs() { return MonoMs(); }

WallClock TerminalBackend::Now() {
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  return WallClock{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

void TerminalBackend::Bell() {
  if (state_->started) SendToTerminal("\a");
}

int TerminalBackend::PrinterStatus(int port) { return LinuxPrinterStatus(port); }
PrinterResult TerminalBackend::PrinterWrite(std::string_view bytes) { return LinuxPrinterWrite(bytes); }

}  // namespace penwick
