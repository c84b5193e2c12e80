/*
 * Gets a password from one of three places: a descriptor that is a terminal, any other descriptor,
 * read as one line, or /dev/tty when no descriptor was given. ReadDiaryPassword only builds the
 * prompt and hands over to ReadPasswordAnswer.
 */
#include "cli/passwordprompt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/files.h"

namespace penwick {
bool ParsePasswordFd(const char* text, PasswordSource& source) {
  // strtol would accept leading blanks and a sign, so the first character must be a digit; this
  // refuses an empty text too.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  long fd = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || fd > 1 << 20) return false;
  source.fd = static_cast<int>(fd);
  return true;
}

bool CheckPasswordSource(const PasswordSource& source, std::string& error) {
  // Only EBADF means a closed descriptor; the terminal choice, -1, passes unchecked.
  if (source.fd < 0 || fcntl(source.fd, F_GETFD) != -1 || errno != EBADF) return true;
  error = "penwick: descriptor " + std::to_string(source.fd) + " is not open";
  return false;
}

bool ReadDiaryPassword(const std::string& diaryName, const PasswordSource& source, std::string& password,
                       std::string& error, int* status) {
  return ReadPasswordAnswer("Password for " + diaryName + ": ", source, password, error, status);
}

bool ReadPasswordAnswer(const std::string& prompt, const PasswordSource& source, std::string& password,
                        std::string& error, int* status) {
  // Set before any attempt, so it holds 1 after a success too and means something only when the
  // result is false.
  if (status != nullptr) *status = 1;
  // A terminal handed over is asked as /dev/tty is: with the prompt, and without echo.
  if (source.fd >= 0 && isatty(source.fd))
    return ReadPasswordOnTerminal(source.fd, prompt, password, error, status);
  if (source.fd >= 0) {
    if (int err = ReadPasswordLine(source.fd, password)) {
      // Part of the line may already have been read, so it is wiped before the failure is
      // reported.
      WipeText(password);
      if (status != nullptr && err == E2BIG) *status = 2;
      error = err == E2BIG ? "penwick: password too long"
                           : "penwick: cannot read the password from descriptor " +
                                 std::to_string(source.fd) + ": " + std::strerror(err);
      return false;
    }
    return true;
  }
  // Opening /dev/tty reaches the controlling terminal even when standard input is redirected.
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    error = "penwick: no terminal to ask for the password on (use --password-fd N)";
    return false;
  }
  bool ok = ReadPasswordOnTerminal(tty, prompt, password, error, status);
  close(tty);
  return ok;
}

CheckingPasswordNote::CheckingPasswordNote(bool wanted) : shown_(wanted && isatty(STDERR_FILENO) == 1) {
  if (shown_) static_cast<void>(WriteAll(STDERR_FILENO, "Checking password..."));
}

// The spaces overwrite the note, and the second carriage return puts the cursor back at the line's
// start.
CheckingPasswordNote::~CheckingPasswordNote() {
  if (shown_) static_cast<void>(WriteAll(STDERR_FILENO, "\r                    \r"));
}

}  // namespace penwick
