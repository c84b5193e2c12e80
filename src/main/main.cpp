#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/penwick.h"
#include "cli/commandline.h"
#include "host/programend.h"
#include "host/settings.h"
#include "terminal/terminal.h"

// With arguments, a command-line mode and no screens; without, the program on the terminal.
int main(int argc, char** argv) {
  // Before any password is read: a crash must leave no copy of one, of a key or of an entry.
  penwick::ForbidCoreDumps();
  const penwick::Settings settings = penwick::ReadSettings();
  penwick::SettingsScope settingsScope(settings);
  // "penwick --" names no mode: the program, as without arguments.
  const bool program = argc == 1 || (argc == 2 && std::strcmp(argv[1], "--") == 0);
  if (!program) return penwick::RunCommandLine(argc, argv, settings, penwick::CommandIo{});
  std::setlocale(LC_ALL, "");
  std::string error;
  if (!penwick::CheckSettings(settings, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return penwick::kExitBadSetting;
  }
  penwick::TerminalBackend terminal;
  bool mouse = true, paste = true;
  penwick::MouseSettingFrom(settings, mouse, error);
  penwick::PasteSettingFrom(settings, paste, error);
  terminal.SetMouseReports(mouse);
  terminal.SetBracketedPaste(paste);
  if (!terminal.Start(error)) {
    std::fprintf(stderr, "penwick: %s\n", error.c_str());
    return 1;
  }
  penwick::RunResult result = penwick::RunPenwick(terminal, settings);
  terminal.Stop();
  if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
  return result.status;
}
