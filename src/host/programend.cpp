/*
 * Turns failures into a thrown ProgramEnd, and errno values into run-time error numbers and texts.
 * FatalError takes the longest path: errno to number, number to message, both by table lookup,
 * then the report, then the throw. Nothing on that path prints, since whoever catches the
 * exception has the message and the exit status. NoCurrentState instead aborts on the spot, with
 * no unwinding.
 */
#include "host/programend.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/current.h"

namespace penwick {

void EndProgram(int status, std::string message) { throw ProgramEnd{status, std::move(message)}; }

namespace {

// Several errno values may share a number: ENOSPC, EDQUOT and EFBIG all give 61, "Disk full".
struct ErrnoNumber {
  int errnoValue, number;
};

// What each failure of the system means as a run-time error. Not listed: 57, Device I/O error.
// clang-format off
constexpr ErrnoNumber kErrnoNumbers[] = {
    {ENOMEM, 7},
    {ETIMEDOUT, 24}, {EAGAIN, 24},
    {EBADF, 52},
    {ENOENT, 53},
    {EIO, 57},
    {EEXIST, 58},    {ENOTEMPTY, 58},
    {ENOSPC, 61},    {EDQUOT, 61},       {EFBIG, 61},
    {ERANGE, 63},
    {EINVAL, 64},    {ENAMETOOLONG, 64}, {EILSEQ, 64},
    {EMFILE, 67},    {ENFILE, 67},
    {ENXIO, 68},     {ENODEV, 68},
    {EACCES, 70},    {EPERM, 70},        {EROFS, 70},
    {EXDEV, 74},
    {EISDIR, 75},    {ELOOP, 75},        {ETXTBSY, 75},      {EBUSY, 75},
    {ENOTDIR, 76},
};
// clang-format on

struct NumberMessage {
  int number;
  const char* message;
};

// clang-format off
constexpr NumberMessage kMessages[] = {
    {5, "Illegal function call"},  {7, "Out of memory"},         {14, "Out of string space"},
    {24, "Device timeout"},        {25, "Device fault"},          {27, "Out of paper"},
    {52, "Bad file name or number"}, {53, "File not found"},      {54, "Bad file mode"},
    {55, "File already open"},     {57, "Device I/O error"},      {58, "File already exists"},
    {61, "Disk full"},             {62, "Input past end of file"}, {63, "Bad record number"},
    {64, "Bad file name"},         {67, "Too many files"},        {68, "Device unavailable"},
    {70, "Permission denied"},     {71, "Disk not ready"},        {72, "Disk-media error"},
    {74, "Rename across disks"},   {75, "Path/File access error"}, {76, "Path not found"},
};
// clang-format on

}  // namespace

int RuntimeErrorNumber(int errnoValue) {
  for (const ErrnoNumber& e : kErrnoNumbers)
    if (e.errnoValue == errnoValue) return e.number;
  return 57;
}

// The text is a string literal, so the pointer stays valid for the whole run. Each number in
// kErrnoNumbers has a row in kMessages; one added there without a row here would read as a device
// error.
const char* RuntimeErrorMessage(int number) {
  for (const NumberMessage& m : kMessages)
    if (m.number == number) return m.message;
  return "Device I/O error";
}

std::string FatalMessage(int errnoValue) { return RuntimeErrorMessage(RuntimeErrorNumber(errnoValue)); }

std::string FatalReport(int errnoValue, const char* module, const char* routine, int line) {
  char padded[9];
  // Pads and cuts to eight characters: "files" gains three spaces, "programend" becomes
  // "programe". The ninth byte holds the terminator.
  std::snprintf(padded, sizeof padded, "%-8.8s", module);
  return FatalMessage(errnoValue) + " in module " + padded + " at address " + routine + ":" +
         std::to_string(line);
}

void FatalError(int errnoValue, const char* module, const char* routine, int line) {
  throw ProgramEnd{kExitFatal, FatalReport(errnoValue, module, routine, line), errnoValue};
}

bool ForbidCoreDumps() {
  const struct rlimit none { 0, 0 };
  // The hard limit drops to 0 too, and an unprivileged process cannot raise it again. The result
  // is kept so that prctl runs even after a failure here.
  const bool limited = setrlimit(RLIMIT_CORE, &none) == 0;
  return prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && limited;
}

void NoCurrentState(const char* what) {
  std::fprintf(stderr, "penwick: no %s installed\n", what);
  std::abort();
}

}  // namespace penwick
