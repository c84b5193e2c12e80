// The terminal work of asking for a password: a line read with echo off (the terminal's modes
// put back, also when a signal ends the program meanwhile) or from a descriptor, and the
// wiping of a password once it is used.
#pragma once

#include <string>

namespace penwick {

// Reads up to a line end or the end of input, one byte at a time so that nothing after the
// line is taken from a shared descriptor; a CR before the LF is dropped. 0, or the errno of a
// failed read (E2BIG for a line longer than 1,024 bytes, its line end aside: no password).
int ReadPasswordLine(int fd, std::string& line);

// Writes prompt on the terminal tty, then reads a line there without echo. False with a
// one-line message (never holding the password) when it cannot; status, when given, is then
// the exit status: 2 for a line too long ("penwick: password too long"), else 1.
bool ReadPasswordOnTerminal(int tty, const std::string& prompt, std::string& password, std::string& error,
                            int* status = nullptr);

// Overwrites the text's bytes before it is dropped.
void WipeText(std::string& text);

}  // namespace penwick
