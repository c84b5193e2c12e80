#include "app/penwick.h"

#include <cstdlib>

#include "app/commands.h"
#include "app/diaryfile.h"
#include "kit/windows.h"
#include "platform/programend.h"
#include "services/clock.h"

namespace {

void StopEverything() {
  SetClock(2, 60, 49, 0, 0);
  if (DiaryFileOpen()) CloseDiaryFile();
}

}  // namespace

bool CheckSettings(std::string& error) { return LoadScramblingKey(std::getenv("PENWICK_KEY"), error); }

RunResult RunPenwick(Backend& backend) {
  std::string error;
  if (!CheckSettings(error)) return {kExitBadSetting, error};
  InstallBackend(&backend);
  ResetWindows();
  SetClock(2, 60, 49, 0, 0);
  if (DiaryFileOpen()) CloseDiaryFile();
  ResetProgramState();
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
