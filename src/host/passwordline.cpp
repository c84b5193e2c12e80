#include "host/passwordline.h"

#include <signal.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/files.h"

namespace penwick {
namespace {

// Far longer than any password typed; a longer line is not one.
constexpr size_t kMaxPasswordLine = 1024;

// The terminal whose echo is off, for the signal handler that puts it back.
volatile sig_atomic_t echoOffFd = -1;
struct termios echoSaved;

void RestoreEchoAndDie(int sig) {
  if (echoOffFd >= 0) tcsetattr(echoOffFd, TCSANOW, &echoSaved);
  static const char kNewLine[] = "\n";
  if (echoOffFd >= 0) {
    ssize_t ignored = write(echoOffFd, kNewLine, 1);
    (void)ignored;
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

bool WriteAllTo(int fd, const char* data, size_t size) {
  return WriteAll(fd, std::string_view(data, size)) == 0;
}

}  // namespace

int ReadPasswordLine(int fd, std::string& line) {
  line.clear();
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0 || c == '\n') break;
    // One byte more than the longest, for the CR of a CR LF.
    if (line.size() > kMaxPasswordLine) return E2BIG;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line.size() > kMaxPasswordLine ? E2BIG : 0;
}

void WipeText(std::string& text) {
  explicit_bzero(text.data(), text.size());
  text.clear();
}

bool ReadPasswordOnTerminal(int tty, const std::string& prompt, std::string& password, std::string& error,
                            int* status) {
  if (status != nullptr) *status = 1;
  struct termios modes;
  if (tcgetattr(tty, &modes) != 0) {
    error = "penwick: cannot ask for the password: not a terminal (use --password-fd N)";
    return false;
  }
  struct termios quiet = modes;
  quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
  quiet.c_lflag |= ICANON;

  // Until the modes are back, a signal that ends the program puts them back first.
  echoSaved = modes;
  struct sigaction restore {
  }, old[4];
  restore.sa_handler = RestoreEchoAndDie;
  sigemptyset(&restore.sa_mask);
  const int signals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  for (int i = 0; i < 4; ++i) sigaction(signals[i], &restore, &old[i]);
  echoOffFd = tty;

  bool ok = WriteAllTo(tty, prompt.data(), prompt.size()) && tcsetattr(tty, TCSAFLUSH, &quiet) == 0;
  int err = ok ? ReadPasswordLine(tty, password) : errno;
  tcsetattr(tty, TCSAFLUSH, &modes);
  echoOffFd = -1;
  for (int i = 0; i < 4; ++i) sigaction(signals[i], &old[i], nullptr);
  WriteAllTo(tty, "\n", 1);  // the user's Enter was not echoed
  if (err != 0) {
    WipeText(password);
    if (status != nullptr && err == E2BIG) *status = 2;
    error = err == E2BIG ? std::string("penwick: password too long")
                         : std::string("penwick: cannot read the password: ") + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace penwick
