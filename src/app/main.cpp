#include <clocale>
#include <cstdio>

#include "app/penwick.h"
#include "platform/programend.h"
#include "platform/terminal.h"

int main() {
  std::setlocale(LC_ALL, "");
  std::string error;
  if (!CheckSettings(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return kExitBadSetting;
  }
  TerminalBackend terminal;
  if (!terminal.Start(error)) {
    std::fprintf(stderr, "penwick: %s\n", error.c_str());
    return 1;
  }
  RunResult result = RunPenwick(terminal);
  terminal.Stop();
  if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
  return result.status;
}
