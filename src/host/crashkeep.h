// What a crash of the program (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) keeps of the entry in
// memory. A crashing process may do only what is safe inside a signal handler, so everything is
// made ready beforehand: the program arms a plan whenever what an end would keep changes (where
// it goes, the text, whether it may be written in the clear), and while the edit box is open
// it hands over its lines after every change. The crash handler then only joins the words,
// opens a new file, writes, flushes and says where, with no allocation and no lock.
//
// The plan lives in the process, as the signal handler does; each record is written into the
// one of two copies that the handler does not read, then made the one it reads.
#pragma once

#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace penwick {

struct CrashKeepPlan {
  // The entry in the export form (one line, CR LF) when it is unsaved; empty: nothing to keep.
  std::string exportForm;
  // What was last loaded or saved (code page 437 bytes): edited lines with the same words are
  // not unsaved.
  std::string keptText;
  // The entry may hold a sealed diary's text: it is never written, only said to be lost.
  bool sealed = false;
  bool utf8 = true;  // text files are UTF-8; else the screen's own bytes
  // Absolute folders to try in turn.
  std::vector<std::string> places;
};

// Makes plan the one a crash follows, with its text as the entry.
void ArmCrashKeep(const CrashKeepPlan& plan);
// From now until the next ArmCrashKeep the entry is these lines of an edit box (line ends
// count as blanks, as the box hands its text back); the plan armed last says the rest.
void NoteEditedLines(std::span<const std::string> boxLines);
// Nothing is kept by a crash from now on (the entry was kept another way, or the run is over).
void DisarmCrashKeep();

// Inside a crash handler: keeps the entry as the plan says, in a new file
// penwick-unsaved-YYYYMMDD-HHMMSS.txt (mode 0600; "-2" to "-100" before the extension when the
// name is taken) in the first place that takes it, flushed with its folder, and writes the
// report line to reportFd: "Unsaved entry kept in PATH", "Unsaved entry could not be kept:
// MESSAGE", or, for a sealed diary's text, "Unsaved entry could not be kept". Only
// async-signal-safe calls.
void KeepEntryOnCrash(int reportFd);

// The pieces of the crash path, for tests. Each writes into out, which the caller sizes.
// The words of count lines of width cells each, single blanks between them.
size_t JoinLineWords(const char* cells, size_t count, size_t width, char* out);
// Whether two texts hold the same words, blanks between them not counted.
bool SameWords(std::string_view a, std::string_view b);
// text in the export form: code page 437 bytes as UTF-8 (3 bytes at most each) or as they
// stand, then CR LF.
size_t EncodeExportForm(std::string_view text, bool utf8, char* out);
// "YYYYMMDD-HHMMSS" of the moment t seconds since the epoch, offset seconds east of UTC; out
// takes 16 bytes, the last a NUL.
void StampOf(time_t t, long offset, char* out);

}  // namespace penwick
