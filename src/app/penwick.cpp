#include "app/penwick.h"

#include <utility>

#include "app/commands.h"
#include "app/entrytext.h"
#include "app/recovery.h"
#include "app/replaceddiary.h"
#include "app/session.h"
#include "host/crashkeep.h"
#include "host/files.h"
#include "host/programend.h"
#include "kit/windows.h"
#include "services/clock.h"

namespace penwick {

namespace {

void StopEverything(Session& s) {
  SetClock(2, 60, 49, 0, 0);
  s.CloseDiary();
  s.sealedOrigin.Wipe();
}

// The report of an abnormal end, followed by where the unsaved entry went.
void AddKeptEntry(Session& s, std::string& message) {
  ForgetSavedIfReplaced(s, true);
  std::string kept = KeepUnsavedEntry(s);
  if (kept.empty()) return;
  message += message.empty() ? kept : "\n" + kept;
}

// Journals the run's opens left alone, told after the terminal is restored.
void AddIgnoredJournals(const Session& s, std::string& message) {
  std::string lines;
  for (const std::string& line : s.diary.IgnoredJournals()) lines += "penwick: " + line + "\n";
  if (lines.empty()) return;
  if (message.empty()) lines.pop_back();
  message = lines + message;
}

}  // namespace

bool CheckSettings(const Settings& settings, std::string& error) {
  std::string key;
  bool mouse, paste;
  return ScramblingKeyFrom(settings, key, error) && MouseSettingFrom(settings, mouse, error) &&
         PasteSettingFrom(settings, paste, error);
}

bool MouseSettingFrom(const Settings& settings, bool& on, std::string& error) {
  const std::string& v = ValueOr(settings.mouse);
  on = v == "1" || (v.empty() && !settings.screen);
  if (v.empty() || v == "0" || v == "1") return true;
  error = "PENWICK_MOUSE must be 0 (mouse off) or 1 (mouse on)";
  return false;
}

bool PasteSettingFrom(const Settings& settings, bool& on, std::string& error) {
  const std::string& v = ValueOr(settings.paste);
  on = v != "0";
  if (v.empty() || v == "0" || v == "1") return true;
  error = "PENWICK_PASTE must be 0 (bracketed paste off) or 1 (on)";
  return false;
}

RunResult RunPenwick(Backend& backend, Settings settings) {
  Session session(backend, std::move(settings));
  return RunPenwick(session);
}

RunResult RunPenwick(Session& s) {
  std::string key, error;
  if (!ScramblingKeyFrom(s.settings, key, error)) return {kExitBadSetting, error};
  s.scrambling = ScramblingCodec(key);
  try {
    Place place = ProgramStart(s);
    while (place != Place::End) {
      // A crash from here to the next step keeps what an end would keep now.
      PrepareCrashKeep(s);
      switch (place) {
        case Place::SelectDiary: place = SelectDiary(s); break;
        case Place::Calendar: place = ShowCalendar(s); break;
        default: place = MainMenu(s); break;
      }
    }
  } catch (const ProgramEnd& end) {
    RunResult result{end.status, end.message};
    // A test's key script running out is not an end a user meets.
    if (end.status != kExitScriptEnded) AddKeptEntry(s, result.message);
    DisarmCrashKeep();
    AddIgnoredJournals(s, result.message);
    StopEverything(s);
    return result;
  }
  // Every end keeps an unsaved entry: three wrong passwords, Escape in the diary list (after
  // Active Diary carried the entry there), and Exit, which kept it before it closed the diary.
  RunResult result{s.program.exitStatus, s.program.endReport};
  AddKeptEntry(s, result.message);
  DisarmCrashKeep();
  AddIgnoredJournals(s, result.message);
  StopEverything(s);
  return result;
}

Place ProgramStart(Session& s) {
  s.program.createdFlag = 0;
  RemoveStaleScratchFiles();
  RemoveUnheldFiles(".", kExportScratchPrefix);
  SetTextMode(80, 50);
  ClearScreen();
  s.program.screenRows = 50;
  return Place::SelectDiary;
}

}  // namespace penwick
