/*
 * Defines the global state and resets all of it except the diary and its codec.
 */
#include "app/state.h"

namespace penwick {

ProgramState program;
MenuState menu;
CurrentEntry entry;
EntryList entries;
ScramblingCodec scrambling;
// Stays below scrambling: globals in one file are constructed in order.
Diary diary(scrambling);
RecordBuffer recordBuffer;

void ResetProgramState() {
  program = ProgramState{};
  menu = MenuState{};
  entry = CurrentEntry{};
  entries = EntryList{};
  recordBuffer = RecordBuffer{};
}

}  // namespace penwick
