#include "app/state.h"

ProgramState program;
MenuState menu;
CurrentEntry entry;
EntryList entries;

void ResetProgramState() {
  program = ProgramState{};
  menu = MenuState{};
  entry = CurrentEntry{};
  entries = EntryList{};
}
