// The lower layers' state of one run (settings, machine, window stack, clock), each made the
// current one while the bundle lives. A session is built on it, and so is a test, fuzzer or
// benchmark that drives the controls without a whole session.
#pragma once

#include <utility>

#include "host/settings.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/clock.h"

namespace penwick {

struct RunScopes {
  // The settings are the environment's unless the caller brings its own; the machine is at
  // power-on, with backend.
  explicit RunScopes(Backend& backend, Settings runSettings = ReadSettings())
      : settings(std::move(runSettings)),
        settingsScope(settings),
        machineScope(machine, backend),
        windowScope(windows),
        clockScope(clock) {}
  RunScopes(const RunScopes&) = delete;
  RunScopes& operator=(const RunScopes&) = delete;

  Settings settings;
  Machine machine;
  WindowStack windows;
  ClockState clock;

 private:
  SettingsScope settingsScope;
  MachineScope machineScope;
  WindowStackScope windowScope;
  ClockScope clockScope;
};

}  // namespace penwick
