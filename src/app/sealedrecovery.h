// Keeping the unsaved entry when it may hold a sealed diary's text: never as a plain file, but
// sealed, as a new entry of the open sealed diary, or else as the one entry of a new sealed
// diary that the same password opens.
#pragma once

#include <optional>
#include <string>

namespace penwick {

class Session;

// Nothing when the entry in memory holds no sealed diary's text (no Session::sealedOrigin; a
// plain recovery file may then keep it). Otherwise keeps text sealed and answers the line for
// the end report:
//   "Unsaved entry kept in FILE as entry N, headed (recovered)": appended to the open sealed
//     diary (when it is still the file this run opened or last wrote);
//   "Unsaved entry kept in PATH, a sealed diary that opens with the diary's password": a new
//     file penwick-unsaved-YYYYMMDD-HHMMSS.cat (mode 0600, flushed) beside the diary or in
//     $HOME, the sealed diary's own header followed by the entry, headed (recovered);
//   "Unsaved entry could not be kept: MESSAGE" when neither could be written.
// keptIn, when given, is set to the file that took the text (FILE or PATH), else "".
std::optional<std::string> KeepInSealedDiary(Session& s, const std::string& text,
                                             std::string* keptIn = nullptr);

// Whether the entry in memory may hold a sealed diary's text, so that it must be kept sealed.
bool EntryMayHoldSealedText(const Session& s);

// The entry in memory no longer holds a sealed diary's text (it was saved into a scrambled
// diary, or replaced by one that never came from a sealed diary): the kept key is wiped.
void ForgetSealedOrigin(Session& s);

}  // namespace penwick
