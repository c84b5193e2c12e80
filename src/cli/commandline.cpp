#include "cli/commandline.h"

#include <cstring>

#include "cli/modes.h"
#include "formats/diaryformats.h"
#include "platform/files.h"
#include "platform/programend.h"

namespace penwick {

namespace {

// --seal and --unseal take --password-fd before their diary too.
constexpr CommandMode kModes[] = {
    {"--help", "[--help | --version]", false, 0, nullptr, 0, RunHelpMode},
    {"--version", nullptr, false, 0, nullptr, 0, RunVersionMode},
    {"--export-diary", "--export-diary FILE.cat [--format {write}] [--password-fd N]", false, 1,
     "a diary file", kFormatOption | kPasswordFdOption, RunWholeDiaryMode},
    {"--import-diary", "--import-diary FILE.cat [--format {read}] [--password-fd N] < INPUT", false, 1,
     "a diary file", kFormatOption | kPasswordFdOption, RunWholeDiaryMode},
    {"--seal", "--seal FILE.cat [--password-fd N]", true, 1, "a diary file", kPasswordFdOption, RunSealMode},
    {"--unseal", "--unseal FILE.cat [--password-fd N]", true, 1, "a diary file", kPasswordFdOption,
     RunSealMode},
    {"--change-password", "--change-password FILE.cat [--password-fd N]", true, 1, "a diary file",
     kPasswordFdOption, RunChangePasswordMode},
    {"--merge-driver", "--merge-driver BASE OURS THEIRS", false, 3, "BASE OURS THEIRS", 0,
     RunMergeDriverMode},
    {"--merge", "--merge FILE.cat OTHER.cat", false, 2, "FILE.cat OTHER.cat", 0, RunMergeCopyMode},
};

// The options that modes share, each with its bit.
struct SharedOption {
  const char* name;
  unsigned bit;
};
constexpr SharedOption kSharedOptions[] = {{"--format", kFormatOption}, {"--password-fd", kPasswordFdOption}};

const SharedOption* FindSharedOption(const char* argument) {
  for (const SharedOption& option : kSharedOptions)
    if (std::strcmp(argument, option.name) == 0) return &option;
  return nullptr;
}

const CommandMode* FindModeOption(const char* argument) {
  for (const CommandMode& mode : kModes)
    if (std::strcmp(argument, mode.option) == 0) return &mode;
  return nullptr;
}

// What an argument that no mode takes is called.
std::string NotUnderstood(const char* argument) {
  if (argument[0] == '-' && argument[1] != '\0') return std::string("unknown option '") + argument + "'";
  return std::string("unexpected argument '") + argument + "'";
}

const char kAbout[] =
    "\n"
    "A password-protected diary for the text terminal (80 x 50 colours). Run it without\n"
    "arguments in the directory that holds your diaries.\n"
    "\n"
    "Sealing (the password is asked on the terminal without echo, or read as one line\n"
    "from descriptor N):\n"
    "  --seal FILE.cat    encrypt the diary in place under its own password\n"
    "  --unseal FILE.cat  turn a sealed diary back into a scrambled one, byte for byte\n"
    "  --change-password FILE.cat\n"
    "                     give the diary a new password (asked twice; from descriptor N,\n"
    "                     three lines: the old one, the new one, the new one again)\n"
    "A sealed diary opens in the program like any other. Without the password nobody can\n"
    "read it, and a changed record, or one copied in from another diary, shows as damaged.\n"
    "Not hidden: the number of entries and when the file changed. Not detected: whole\n"
    "records removed, reordered or put back to older versions within the one diary.\n"
    "\n"
    "One diary on several machines (records merged as stored: no password needed):\n"
    "  --merge-driver     git's merge driver, set once with git config merge.penwick.driver\n"
    "                     '/usr/bin/penwick --merge-driver %O %A %B'; status 1 is a conflict\n"
    "  --merge            add to FILE.cat the entries of OTHER.cat (a sync tool's conflict\n"
    "                     copy) that FILE.cat holds fewer times; OTHER.cat is not changed\n"
    "\n"
    "Files:\n"
    "  *.cat              diaries in the current directory\n"
    "  .penwick-delete-*  scratch copy while an entry is deleted\n"
    "  .penwick-seal-*    scratch copy while a diary is sealed or unsealed\n"
    "  .penwick-export-*  scratch copy while an entry is exported\n"
    "  .penwick-merge-*   scratch copy while git's merge driver merges a diary\n"
    "  penwick-unsaved-*  an unsaved entry, kept when the program ended with one\n"
    "  HELP/*.HLP         help files (also $HELP, or the installed help directory)\n"
    "\n"
    "Whole diaries (the password is asked on the terminal, or read from descriptor N):\n"
    "  --export-diary     every entry, in the order written, to standard output in UTF-8\n"
    "  --import-diary     the entries of standard input appended to the diary\n";

const char kSettings[] =
    "  Exit status 1: diary in use, wrong password or a file error; 2: bad input\n"
    "  (nothing imported); 3: a damaged record exported.\n"
    "\n"
    "Settings (environment):\n"
    "  HELP             directory of the help files\n"
    "  PENWICK_KEY      scrambling key: 22 printable ASCII punctuation characters\n"
    "  PENWICK_PRINTER  where printing goes: a device, FIFO or file path; unset,\n"
    "                   the parallel ports /dev/lp0-3 or the default print queue\n"
    "  PENWICK_MOUSE    0: no mouse; unset or 1: the terminal reports clicks and the\n"
    "                   wheel (Shift with the mouse still selects text); unset under\n"
    "                   GNU screen: no mouse\n"
    "  PENWICK_PASTE    0: pasted text arrives as typed keys; unset or 1: as text\n"
    "  PENWICK_COLOURS  terminal: the terminal's own 16 or 8 colours; unset, the\n"
    "                   screen's exact colours where the terminal can show them\n"
    "\n"
    "The scrambling hides a diary from a casual look; it is not encryption. Sealing is.\n";

std::string Replaced(std::string text, const std::string& mark, const std::string& by) {
  if (size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), by);
  return text;
}

// "jrnl (default), json, or markdown (export only)".
std::string FormatList() {
  std::span<const DiaryFormatRow> formats = DiaryFormats();
  std::string list;
  for (size_t i = 0; i < formats.size(); ++i) {
    if (i > 0) list += i + 1 == formats.size() ? ", or " : ", ";
    list += formats[i].name;
    if (i == 0) list += " (default)";
    if (formats[i].reader == nullptr) list += " (export only)";
    if (formats[i].writer == nullptr) list += " (import only)";
  }
  return list;
}

}  // namespace

std::span<const CommandMode> CommandModes() { return kModes; }

const CommandMode* FindCommandMode(int argc, char** argv) {
  for (const CommandMode& mode : kModes)
    if (mode.namedAnywhere)
      for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], mode.option) == 0) return &mode;
  if (argc < 2) return nullptr;
  for (const CommandMode& mode : kModes)
    if (std::strcmp(argv[1], mode.option) == 0) return &mode;
  return nullptr;
}

bool ParseModeArguments(int argc, char** argv, ModeArguments& arguments, std::string& error) {
  arguments = ModeArguments();
  const CommandMode* mode = FindCommandMode(argc, argv);
  if (mode == nullptr) {
    const char* first = argc > 1 ? argv[1] : "";
    if (FindSharedOption(first) != nullptr)
      error = std::string(first) + " belongs to a mode: --export-diary, --import-diary, --seal or --unseal";
    else
      error = NotUnderstood(first);
    return false;
  }
  arguments.mode = mode;
  unsigned given = 0;
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!named && std::strcmp(argument, mode->option) == 0) {
      named = true;
      // A value that begins with "--" is an option: the mode was left without its values.
      for (int v = 0; v < mode->values; ++v) {
        if (i + 1 >= argc || std::strncmp(argv[i + 1], "--", 2) == 0)
          return error = std::string(mode->option) + " needs " + mode->needs, false;
        arguments.values.emplace_back(argv[++i]);
      }
      if (!arguments.values.empty()) arguments.diary = arguments.values.front();
      continue;
    }
    if (const SharedOption* option = FindSharedOption(argument)) {
      if ((mode->options & option->bit) == 0)
        return error = std::string(argument) + " is not an option of " + mode->option, false;
      if ((given & option->bit) != 0) return error = std::string(argument) + " is given twice", false;
      given |= option->bit;
      const char* value = i + 1 < argc ? argv[++i] : nullptr;
      if (option->bit == kFormatOption) {
        const DiaryFormatRow* row = value == nullptr ? nullptr : FindDiaryFormat(value);
        if (row == nullptr)
          return error = "--format takes " + FormatNames(FormatUse::Write, ", ", " or "), false;
        arguments.format = row->format;
        arguments.formatGiven = true;
      } else if (!ParsePasswordFd(value, arguments.password)) {
        return error = "--password-fd takes a descriptor number", false;
      }
      continue;
    }
    if (FindModeOption(argument) != nullptr)
      return error = std::string(argument) + " is not an option of " + mode->option, false;
    return error = NotUnderstood(argument), false;
  }
  return true;
}

int RefuseArguments(const CommandIo& io, const std::string& message) {
  // One line that names what is wrong, not the whole usage, which would push it off the screen.
  std::fprintf(io.err, "penwick: %s\nTry 'penwick --help'.\n", message.c_str());
  return kExitBadSetting;
}

int RunCommandLine(int argc, char** argv, const Settings& settings, const CommandIo& io) {
  ModeArguments arguments;
  std::string error;
  if (!ParseModeArguments(argc, argv, arguments, error)) return RefuseArguments(io, error);
  return arguments.mode->run(arguments, settings, io);
}

std::string UsageText() {
  std::string usage;
  for (const CommandMode& mode : kModes) {
    if (mode.usage == nullptr) continue;
    std::string line = Replaced(mode.usage, "{write}", FormatNames(FormatUse::Write, "|", "|"));
    line = Replaced(line, "{read}", FormatNames(FormatUse::Read, "|", "|"));
    usage += (usage.empty() ? "Usage: penwick " : "       penwick ") + line + "\n";
  }
  usage += kAbout;
  usage += "  --format           " + FormatList() + "\n";
  usage += kSettings;
  return usage;
}

bool WriteOut(const CommandIo& io, const std::string& text) { return WriteAll(io.out, text) == 0; }

}  // namespace penwick
