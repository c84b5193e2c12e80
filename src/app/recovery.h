// The entry in memory kept on disk when the program ends abnormally (a fatal error, *Break*, a
// signal, a terminal that went away), so that Import can bring it back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/entrytext.h"
#include "pc/machine.h"

namespace penwick {

class Session;

// The entry in memory (the edit box's text when the end came while it was open) when it says
// something other than what was last loaded from or saved to a diary; nothing for a blank text.
std::optional<std::string> UnsavedEntryText(const Session& s);

// Writes text in the export form to a new file penwick-unsaved-YYYYMMDD-HHMMSS.txt (a number
// added when that name is taken) in dir, mode 0600, flushed to disk. 0 with the file's path,
// or the errno of the failure, which leaves no file behind.
int WriteRecoveryFile(const std::string& dir, const WallClock& when, TextCharset charset,
                      const std::string& text, std::string& path);

// The same for any bytes, in a file named with extension (".txt", ".cat").
int WriteRecoveryBytes(const std::string& dir, const WallClock& when, const std::string& extension,
                       std::string_view bytes, std::string& path);

// Where an unsaved entry is kept, in order: the open diary's directory (the current one when
// none is open), then $HOME.
std::vector<std::string> RecoveryPlaces(const Session& s);

// The one step of an abnormal end: keeps the unsaved entry, if any, in the diary's directory
// or else in $HOME, and answers the line for the end report: "Unsaved entry kept in PATH",
// "Unsaved entry could not be kept: MESSAGE", or "" when nothing needed keeping.
// When the entry may hold a sealed diary's text (Session::sealedOrigin), it is kept sealed:
// in the open sealed diary, or in a new one-entry sealed diary (sealedrecovery.h), never in
// the clear. keptIn, when given, is set to the file that took it ("" when none did).
std::string KeepUnsavedEntry(Session& s, std::string* keptIn = nullptr);

// Before Entry's new-entry form, Open, a search result or Import replaces the entry in memory:
// keeps it as an end of the program would, and says where in a notice ("Unsaved entry kept
// in", the file's name). True when the command may go on: nothing needed keeping, or it was
// kept. False, after a notice saying why, when it could not be kept: the entry stays.
bool KeepEntryBeforeReplacing(Session& s);

// Makes what a crash keeps (host/crashkeep.h) what an end would keep now: the unsaved
// entry in the export form, where it would go, and whether it may be written at all (never
// an entry that may hold a sealed diary's text).
void PrepareCrashKeep(const Session& s);

}  // namespace penwick
