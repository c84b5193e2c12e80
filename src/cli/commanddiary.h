// A diary opened for a command-line mode that reads or writes its entries (the whole-diary
// modes, --add, --info): the file checked, locked and repaired as the program's own open does,
// the password asked as every mode asks it, and the codec the diary needs, held until the mode
// ends.
#pragma once

#include <cstdio>
#include <string>

#include "cli/passwordprompt.h"
#include "diary/diary.h"
#include "diary/record.h"
#include "diary/scramble.h"
#include "diary/sealing.h"
#include "formats/entryshape.h"
#include "host/settings.h"

namespace penwick {

inline constexpr int kExitBadInput = 2;
inline constexpr int kExitDamaged = 3;

// Today's date on the local clock.
CivilDate LocalToday();
// The columns of the terminal that descriptor fd is, or 79 when it is none.
int TerminalColumns(int fd);

class CommandDiary {
 public:
  CommandDiary(const Settings& settings, std::FILE* err);
  CommandDiary(const CommandDiary&) = delete;
  CommandDiary& operator=(const CommandDiary&) = delete;

  // Opens and locks the diary at path and checks the password from source. A mode that only
  // reads may read a diary the user cannot write, as it is. 0, or the exit status after the
  // one line that says why.
  enum class Access { Write, ReadMayDo };
  int Open(const std::string& path, const PasswordSource& source, Access access);

  Diary& File() { return diary_; }
  // Record 1 in the clear, its password field blanked.
  const RecordBuffer& Header() const { return header_; }
  // A sealed diary whose header is damaged; its entries opened with the password.
  bool HeaderDamaged() const { return headerDamaged_; }
  // A line on the messages.
  void Say(const std::string& line) const;
  // A file system failure of the diary layer: its one-line report, and the exit status.
  int Fail(const DiaryError& failure) const;

 private:
  void SayAbout(const std::string& what) const;

  const Settings& settings_;
  std::FILE* err_;
  std::string path_;
  ScramblingCodec codec_;
  SealingCodec sealing_;  // holds the key of a sealed diary until the mode ends
  Diary diary_;
  RecordBuffer header_;
  bool headerDamaged_ = false;
};

}  // namespace penwick
