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
    {"--help", "[--help | --version]", false, RunHelpMode},
    {"--version", nullptr, false, RunVersionMode},
    {"--export-diary", "--export-diary FILE.cat [--format {write}] [--password-fd N]", false,
     RunWholeDiaryMode},
    {"--import-diary", "--import-diary FILE.cat [--format {read}] [--password-fd N] < INPUT", false,
     RunWholeDiaryMode},
    {"--seal", "--seal FILE.cat [--password-fd N]", true, RunSealMode},
    {"--unseal", "--unseal FILE.cat [--password-fd N]", true, RunSealMode},
    {"--change-password", "--change-password FILE.cat [--password-fd N]", true, RunChangePasswordMode},
    {"--merge-driver", "--merge-driver BASE OURS THEIRS", false, RunMergeDriverMode},
    {"--merge", "--merge FILE.cat OTHER.cat", false, RunMergeCopyMode},
};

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
    "  penwick-unsaved-*  an unsaved entry, kept when the program was ended abnormally\n"
    "  HELP/*.HLP         help files (also $HELP, or the installed help directory)\n"
    "\n"
    "Whole diaries (the password is asked on the terminal, or read from descriptor N):\n"
    "  --export-diary     every entry, oldest first, to standard output in UTF-8\n"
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
    "                   wheel (Shift with the mouse still selects text)\n"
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

int RunCommandLine(int argc, char** argv, const Settings& settings, const CommandIo& io) {
  if (const CommandMode* mode = FindCommandMode(argc, argv)) return mode->run(argc, argv, settings, io);
  std::fprintf(io.err, "penwick: unknown option '%s'\n", argc > 1 ? argv[1] : "");
  std::fputs(UsageText().c_str(), io.err);
  return kExitBadSetting;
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
