// Runs the whole program headless from a key script, in the current directory, and exits with
// its status; the end message goes to standard error. Used where a test needs a separate
// process (fault injection, kills) without a terminal.
//
// Script lines: "text LITERAL" types each byte; "key NAME [N]" presses a named key N times;
// "pause MS" lets virtual time pass. PENWICK_SCRIPT_CLOCK="Y-M-D h:m:s" sets the wall clock.
// With the arguments of a whole-diary mode it runs that mode instead.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "app/diarytransfer.h"
#include "app/penwick.h"
#include "platform/keys.h"
#include "platform/memory.h"

using namespace penwick;

namespace {

bool LoadScript(std::istream& in, MemoryBackend& backend) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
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
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // "--export-diary ..." or "--import-diary ...": that command-line mode, counted from its start.
  if (argc > 1 && penwick::IsTransferOption(argv[1])) {
    penwick::TransferRequest request;
    std::string error;
    if (!penwick::ParseTransferArguments(argc, argv, request, error)) {
      std::fprintf(stderr, "penwick_script: %s\n", error.c_str());
      return 2;
    }
    if (auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "pw_fault_arm"))) arm();
    return penwick::RunDiaryTransfer(request, 0, 1, stderr);
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: penwick_script KEYSCRIPT | penwick_script --import-diary ...\n");
    return 2;
  }
  MemoryBackend backend;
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
  if (auto arm = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "pw_fault_arm"))) arm();
  RunResult result = RunPenwick(backend);
  if (!result.message.empty()) std::fprintf(stderr, "%s\n", result.message.c_str());
  return result.status;
}
