#include "app/penwick.h"

#include <cstdlib>

#include "app/commands.h"
#include "kit/windows.h"
#include "platform/programend.h"
#include "services/clock.h"

namespace penwick {

namespace {

void StopEverything() {
  SetClock(2, 60, 49, 0, 0);
  diary.Close();
}

}  // namespace

bool CheckSettings(std::string& error) {
  std::string key;
  return ScramblingKeyFrom(std::getenv("PENWICK_KEY"), key, error);
}

RunResult RunPenwick(Backend& backend) {
  std::string key, error;
  if (!ScramblingKeyFrom(std::getenv("PENWICK_KEY"), key, error)) return {kExitBadSetting, error};
  InstallBackend(&backend);
  ResetWindows();
  SetClock(2, 60, 49, 0, 0);
  diary.Close();
  ResetProgramState();
  scrambling = ScramblingCodec(key);
  try {
    Place place = ProgramStart();
    while (place != Place::End) place = place == Place::SelectDiary ? SelectDiary() : MainMenu();
  } catch (const ProgramEnd& end) {
    StopEverything();
    return {end.status, end.message};
  }
  StopEverything();
  return {program.exitStatus, ""};
}

Place ProgramStart() {
  program.createdFlag = 0;
  RemoveStaleScratchFiles();
  SetTextMode(80, 50);
  ClearScreen();
  program.screenRows = 50;
  return Place::SelectDiary;
}

}  // namespace penwick
