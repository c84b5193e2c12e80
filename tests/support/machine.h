// The lower layers' state of one run (machine, window stack, clock) for a test, fuzzer or
// benchmark that drives controls without a whole session: current while it lives.
#pragma once

#include "kit/windows.h"
#include "platform/platform.h"
#include "services/clock.h"

namespace penwick {

struct TestMachine {
  explicit TestMachine(Backend& backend)
      : machineScope(machine, backend), windowScope(windows), clockScope(clock) {}
  TestMachine(const TestMachine&) = delete;
  TestMachine& operator=(const TestMachine&) = delete;

  Machine machine;
  WindowStack windows;
  ClockState clock;
  MachineScope machineScope;
  WindowStackScope windowScope;
  ClockScope clockScope;
};

}  // namespace penwick
