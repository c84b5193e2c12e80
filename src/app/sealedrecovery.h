// Keeping the unsaved entry on an abnormal end when it may hold a sealed diary's text: never as
// a plain file, but sealed, as a new entry of the open sealed diary.
#pragma once

#include <optional>
#include <string>

namespace penwick {

class Session;

// Nothing when no sealed diary was opened in this run (a plain recovery file may then keep the
// text). Otherwise appends text to the open sealed diary as an entry headed "(recovered)"
// and answers the line for the end report: "Unsaved entry kept in FILE as entry N, headed
// (recovered)", or "Unsaved entry could not be kept: ..." when no sealed diary is open or the
// write fails.
std::optional<std::string> KeepInSealedDiary(Session& s, const std::string& text);

}  // namespace penwick
