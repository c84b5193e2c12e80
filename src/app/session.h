// One run of the program: every piece of its mutable state in one place. RunPenwick builds a
// session for each run, so that a run starts fresh by construction and ends by destroying it;
// a test builds its own to look at it afterwards.
#pragma once

#include <utility>

#include "app/state.h"
#include "diary/diary.h"
#include "diary/record.h"
#include "diary/scramble.h"
#include "diary/sealedformat.h"
#include "diary/sealing.h"
#include "help/helpviewer.h"
#include "host/cp437.h"
#include "host/passwordline.h"
#include "host/settings.h"
#include "kit/windows.h"
#include "pc/machine.h"
#include "services/clock.h"
#include "services/runscopes.h"

namespace penwick {

// The sealed diary whose text the entry in memory may hold: its key and its header record as
// stored, in secure memory, so that the entry can be kept sealed (never in the clear) after
// that diary has closed or failed to take it.
struct SealedOrigin {
  SealedKey key;
  SecretBytes header;
  bool Held() const { return key.Held(); }
  void Wipe() {
    key.Wipe();
    header.Wipe();
  }
};

// The lower layers' state of the run (settings, machine, window stack, clock) is the session's
// scope bundle, current while the session lives.
class Session : public RunScopes {
 public:
  // The controls ask for help through the call the session installs: the help viewer.
  explicit Session(Backend& backend, Settings runSettings = ReadSettings())
      : RunScopes(backend, std::move(runSettings)) {
    windows.help = ShowHelp;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The records the commands read and write.
  ProgramState program;
  MenuState menu;
  CurrentEntry entry;
  EntryList entries;
  CalendarState calendar;

  // The diary's codec, the one open diary file and the record buffer every record passes through.
  ScramblingCodec scrambling;
  Diary diary{scrambling};
  RecordBuffer recordBuffer;
  // The codec of a sealed diary, holding its key only while that diary is open.
  SealingCodec sealing{SealCostOf(settings)};
  // Held from the opening of a sealed diary while the entry in memory may hold its text.
  SealedOrigin sealedOrigin;

  // Closes the open diary, if any, and wipes a sealed diary's key and the diary's password:
  // every diary is opened anew as a scrambled one until its header says otherwise.
  void CloseDiary() {
    diary.Close();
    sealing.Lock();
    diary.UseCodec(scrambling);
    WipeText(program.currentPassword);
  }

  TextCharset textCharset = TextCharset::FromLocale;
};

}  // namespace penwick
