#include "app/commands.h"
#include "app/recovery.h"
#include "app/sealedrecovery.h"
#include "controls/editbox.h"
#include "controls/fieldinput.h"
#include "controls/lineinput.h"
#include "controls/menu.h"
#include "host/crashkeep.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/dates.h"

namespace penwick {

namespace {

void NewEntryForm(Session& s) {
  s.entry.askOnSave = false;
  std::string date = FormatToday("U");
  ScopedWindow form(5, 7, 7, 49, 49, 2, 4, 3, 1);
  PromptTidy tidy;
  PrintAt(7, 9, "Enter the entry date: ", 48);
  FieldInput("0123456789/", date, 7, 32, 11, 0, 1);
  s.entry.entryDate = date;
  if (!s.entry.keepImportedText) s.entry.entryText.clear();
  s.entry.keepImportedText = false;
  // The text before is gone: a sealed diary's text is in memory only while one is open.
  if (!s.diary.IsSealed()) ForgetSealedOrigin(s);
  // A new entry: the record opened before no longer holds the text in memory.
  s.entry.openedRecord = 0;
  LocateCursor(9, 9);
  SetColour(0, 3);
  s.entry.entryHeading = PromptedInput("Enter Heading(10 spaces): ", true, false);
}

}  // namespace

Place EditEntry(Session& s) {
  // The new-entry form empties the text: what was not saved is kept first.
  if (!s.entry.resumeEditing && !s.entry.keepImportedText && !KeepEntryBeforeReplacing(s))
    return Place::MainMenu;
  // A text carried over from another diary has no loaded heading: it keeps its own.
  if (!s.entry.loadedHeading.empty()) s.entry.entryHeading = s.entry.loadedHeading;
  if (!s.entry.resumeEditing) NewEntryForm(s);
  PrintAt(6, 15, CenterText(s.entry.entryHeading, 50), 19);
  PrintAt(4, 27, "Press Escape to exit edit mode", 30);
  // One entry window at a time: the one of the previous run goes before the new one opens.
  if (s.entry.entryWindowOpen) CloseWindow(1);
  OpenWindow(7, 4, s.program.screenRows - 9, 74, 49, 2, 4, 6);
  s.entry.entryWindowOpen = true;
  SetColour(0, 3);
  // A crash while the box is open keeps its lines as they stand after each change.
  PrepareCrashKeep(s);
  EditBox(s.entry.entryText, 8, 5, s.program.screenRows - 3, 77, NoteEditedLines);
  s.entry.resumeEditing = false;
  PrintAt(4, 27, std::string(39, ' '), 17);
  PrintAt(4, 27, "You have not saved this entry", 30);
  PrintAt(6, 30, std::string(38, ' '), 17);
  return Place::MainMenu;
}

}  // namespace penwick
