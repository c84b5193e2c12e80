// The command line: one table of modes, each a routine of its own file. The usage comes from
// the table, and main() and the test script runner find through it the mode that their
// arguments name, so that a new mode is one file and one row.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/passwordprompt.h"
#include "formats/diaryformats.h"
#include "host/settings.h"

namespace penwick {

struct CommandMode;

// What one mode's arguments say, as the one parser reads them by the table.
struct ModeArguments {
  const CommandMode* mode = nullptr;
  std::string diary;                // the file named after the mode's option (its first value)
  std::vector<std::string> values;  // every value after the option, in order
  bool formatGiven = false;
  DiaryFormat format = DiaryFormat::Jrnl;
  PasswordSource password;  // fd -1 when --password-fd was not given
  // The other options given, by name, in the order given; a flag's value is empty.
  std::vector<std::pair<std::string, std::string>> options;
  // The arguments of a mode that takes words (TEXT... of --add), in order.
  std::vector<std::string> words;

  bool Has(std::string_view name) const { return Value(name) != nullptr; }
  // The value of the option, or nullptr when it was not given.
  const std::string* Value(std::string_view name) const {
    for (const auto& [given, value] : options)
      if (given == name) return &value;
    return nullptr;
  }
};

// Where a mode reads its input and writes its output and messages.
struct CommandIo {
  int in = 0;
  int out = 1;
  std::FILE* err = stderr;
};

// Runs the mode on its parsed arguments; the exit status.
using ModeRoutine = int (*)(const ModeArguments& arguments, const Settings& settings, const CommandIo& io);

// The options a mode may take besides its own, as bits of CommandMode::options.
inline constexpr unsigned kFormatOption = 1, kPasswordFdOption = 2;
// --date and --heading of --add; the filters of --export-diary (--from, --to, --on,
// --on-this-day, --contains, --ignore-case, -n).
inline constexpr unsigned kAddOptions = 4, kFilterOptions = 8;

struct CommandMode {
  const char* option;  // the argument that names the mode
  // Its line of the usage after "penwick ", or nullptr when another row's line covers it.
  // "{write}" and "{read}" stand for the formats that are written and read.
  const char* usage;
  // Named by its option anywhere on the line; otherwise only as the first argument.
  bool namedAnywhere;
  int values;         // how many arguments after the option belong to it (a diary file, ...)
  const char* needs;  // what they are, for "--seal needs a diary file"; nullptr: they may be left out
  unsigned options;   // kFormatOption, kPasswordFdOption, kAddOptions, kFilterOptions
  ModeRoutine run;
  // Arguments that are no option go to ModeArguments::words rather than being refused.
  bool takesWords = false;
};

// Every mode, in the order of the usage.
std::span<const CommandMode> CommandModes();

// The mode the arguments name, or nullptr when they name none.
const CommandMode* FindCommandMode(int argc, char** argv);

// Reads the whole argument list (argv[0] the program) by the table: the mode, its diary and the
// options it takes, each at most once, a value as the next argument or after '=', "--" ending
// the options. False with the one line that names the first argument not understood ("unknown
// option '--bogus'", "--seal needs a diary file", "--format is not an option of --seal",
// "unexpected argument 'extra'"); an unknown long option names the nearest known one at most
// two edits away ("; did you mean '--export-diary'?").
bool ParseModeArguments(int argc, char** argv, ModeArguments& arguments, std::string& error);

// "penwick: MESSAGE" and "Try 'penwick --help'." on the messages, status 2: how every bad
// argument ends.
int RefuseArguments(const CommandIo& io, const std::string& message);

// A command line with arguments: the mode it names, run on its arguments, or the refusal.
int RunCommandLine(int argc, char** argv, const Settings& settings, const CommandIo& io);

// The whole usage, as --help prints it.
std::string UsageText();

// Writes text to the descriptor, as the modes' output goes; false when it could not.
bool WriteOut(const CommandIo& io, const std::string& text);

}  // namespace penwick
