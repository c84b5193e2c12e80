// The command routines of the main menu. Each returns the place where control goes next.
#pragma once

#include <string>
#include <vector>

#include "app/state.h"

namespace penwick {

Place SelectDiary();
Place MainMenu();
Place EditEntry();          // 11, and after Open and Import
Place SaveEntry();          // 13
Place ExitProgram();        // 14
Place ActiveDiary();        // 21
Place OpenOrDeleteEntry();  // 12 and 22: BuildEntryList, then ShowEntryList
Place ShowEntryList();      // also after Search
Place SearchEntries();      // 23
Place ShowDiaryInfo();      // 24
Place ExportEntry();        // 31
Place ImportEntry();        // 32
Place PrintCommand();       // 41, 42
Place LockScreen();         // bar title 5

// Helpers of the selection and the commands.
Place ProgramStart();
// Place::MainMenu with the new diary open, Place::SelectDiary back to the list, Place::End.
Place CreateDiary();
void BuildEntryList();
Place DeleteEntry(int line);
void ShowCredits();
std::string RemoveBlanks(const std::string& text);
// The password window: three attempts at program.currentPassword; true when one matched.
bool AskPassword();
// A dialog window with one line, closed after a key or two seconds.
void ShowNotice(const std::string& text);

struct DiaryName {
  std::string file;    // the real name in the directory
  std::string listed;  // padded to 12, or shortened to fit the diary list
};
// Regular files of the current directory whose names end in ".cat" in any case, by name;
// at most limit of them.
std::vector<DiaryName> FindDiaryFiles(size_t limit);

}  // namespace penwick
