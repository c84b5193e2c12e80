// Every end of the program that does not come back through the state machine (a fatal
// run-time error, "*Break*", a signal, a finished test script) unwinds to the top-level loop
// as a ProgramEnd, which restores the terminal and reports the message there.
#pragma once

#include <string>

namespace penwick {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitBadSetting = 2;
inline constexpr int kExitBreak = 130;
inline constexpr int kExitScriptEnded = 99;  // a test's key script ran out

struct ProgramEnd {
  int status;
  std::string message;  // printed after the terminal is restored; may be empty
  int errnoValue = 0;   // a fatal run-time error's errno, so that no caller cuts the report apart
};

[[noreturn]] void EndProgram(int status, std::string message);

// The run-time error number of an errno value (57, Device I/O error, for one not in the table),
// the message of a number, and the two together.
int RuntimeErrorNumber(int errnoValue);
const char* RuntimeErrorMessage(int number);
std::string FatalMessage(int errnoValue);
// "<message> in module <name padded to 8> at address <routine>:<line>".
std::string FatalReport(int errnoValue, const char* module, const char* routine, int line);
[[noreturn]] void FatalError(int errnoValue, const char* module, const char* routine, int line);

// Keeps every secret the process holds (passwords, keys, entries) out of core dumps: the
// process is made undumpable and its core size limit 0, for good. False when the system refused.
bool ForbidCoreDumps();

#define PENWICK_FATAL(err, module) ::penwick::FatalError((err), (module), __func__, __LINE__)

}  // namespace penwick
