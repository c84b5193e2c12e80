// A diary replaced while it is open: git, a file-sync tool or a restore puts another file under
// the diary's name (or copies over it). Nothing is written into the file then; the diary is
// opened again by name, and the entry in memory is kept as after Active Diary.
#pragma once

#include <optional>

#include "app/state.h"

namespace penwick {

class Session;

// Nothing when the open diary is still the file this run opened or last wrote (or no diary is
// open): the same device, inode, length and header record, whatever its times say. A new file
// with the same bytes is taken in its place without a word. Otherwise as ReopenAsReplaced.
std::optional<Place> ReopenReplacedDiary(Session& s);

// An end or a switch with the diary replaced behind the program's back: the entry in memory
// counted as saved into the old file, which is gone from under the name; it now counts as
// unsaved, and is kept as any unsaved entry is. A failed read of the file is the fatal error,
// except atEnd (the program already ending), where it counts as a replacement.
void ForgetSavedIfReplaced(Session& s, bool atEnd = false);

// Closes the old file, shows "The diary file was replaced by another program", and opens the
// diary again by name, asking the password again when its header changed; the entry in memory
// then saves as a new entry (date and heading asked, no overwrite question), and counts as
// unsaved unless the diary now open holds its record. Answers where control goes: MainMenu
// with the diary open again, SelectDiary when it is gone or cannot be opened (the entry
// carried), End after three wrong passwords.
Place ReopenAsReplaced(Session& s);

}  // namespace penwick
