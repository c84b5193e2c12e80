/*
 * Turns the argument list into one mode and its parsed arguments, runs that mode, and builds the
 * usage text from the same tables. Parsing has two passes: ReadArguments tags each argument with
 * its row in the tables and attaches option values, then ParseModeArguments takes the mode from
 * ModeOf and checks every argument against that mode's row. FindCommandMode does the same first
 * pass without the checks, so it can name a mode whose line is later refused. The tables are
 * constant, and rows are compared by address, so pointers to them stay valid after the parsed list
 * is gone.
 */
#include "cli/commandline.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "cli/modes.h"
#include "formats/diaryformats.h"
#include "host/files.h"
#include "host/programend.h"

namespace penwick {

namespace {

// --seal and --unseal take --password-fd before their diary too.
constexpr CommandMode kModes[] = {
    {"--help", "[-h | --help | --version]", false, 0, nullptr, 0, RunHelpMode},
    {"--version", nullptr, false, 0, nullptr, 0, RunVersionMode},
    {"--export-diary", "--export-diary FILE.cat [--format {write}] [--password-fd N] [FILTER...]", false, 1,
     "a diary file", kFormatOption | kPasswordFdOption | kFilterOptions, RunWholeDiaryMode},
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
    {"--sync", "--sync [FOLDER]", false, 1, nullptr, 0, RunSyncMode},
    {"--add", "--add FILE.cat [--date MM/DD/YY] [--heading TEXT] [--password-fd N] [TEXT...]", false, 1,
     "a diary file", kAddOptions | kPasswordFdOption, RunAddMode, true},
    {"--info", "--info FILE.cat [--password-fd N]", false, 1, "a diary file", kPasswordFdOption, RunInfoMode},
};

// Takes an option's value (nullptr when the line ended before it) into the arguments; false
// with the message.
struct SharedOption;
using TakeValue = bool (*)(const SharedOption& option, const char* value, ModeArguments& arguments,
                           std::string& error);

// A missing value and an unknown name end in the same message. Only the name is checked here, not
// whether the mode can read or write that format. The return sets error first and then yields
// false through the comma operator, a form used throughout the parser. formatGiven lets a mode
// tell an explicit --format jrnl from the default.
bool TakeFormat(const SharedOption&, const char* value, ModeArguments& arguments, std::string& error) {
  const DiaryFormatRow* row = value == nullptr ? nullptr : FindDiaryFormat(value);
  if (row == nullptr) return error = "--format takes " + FormatNames(FormatUse::Write, ", ", " or "), false;
  arguments.format = row->format;
  arguments.formatGiven = true;
  return true;
}

// When the line ends before the value, the null pointer is handed on, so ParsePasswordFd has to
// accept one and return false for it.
bool TakePasswordFd(const SharedOption&, const char* value, ModeArguments& arguments, std::string& error) {
  if (!ParsePasswordFd(value, arguments.password))
    return error = "--password-fd takes a descriptor number", false;
  return true;
}

// The options that modes share, each with its bit; each takes a value, as the next argument
// or after '=' (--format=json), unless it is a flag (needs nullptr, take nullptr). The others
// are kept by name for the mode to read.
struct SharedOption {
  const char* name;
  // Options with the same bit are accepted together: a mode with kAddOptions takes both --date and
  // --heading. ModesTaking uses the bit to list the modes in a refusal.
  unsigned bit;
  // Null here also tells ReadArguments to leave the next argument alone, so in "--ignore-case x"
  // the x stays an argument of its own.
  TakeValue take;
  const char* needs;  // what its value is, for "--date needs a date"
};

// Only an absent value is refused. "--heading=" stores an empty string, and "-n 5" stores the text
// "5"; checking or converting it is left to the mode.
bool TakeNamed(const SharedOption& option, const char* value, ModeArguments& arguments, std::string& error) {
  if (value == nullptr) return error = std::string(option.name) + " needs " + option.needs, false;
  arguments.options.emplace_back(option.name, value);
  return true;
}

// The order matters to NearestOption, which keeps the earlier row when two names are equally near.
// A new option needs a bit that some row of kModes carries, or every mode refuses it.
constexpr SharedOption kSharedOptions[] = {
    {"--format", kFormatOption, TakeFormat, "a format"},
    {"--password-fd", kPasswordFdOption, TakePasswordFd, "a descriptor"},
    {"--date", kAddOptions, TakeNamed, "a date"},
    {"--heading", kAddOptions, TakeNamed, "a heading"},
    {"--from", kFilterOptions, TakeNamed, "a date"},
    {"--to", kFilterOptions, TakeNamed, "a date"},
    {"--on", kFilterOptions, TakeNamed, "a date"},
    {"--on-this-day", kFilterOptions, nullptr, nullptr},
    {"--contains", kFilterOptions, TakeNamed, "a text"},
    {"--ignore-case", kFilterOptions, nullptr, nullptr},
    {"-n", kFilterOptions, TakeNamed, "a number"},
};

// Short forms, each read as its long option.
struct ShortOption {
  const char* name;
  // Has to be a name in kModes or kSharedOptions; otherwise the short form is reported as an
  // unknown option.
  const char* longName;
};
constexpr ShortOption kShortOptions[] = {{"-h", "--help"}};

// The row's address serves as the option's identity: ParseModeArguments compares these pointers to
// find an option given twice.
const SharedOption* FindSharedOption(std::string_view name) {
  for (const SharedOption& option : kSharedOptions)
    if (name == option.name) return &option;
  return nullptr;
}

const CommandMode* FindModeOption(std::string_view name) {
  for (const CommandMode& mode : kModes)
    if (name == mode.option) return &mode;
  return nullptr;
}

// One argument as the parser reads it.
struct Argument {
  // Keeps the short form as typed, so a message about -h says -h and not --help.
  std::string typed;    // as given, up to an '=' of a long option
  // A lone "-" is a plain argument, and so is "-x.cat" once "--" has been read.
  bool option = false;  // before "--", and "-" followed by something
  // For an option, mode and shared both null means that neither table knows it. For a plain
  // argument both stay null and are not looked up.
  const CommandMode* mode = nullptr;
  const SharedOption* shared = nullptr;
  // Points into argv and is not owned. Null for a shared option that takes a value means the line
  // ended before it.
  const char* value = nullptr;  // a shared option's value, or what followed '='
  // Also set for modes and flags, where ParseModeArguments needs it: --seal=FILE.cat is accepted,
  // --ignore-case=yes is refused.
  bool attached = false;        // the value followed '='
};

// Every argument after the program's name: "--" ends the options and is dropped, a shared
// option takes the argument after it as its value (unless it has one after '='), and a short
// form stands for its long option.
std::vector<Argument> ReadArguments(int argc, char** argv) {
  std::vector<Argument> read;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    Argument a;
    const char* text = argv[i];
    // Only the first "--" is dropped. After it options is false, so in "--add a.cat -- -x --" both
    // "-x" and the last "--" become words of the entry.
    if (options && std::strcmp(text, "--") == 0) {
      options = false;
      continue;
    }
    a.typed = text;
    a.option = options && text[0] == '-' && text[1] != '\0';
    if (a.option) {
      std::string name = a.typed;
      // Only a name that begins with two dashes is split, at its first '=', so a value may itself
      // contain '='. "-n=5" stays whole and matches no option.
      if (const char* equals = std::strchr(text, '='); equals != nullptr && text[1] == '-') {
        name.resize(static_cast<size_t>(equals - text));
        a.typed = name;
        a.value = equals + 1;
        a.attached = true;
      }
      // Only the lookup name is replaced, after any '=' has been cut off; typed is left as it was.
      for (const ShortOption& alias : kShortOptions)
        if (name == alias.name) name = alias.longName;
      a.mode = FindModeOption(name);
      a.shared = FindSharedOption(name);
      // The next argument is taken whatever it looks like, and the increment of i keeps it from
      // being read again. In "--export-diary a.cat --contains --seal" the text sought is "--seal",
      // and the mode --seal is not named. The same goes for "--", which as a value does not end
      // the options.
      if (a.shared != nullptr && a.shared->take != nullptr && !a.attached)
        a.value = i + 1 < argc ? argv[++i] : nullptr;
    }
    read.push_back(std::move(a));
  }
  return read;
}

// Edits (an insertion, a deletion, a change, two neighbours swapped) that turn a into b.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Against an empty string, a prefix costs one deletion or one insertion for each of its
  // characters.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of deleting a's last character, inserting b's, or putting one in the other's
      // place, which is free when they are equal.
      d[i][j] =
          std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two swapped neighbours count as one edit, not two changes: "--sael" is 1 away from
      // "--seal". The test looks two characters back, hence the guard on i and j.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The known long option nearest to name, at most two edits away (the first of the tables on a
// tie), or nullptr.
const char* NearestOption(std::string_view name) {
  const char* nearest = nullptr;
  // One more than the largest distance accepted, so nearest stays null unless some name is within
  // 2. The strict comparison below keeps the earlier name on a tie. For "--form", "--format" is
  // found first at 2 (two insertions), then "--from" wins at 1 (one swap).
  size_t best = 3;
  auto consider = [&](const char* known) {
    if (size_t d = EditDistance(name, known); d < best) best = d, nearest = known;
  };
  for (const CommandMode& mode : kModes) consider(mode.option);
  for (const SharedOption& option : kSharedOptions) consider(option.name);
  return nearest;
}

// What an argument that no mode takes is called.
std::string NotUnderstood(const Argument& argument) {
  if (!argument.option) return "unexpected argument '" + argument.typed + "'";
  // Appended piece by piece: GCC 12 warns falsely on "=" + std::string in a Release build.
  std::string said = "unknown option '" + argument.typed;
  // Puts back what ReadArguments cut off, so the message shows "--bogus=1" as it was typed. value
  // is never null when attached is set.
  if (argument.attached) said.append("=").append(argument.value);
  said += "'";
  // A suggestion is looked for only when the argument begins with two dashes; an unknown "-x" is
  // just named.
  if (argument.typed.rfind("--", 0) == 0)
    if (const char* nearest = NearestOption(argument.typed))
      said += std::string("; did you mean '") + nearest + "'?";
  return said;
}

// "--export-diary or --import-diary": the modes that take the option, by the mode table.
std::string ModesTaking(unsigned bit) {
  std::vector<const char*> names;
  for (const CommandMode& mode : kModes)
    if ((mode.options & bit) != 0) names.push_back(mode.option);
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    // The last name is joined by " or ", earlier ones by commas. A single name, as for
    // kAddOptions, stands alone as "--add".
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return list;
}

// The mode the arguments name: one named anywhere, else the first argument's.
const CommandMode* ModeOf(const std::vector<Argument>& read) {
  // The outer loop runs over the table, so the table's order decides when two such modes are
  // given: "--unseal a.cat --seal" yields --seal, and ParseModeArguments then refuses --unseal.
  // Arguments after "--" and values taken by options do not count as naming a mode.
  for (const CommandMode& mode : kModes)
    if (mode.namedAnywhere)
      for (const Argument& a : read)
        if (a.option && a.mode == &mode) return &mode;
  // The other modes count only in first place. With "--format json --export-diary a.cat" no mode
  // is found, and the message says which modes --format belongs to.
  if (!read.empty() && read.front().option && read.front().mode != nullptr &&
      !read.front().mode->namedAnywhere)
    return read.front().mode;
  return nullptr;
}

// Opens with a blank line to part it from the mode lines, and stops inside the section on whole
// diaries: UsageText goes on with the --format line, which is built from the format table.
const char kAbout[] =
    "\n"
    "A password-protected diary for the text terminal (80 x 50 colours). Run it without\n"
    "arguments in the directory that holds your diaries. An option's value follows it or an\n"
    "'=' (--format=json); '--' ends the options, before a file named -x.cat. F2 on the\n"
    "program's menu bar shows a month of the diary, each day by its entries (help topic\n"
    "CALENDAR).\n"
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
    "  --merge-driver     git's merge driver, which --sync sets up (git config\n"
    "                     merge.penwick.driver '/usr/bin/penwick --merge-driver %O %A %B');\n"
    "                     status 1 is a conflict\n"
    "  --merge            add to FILE.cat the entries of OTHER.cat (a sync tool's conflict\n"
    "                     copy) that FILE.cat holds fewer times; OTHER.cat is not changed\n"
    "  --sync             carry FOLDER (default: the current one) between machines: in a\n"
    "                     git work tree set the driver up, commit the changed diaries,\n"
    "                     pull and push (git 2.28 or later); elsewhere merge the conflict\n"
    "                     copies a sync tool left into their diaries and remove them\n"
    "\n"
    "Files:\n"
    "  *.cat              diaries in the current directory\n"
    "  .penwick-delete-*  scratch copy while an entry is deleted\n"
    "  .penwick-seal-*    scratch copy while a diary is sealed or unsealed\n"
    "  .penwick-export-*  scratch copy while an entry is exported\n"
    "  .penwick-merge-*   scratch copy while git's merge driver merges a diary\n"
    "  .penwick-setup-*   scratch copy while --sync writes .gitattributes or .gitignore\n"
    "  penwick-unsaved-*  an unsaved entry, kept when the program ended with one\n"
    "  HELP/*.HLP         help files (also $HELP, or the installed help directory)\n"
    "\n"
    "Whole diaries (the password is asked on the terminal, or read from descriptor N):\n"
    "  --export-diary     every entry, in the order written, to standard output in UTF-8\n"
    "  --import-diary     the entries of standard input appended to the diary\n";

// Ends that section, and its closing blank line is the gap before kShell, which has none of its
// own.
const char kExitStatus[] =
    "  Exit status 1: diary in use, wrong password or a file error; 2: bad input\n"
    "  (nothing imported); 3: a damaged record exported.\n";

const char kShell[] =
    "Filters of --export-diary, each of which must hold (DATE: YYYY-MM-DD, MM/DD/YY,\n"
    "today or yesterday):\n"
    "  --from DATE, --to DATE  entries from or up to that day, both included\n"
    "  --on DATE, --on-this-day  that day; today's month and day in any year\n"
    "  --contains TEXT    in the heading or the text; --ignore-case: capitals too\n"
    "  -n N               the last N of those, in the order written\n"
    "\n"
    "From the shell (the password as above):\n"
    "  --add FILE.cat     one new entry, its text the words given or standard input;\n"
    "                     dated today unless --date MM/DD/YY; the heading the text's\n"
    "                     first line up to . ? or ! unless --heading TEXT (20 at most).\n"
    "                     Words given here can be seen by other users (ps) and stay in\n"
    "                     the shell's history: give a private text on standard input.\n"
    "  --info FILE.cat    the diary's figures, one \"name: value\" line each\n";

// Begins with a blank line because kShell ends without one.
const char kSettings[] =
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

// Replaces the first occurrence only and returns the text unchanged when mark is absent, so
// UsageText can pass every row through it.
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

// The argument list built here is temporary, but the result points into kModes and outlives it.
const CommandMode* FindCommandMode(int argc, char** argv) { return ModeOf(ReadArguments(argc, argv)); }

// Walks the arguments in order and stops at the first one that does not fit the mode, so error
// describes a single problem. After false, arguments may be partly filled and should not be used;
// after true, its mode is not null.
bool ParseModeArguments(int argc, char** argv, ModeArguments& arguments, std::string& error) {
  // Clears whatever an earlier call left, since values, words and options are only appended to
  // below.
  arguments = ModeArguments();
  const std::vector<Argument> read = ReadArguments(argc, argv);
  const CommandMode* mode = ModeOf(read);
  if (mode == nullptr) {
    // Reached with no arguments at all or with a lone "--", when there is no first argument to
    // name.
    if (read.empty()) return error = "unexpected argument ''", false;
    const Argument& first = read.front();
    if (first.option && first.shared != nullptr)
      error = first.typed + " belongs to a mode: " + ModesTaking(first.shared->bit);
    else
      error = NotUnderstood(first);
    return false;
  }
  arguments.mode = mode;
  // given holds the rows already used; named turns true at the mode's own option, and plain
  // arguments are refused until then.
  std::vector<const SharedOption*> given;
  bool named = false;
  for (const Argument& a : read) {
    if (a.option && a.mode == mode && !named) {
      named = true;
      // --seal=FILE.cat: the value is the mode's first.
      if (a.attached) {
        // The value after '=' counts towards the mode's number: after --seal=a.cat, another plain
        // argument is one too many.
        if (mode->values == 0) return error = a.typed + " takes no value", false;
        arguments.values.emplace_back(a.value);
      }
      continue;
    }
    if (!a.option) {
      // The mode's values follow it, other options between them allowed; then its words.
      if (named && arguments.values.size() >= static_cast<size_t>(mode->values) && mode->takesWords) {
        arguments.words.push_back(a.typed);
        continue;
      }
      // Refuses a plain argument before the mode's option as well as one beyond its count. Shared
      // options may come first, as in "--password-fd 3 --seal a.cat".
      if (!named || arguments.values.size() >= static_cast<size_t>(mode->values))
        return error = NotUnderstood(a), false;
      arguments.values.push_back(a.typed);
      continue;
    }
    if (a.shared != nullptr) {
      if ((mode->options & a.shared->bit) == 0)
        return error = a.typed + " is not an option of " + mode->option, false;
      // Compares table rows, not text, so "--format json --format=jrnl" is a repeat although the
      // two are written differently.
      if (std::find(given.begin(), given.end(), a.shared) != given.end())
        return error = a.typed + " is given twice", false;
      given.push_back(a.shared);
      if (a.shared->take == nullptr) {
        if (a.attached) return error = a.typed + " takes no value", false;
        // The empty value is enough for Has, which asks only whether the name is in the list.
        arguments.options.emplace_back(a.shared->name, "");
        continue;
      }
      if (!a.shared->take(*a.shared, a.value, arguments, error)) return false;
      continue;
    }
    if (a.mode != nullptr) return error = a.typed + " is not an option of " + mode->option, false;
    return error = NotUnderstood(a), false;
  }
  // The count is checked last, because values may stand among the options. A null needs makes them
  // optional: --sync without FOLDER passes, and diary stays empty.
  if (arguments.values.size() < static_cast<size_t>(mode->values) && mode->needs != nullptr)
    return error = std::string(mode->option) + " needs " + mode->needs, false;
  if (!arguments.values.empty()) arguments.diary = arguments.values.front();
  return true;
}

int RefuseArguments(const CommandIo& io, const std::string& message) {
  // One line that names what is wrong, not the whole usage, which would push it off the screen.
  std::fprintf(io.err, "penwick: %s\nTry 'penwick --help'.\n", message.c_str());
  return kExitBadSetting;
}

// A refused line runs no mode. Otherwise the mode's own return value becomes the exit status.
int RunCommandLine(int argc, char** argv, const Settings& settings, const CommandIo& io) {
  ModeArguments arguments;
  std::string error;
  if (!ParseModeArguments(argc, argv, arguments, error)) return RefuseArguments(io, error);
  return arguments.mode->run(arguments, settings, io);
}

// Each mode with a usage text gives one line; the first carries "Usage: " and the rest are
// indented by as many columns. The format names come from the format table, so a new format
// appears here without a change to the text.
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
  usage += kExitStatus;
  usage += kShell;
  usage += kSettings;
  return usage;
}

// Drops the error number that WriteAll returns. A mode that has to name the cause calls WriteAll
// itself, as RunInfoMode does.
bool WriteOut(const CommandIo& io, const std::string& text) { return WriteAll(io.out, text) == 0; }

}  // namespace penwick
