// The program-wide state records, each alive for the whole run of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/menu.h"
#include "diary/record.h"
#include "diary/search.h"
#include "formats/entrydays.h"

namespace penwick {

// Where control goes when a routine of the state machine is done. The top-level loop calls
// the routine for each place in turn, so the call depth never grows from pass to pass.
enum class Place { SelectDiary, MainMenu, Calendar, End };

// The open diary.
struct ProgramState {
  std::string currentDiaryName;  // as listed (padded to 12) or as typed plus ".cat"
  std::string diaryFileName;     // the real file in the current directory
  std::string currentPassword;
  int createdFlag = 0;
  int screenRows = 50;
  MenuList diaryList;
  std::vector<std::string> diaryFiles;  // the real file of diaryList[i], index i
  int diaryCount = 0;
  int selectedItem = 0;
  bool mainFrameOpen = false;
  int exitStatus = 0;     // with Place::End
  std::string endReport;  // told after the screen is restored: where Exit kept an unsaved entry
};

struct MenuState {
  int menuNumber = 0;
  int moved = 0;
  MenuList menuList;
  std::string listTitle;
  int commandCode = 0;
};

struct CurrentEntry {
  std::string entryText, entryDate, entryHeading, loadedDate, loadedHeading;
  int32_t currentRecord = 0;
  bool askOnSave = false, resumeEditing = false, noOverwriteQuestion = false, keepImportedText = false;
  // The record of the entry opened from this diary's list, followed through deletions (an
  // earlier entry deleted moves it down by one), and its bytes as stored when it was opened or
  // last written over: only that record may Save write over, and only while it still holds
  // them. 0 when the entry in memory is no opened one (a new entry, the opened one deleted, a
  // diary switch), whatever currentRecord says.
  int32_t openedRecord = 0;
  std::string openedStored;
  bool entryWindowOpen = false;
  // The text as last loaded from a diary or saved to one: an end of the program keeps the
  // entry in memory when it says something else. keptRecord is that record in the clear, held
  // while keptText came from one: a diary put in place of the open one must hold it for the
  // entry to count as saved.
  std::string keptText;
  RecordBuffer keptRecord;
  bool keptRecordHeld = false;
};

// The list keeps record numbers, not lines: each page's lines are read from the diary when the
// page is shown, so that neither time nor memory grows with the diary.
struct EntryList {
  std::vector<std::string> entryList;  // the page shown: line listStart + 1 at index 0
  int entryListLength = 0;
  int listStart = 0;
  bool searchMark = false;
  RecordRuns matchRecords;  // for a list filled by Search: line j is record matchRecords.At(j)
  // The list was filled by the calendar: matchRecords newest first, each line numbered by its
  // entry; a choice always opens, and Escape goes back to the calendar.
  bool daysMark = false;
};

// The calendar of F2 while its window is open, kept while the entry list of a day is shown
// over it: the counts per day read when it opened, today, and the day highlighted.
struct CalendarState {
  bool open = false;
  std::unique_ptr<DayCounts> counts;
  CivilDate today, day;
};

}  // namespace penwick
