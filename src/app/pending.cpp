// Commands whose routines are not written yet: each goes back to the menu bar. The next
// developer replaces this file.
#include "app/commands.h"

Place SearchEntries() { return Place::MainMenu; }
Place ExportEntry() { return Place::MainMenu; }
Place ImportEntry() { return Place::MainMenu; }
Place PrintCommand() { return Place::MainMenu; }
Place LockScreen() { return Place::MainMenu; }
