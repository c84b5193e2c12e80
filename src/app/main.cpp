/*
 * Turns the command line into one of several one-shot runs or the interactive diary, and the
 * outcome into an exit status. The one-shot modes are tried first, in a fixed order: sealing, the
 * two merges, whole-diary transfer, then help and version. Each of them returns from main, so none
 * reaches the locale, settings or terminal set-up below. With no arguments, control goes through
 * that set-up to RunPenwick, whose result is reported after the terminal has been stopped.
 */
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/diarytransfer.h"
#include "app/mergecopy.h"
#include "app/mergedriver.h"
#include "app/penwick.h"
#include "app/sealcommand.h"
#include "platform/programend.h"
#include "platform/terminal.h"

namespace {

// Goes to standard output when asked for and to standard error after a bad argument. It must be
// written with fputs, not as a printf format: the percent signs in the git line would otherwise be
// taken as conversions.
const char kUsage[] =
    "Usage: penwick [--help | --version]\n"
    "       penwick --export-diary FILE.cat [--format jrnl|json|markdown] [--password-fd N]\n"
    "       penwick --import-diary FILE.cat [--format jrnl|json] [--password-fd N] < INPUT\n"
    "       penwick --seal FILE.cat [--password-fd N]\n"
    "       penwick --unseal FILE.cat [--password-fd N]\n"
    "       penwick --merge-driver BASE OURS THEIRS\n"
    "       penwick --merge FILE.cat OTHER.cat\n"
    "\n"
    "A password-protected diary for the text terminal (80 x 50 colours). Run it without\n"
    "arguments in the directory that holds your diaries.\n"
    "\n"
    "Sealing (the password is asked on the terminal without echo, or read as one line\n"
    "from descriptor N):\n"
    "  --seal FILE.cat    encrypt the diary in place under its own password\n"
    "  --unseal FILE.cat  turn a sealed diary back into a scrambled one, byte for byte\n"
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
    "  --import-diary     the entries of standard input appended to the diary\n"
    "  --format           jrnl (default), json, or markdown (export only)\n"
    "  Exit status 1: diary in use, wrong password or a file error; 2: bad input\n"
    "  (nothing imported); 3: a damaged record exported.\n"
    "\n"
    "Settings (environment):\n"
    "  HELP             directory of the help files\n"
    "  PENWICK_KEY      scrambling key: 22 printable ASCII punctuation characters\n"
    "  PENWICK_PRINTER  where printing goes: a device, FIFO or file path; unset,\n"
    "                   the parallel ports /dev/lp0-3 or the default print queue\n"
    "\n"
    "The scrambling hides a diary from a casual look; it is not encryption. Sealing is.\n";

}  // namespace

int main(int argc, char** argv) {
  // One call both recognises the mode and runs it; a false return lets the later tests see the
  // same arguments. The result is declared in the if so that it lives just as long as this branch.
  if (penwick::CommandResult sealed; penwick::RunSealingMode(argc, argv, sealed)) {
    std::fputs(sealed.out.c_str(), stdout);
    std::fputs(sealed.err.c_str(), stderr);
    return sealed.status;
  }
  // Both tests take argc as well as argv, so they need no guard here. For "--merge A.cat B.cat"
  // the first test is false and the second true, and the choice below then falls to
  // RunMergeCopyMode.
  if (penwick::IsMergeDriverMode(argc, argv) || penwick::IsMergeCopyMode(argc, argv)) {
    penwick::CommandResult merged = penwick::IsMergeDriverMode(argc, argv)
                                        ? penwick::RunMergeDriverMode(argc, argv)
                                        : penwick::RunMergeCopyMode(argc, argv);
    std::fputs(merged.out.c_str(), stdout);
    std::fputs(merged.err.c_str(), stderr);
    return merged.status;
  }
  // The count is checked first because argv[1] is a null pointer when there are no arguments.
  if (argc > 1 && penwick::IsTransferOption(argv[1])) {
    penwick::TransferRequest request;
    std::string error;
    // Parsing finishes before the transfer is started, so a bad option ends the run with input and
    // diary untouched by it.
    if (!penwick::ParseTransferArguments(argc, argv, request, error)) {
      std::fprintf(stderr, "penwick: %s\n", error.c_str());
      std::fputs(kUsage, stderr);
      return penwick::kExitBadSetting;
    }
    return penwick::RunDiaryTransfer(request, STDIN_FILENO, STDOUT_FILENO, stderr);
  }
  if (argc > 1) {
    // The count must be exactly 2. "penwick --help x" has 3, falls past both tests and is reported
    // as unexpected argument 'x'; argv[2] is certain to exist there, since the two-argument forms
    // have already returned.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return penwick::kExitOk;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("penwick %s\n", PENWICK_VERSION);
      return penwick::kExitOk;
    }
    // Name the first argument not understood: an unknown one, or one after --help or --version.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0)
      std::fprintf(stderr, "penwick: unexpected argument '%s' after %s\n", argv[2], argv[1]);
    else
      std::fprintf(stderr, "penwick: unknown option '%s'\n", argv[1]);
    std::fputs(kUsage, stderr);
    return penwick::kExitBadSetting;
  }
  // Until this call the process is in the "C" locale, and nl_langinfo(CODESET) would not report
  // the user's character set. It therefore has to come before the interactive program starts.
  std::setlocale(LC_ALL, "");
  std::string error;
  // Checked before the terminal is started, so the message lands on the ordinary screen. It is
  // printed as it comes, without the "penwick: " prefix used for the other errors.
  if (!penwick::CheckSettings(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return penwick::kExitBadSetting;
  }
  penwick::TerminalBackend terminal;
  if (!terminal.Start(error)) {
    std::fprintf(stderr, "penwick: %s\n", error.c_str());
    return 1;
  }
  penwick::RunResult result = penwick::RunPenwick(terminal);
  // Stopped before the message is printed, so that the text does not go out while the backend
  // still has the terminal. The result is held by value and outlives the stop.
  terminal.Stop();
  if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
  return result.status;
}
