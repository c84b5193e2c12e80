// Running another program (git, a merge driver's --version) as a child with an argument list,
// never through a shell: its standard input is /dev/null, so it can never wait for an answer,
// and its output is gathered in a memory file rather than a pipe, so that a child still at
// work when this process is killed is not killed in turn by a broken pipe halfway through.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace penwick {

struct ProgramCall {
  std::vector<std::string> arguments;  // the program first: searched on PATH when it has no slash
  // Variables given to the program over those of this process's environment.
  std::vector<std::pair<std::string, std::string>> environment;
  mode_t umask = 077;      // what the program creates is this user's alone
  bool keepOutput = true;  // false: its output goes to /dev/null
};

struct ProgramRun {
  int startError = 0;  // the errno when the program could not be started (ENOENT: not found)
  int status = -1;     // its exit status, or 128 + N when signal N ended it
  std::string output;  // what it wrote on standard output and standard error, in order

  bool Succeeded() const { return startError == 0 && status == 0; }
};

// Runs the program and waits for it to end.
ProgramRun RunChildProgram(const ProgramCall& call);

}  // namespace penwick
