// The command routines of the main menu. Each returns the place where control goes next.
#pragma once

#include "app/state.h"

Place SelectDiary();
Place MainMenu();
Place EditEntry();         // 11, and after Open and Import
Place SaveEntry();         // 13
Place ExitProgram();       // 14
Place ActiveDiary();       // 21
Place OpenOrDeleteEntry(); // 12 and 22: BuildEntryList, then ShowEntryList
Place ShowEntryList();     // also after Search
Place SearchEntries();     // 23
Place ShowDiaryInfo();     // 24
Place ExportEntry();       // 31
Place ImportEntry();       // 32
Place PrintCommand();      // 41, 42
Place LockScreen();        // bar title 5
