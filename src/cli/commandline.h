// The command line: one table of modes, each a routine of its own file. The usage comes from
// the table, and main() and the test script runner find through it the mode that their
// arguments name, so that a new mode is one file and one row.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "platform/settings.h"

namespace penwick {

// Where a mode reads its input and writes its output and messages.
struct CommandIo {
  int in = 0;
  int out = 1;
  std::FILE* err = stderr;
};

// Runs the mode on the whole argument list (argv[0] the program); the exit status.
using ModeRoutine = int (*)(int argc, char** argv, const Settings& settings, const CommandIo& io);

struct CommandMode {
  const char* option;  // the argument that names the mode
  // Its line of the usage after "penwick ", or nullptr when another row's line covers it.
  // "{write}" and "{read}" stand for the formats that are written and read.
  const char* usage;
  // Named by its option anywhere on the line; otherwise only as the first argument.
  bool namedAnywhere;
  ModeRoutine run;
};

// Every mode, in the order of the usage.
std::span<const CommandMode> CommandModes();

// The mode the arguments name, or nullptr when they name none.
const CommandMode* FindCommandMode(int argc, char** argv);

// A command line with arguments: the mode it names, or, when it names none, the first argument
// not understood named above the usage, status 2.
int RunCommandLine(int argc, char** argv, const Settings& settings, const CommandIo& io);

// The whole usage, as --help prints it.
std::string UsageText();

// Writes text to the descriptor, as the modes' output goes; false when it could not.
bool WriteOut(const CommandIo& io, const std::string& text);

}  // namespace penwick
