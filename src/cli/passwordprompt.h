// The password of a diary for the command-line modes (--seal, --unseal, whole-diary export
// and import): asked on the terminal without echo, or read as one line from a descriptor that
// a script hands over.
#pragma once

#include <string>

#include "host/passwordline.h"

namespace penwick {

// Where the password comes from: the controlling terminal, or the descriptor of --password-fd.
struct PasswordSource {
  int fd = -1;  // -1: ask on the terminal
};

// Parses the N of "--password-fd N": a descriptor number of 0 or more. False for anything else.
bool ParsePasswordFd(const char* text, PasswordSource& source);

// Reads the password for diaryName: on the terminal after "Password for NAME: " with echo
// off (the terminal's modes are put back, also when a signal ends the program meanwhile), or
// the first line of the source's descriptor. A line end (LF, or CR LF) is not part of it.
// A descriptor that is a terminal is asked as the terminal is. False with a one-line message
// (never holding the password) when it cannot be read; status, when given, is then the exit
// status: 2 for a line longer than 1,024 bytes ("penwick: password too long"), else 1.
bool ReadDiaryPassword(const std::string& diaryName, const PasswordSource& source, std::string& password,
                       std::string& error, int* status = nullptr);

// The same for any question: prompt in place of "Password for NAME: " (--change-password asks
// three).
bool ReadPasswordAnswer(const std::string& prompt, const PasswordSource& source, std::string& password,
                        std::string& error, int* status = nullptr);

// Whether the source's descriptor is open, told before anything else is opened (a diary opened
// first would take its number). False with "penwick: descriptor N is not open".
bool CheckPasswordSource(const PasswordSource& source, std::string& error);

// While it lives, "Checking password..." stands on standard error when that is a terminal, so
// that the half second of a sealed diary's key derivation is not a silent one; erased after.
// Nothing when not wanted (a scrambled diary derives no key).
class CheckingPasswordNote {
 public:
  explicit CheckingPasswordNote(bool wanted = true);
  ~CheckingPasswordNote();
  CheckingPasswordNote(const CheckingPasswordNote&) = delete;
  CheckingPasswordNote& operator=(const CheckingPasswordNote&) = delete;

 private:
  bool shown_;
};

}  // namespace penwick
