/*
 * Ends the program by throwing a ProgramEnd that holds the exit status and a message, so the stack
 * unwinds to whoever catches it. For a system error, FatalError has FatalReport turn the errno
 * value into a short text and add the place it came from, then throws that with kExitFatal. No
 * call of EndProgram or FatalError returns to its caller.
 */
#include "platform/programend.h"

#include <cerrno>
#include <cstdio>

namespace penwick {

void EndProgram(int status, std::string message) { throw ProgramEnd{status, std::move(message)}; }

std::string FatalMessage(int errnoValue) {
  switch (errnoValue) {
    case ENOENT: return "File not found";
    case EACCES:
    case EPERM:
    case EROFS: return "Permission denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full";
    case EEXIST:
    case ENOTEMPTY: return "File already exists";
    case EIO: return "Device I/O error";
    case ENOTDIR: return "Path not found";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return "Bad file name";
    case EMFILE:
    case ENFILE: return "Too many files";
    case EXDEV: return "Rename across disks";
    case ENOMEM: return "Out of memory";
    case EISDIR:
    case ELOOP:
    case ETXTBSY:
    case EBUSY: return "Path/File access error";
    case EBADF: return "Bad file name or number";
    case ENXIO:
    case ENODEV: return "Device unavailable";
    case ETIMEDOUT: return "Device timeout";
    case EAGAIN: return "Device timeout";
    default: return "Device I/O error";
  }
}

std::string FatalReport(int errnoValue, const char* module, const char* routine, int line) {
  char padded[9];
  // The name is padded with blanks or cut to exactly eight characters, so "PC" gets six blanks;
  // the ninth byte is for the terminating zero.
  std::snprintf(padded, sizeof padded, "%-8.8s", module);
  return FatalMessage(errnoValue) + " in module " + padded + " at address " + routine + ":" +
         std::to_string(line);
}

void FatalError(int errnoValue, const char* module, const char* routine, int line) {
  EndProgram(kExitFatal, FatalReport(errnoValue, module, routine, line));
}

}  // namespace penwick
