// The command routines of the main menu, each working on the run's session. Each returns the
// place where control goes next.
#pragma once

#include <string>
#include <vector>

#include "app/session.h"
#include "app/state.h"

namespace penwick {

Place SelectDiary(Session& s);
Place MainMenu(Session& s);
Place EditEntry(Session& s);          // 11, and after Open and Import
Place SaveEntry(Session& s);          // 13
Place ExitProgram(Session& s);        // 14
Place ActiveDiary(Session& s);        // 21
Place OpenOrDeleteEntry(Session& s);  // 12 and 22: BuildEntryList, then ShowEntryList
Place ShowEntryList(Session& s);      // also after Search
Place SearchEntries(Session& s);      // 23
Place ShowDiaryInfo(Session& s);      // 24
Place ExportEntry(Session& s);        // 31
Place ImportEntry(Session& s);        // 32
Place PrintCommand(Session& s);       // 41, 42
Place LockScreen(Session& s);         // bar title 5
Place ShowCalendar(Session& s);       // F2 on the bar, and back from a day's entries
// Closes the calendar's window, when it is open, and forgets its counts.
void CloseCalendar(Session& s);

// Helpers of the selection and the commands.
Place ProgramStart(Session& s);
// Place::MainMenu with the new diary open, Place::SelectDiary back to the list, Place::End.
Place CreateDiary(Session& s);
void BuildEntryList(Session& s);
Place DeleteEntry(Session& s, int line);
void ShowCredits();
// The password window: three attempts at program.currentPassword, or for a sealed diary at
// the key its header holds (program.currentPassword is set from the header once one opens it).
// Unreadable: a sealed header that no password opens (damaged, and no entry proves the
// password). HeaderDamaged: the password opened a sealed diary's entries, but its header is
// damaged; the diary is open with the typed password as program.currentPassword.
enum class PasswordResult { Accepted, Refused, Unreadable, HeaderDamaged };
PasswordResult AskPassword(Session& s);
// A dialog window with one line (or two), closed after a key or two seconds.
void ShowNotice(const std::string& text, const std::string& second = "");

struct DiaryName {
  std::string file;    // the real name in the directory
  std::string listed;  // padded to 12, or shortened to fit the diary list
};
// Opens the listed diary and reads its header: a scrambled diary's password into
// program.currentPassword, a sealed diary with the sealing codec (its password is known once
// AskPassword opens it). False, after telling the user, when the diary cannot be opened now.
bool OpenListedDiary(Session& s, const DiaryName& listed);

// Regular files of the current directory whose names end in ".cat" in any case, by name;
// at most limit of them.
std::vector<DiaryName> FindDiaryFiles(size_t limit);

}  // namespace penwick
