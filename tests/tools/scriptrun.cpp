// Runs the whole program headless from a key script, in the current directory, and exits with
// its status; the end message goes to standard error. Used where a test needs a separate
// process (fault injection, kills) without a terminal.
//
// Script lines: "text LITERAL" types each byte; "key NAME [N]" presses a named key N times;
// "pause MS" lets virtual time pass; "if-screen TEXT" ... "end" types the lines between only
// when the screen shows TEXT by then. PENWICK_SCRIPT_CLOCK="Y-M-D h:m:s" sets the wall clock;
// PENWICK_SCRIPT_SCREEN=FILE receives the last screen.
// With the arguments of a whole-diary mode, or of --seal or --unseal, it runs that mode instead.
// PENWICK_SCRIPT_SMALL_SEAL=1 seals (and accepts) diaries with the smallest key-derivation
// limits, so that a run opening a sealed diary does not spend half a second on its key.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/penwick.h"
#include "cli/commandline.h"
#include "host/settings.h"
#include "memory/memorybackend.h"
#include "pc/keys.h"
#include "terminal/printer.h"

using namespace penwick;

namespace {

// Adds one script line to the backend's keys; false when it is not a script line.
bool AddLine(const std::string& line, MemoryBackend& backend) {
  std::string word = line.substr(0, line.find(' '));
  std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
  if (word == "text") {
    backend.Text(rest);
  } else if (word == "pause") {
    backend.Pause(std::atoi(rest.c_str()));
  } else if (word == "key") {
    std::istringstream parts(rest);
    std::string name;
    int count = 1;
    parts >> name >> count;
    std::optional<int16_t> code = key::Named(name);
    if (!code) return false;
    for (int i = 0; i < count; ++i) backend.Key(*code);
  } else {
    return false;
  }
  return true;
}

// The lines from an "if-screen TEXT" to its "end" are typed only when the screen shows TEXT
// once the keys before them are used up, so that one script can answer a prompt that comes
// back after a failure.
struct Block {
  std::string condition;  // empty: always
  std::vector<std::string> lines;
};

class ScriptBackend : public MemoryBackend {
 public:
  std::deque<Block> blocks;

  bool ReadKey(int timeoutMs, int16_t& key) override {
    if (!busy_) Feed();
    return MemoryBackend::ReadKey(timeoutMs, key);
  }
  bool ReadKeyWhileBusy(int timeoutMs, int16_t& key) override {
    busy_ = true;
    bool got = MemoryBackend::ReadKeyWhileBusy(timeoutMs, key);
    busy_ = false;
    return got;
  }
  bool InputEnded() override {
    Feed();
    return MemoryBackend::InputEnded();
  }
  // With PENWICK_PRINTER set, printing goes where the program itself would send it.
  int PrinterStatus(int port) override {
    return realPrinter_ ? LinuxPrinterStatus(port) : MemoryBackend::PrinterStatus(port);
  }
  PrinterResult PrinterWrite(std::string_view bytes) override {
    return realPrinter_ ? LinuxPrinterWrite(bytes) : MemoryBackend::PrinterWrite(bytes);
  }

 private:
  void Feed() {
    while (KeysLeft() == 0 && !blocks.empty()) {
      Block block = std::move(blocks.front());
      blocks.pop_front();
      if (!block.condition.empty() && !ScreenShows(block.condition)) continue;
      for (const std::string& line : block.lines) AddLine(line, *this);
    }
  }
  static bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= ScreenRows(); ++row)
      if (RowText(TheScreen().visualPage, row).find(text) != std::string::npos) return true;
    return false;
  }
  bool busy_ = false;
  bool realPrinter_ = CurrentSettings().printer.has_value();
};

bool LoadScript(std::istream& in, ScriptBackend& backend) {
  std::string line;
  backend.blocks.emplace_back();
  MemoryBackend check;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("if-screen ", 0) == 0) {
      backend.blocks.push_back({line.substr(10), {}});
    } else if (line == "end") {
      backend.blocks.emplace_back();
    } else {
      if (!AddLine(line, check)) return false;
      backend.blocks.back().lines.push_back(line);
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings = ReadSettings();
  settings.smallSealLimits = std::getenv("PENWICK_SCRIPT_SMALL_SEAL") != nullptr;
  SettingsScope settingsScope(settings);
  auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "pw_fault_arm"));
  // A command-line mode, found as the program finds it and counted from its start.
  if (FindCommandMode(argc, argv) != nullptr) {
    if (arm) arm();
    return RunCommandLine(argc, argv, settings, CommandIo{});
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: penwick_script KEYSCRIPT | penwick_script --import-diary ...\n");
    return 2;
  }
  ScriptBackend backend;
  std::ifstream file(argv[1]);
  if (!file || !LoadScript(file, backend)) {
    std::fprintf(stderr, "penwick_script: cannot read %s\n", argv[1]);
    return 2;
  }
  if (const char* clock = std::getenv("PENWICK_SCRIPT_CLOCK")) {
    WallClock c;
    std::sscanf(clock, "%d-%d-%d %d:%d:%d", &c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second);
    backend.SetClock(c);
  }
  // Under the fault injector, its counting starts now that the script has been read.
  if (arm) arm();
  RunResult result = RunPenwick(backend, settings);
  // The last screen, for a look at where a script went astray.
  if (const char* dump = std::getenv("PENWICK_SCRIPT_SCREEN")) {
    std::ofstream out(dump);
    for (int row = 1; row <= ScreenRows(); ++row) out << RowText(TheScreen().visualPage, row) << "\n";
  }
  if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
  return result.status;
}
