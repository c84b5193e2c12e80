// Leaves a journal as a save (or an import) killed before its first byte reached the diary,
// through the program's own journal code, for tests of what the next open does with it.
// "leavejournal DIARY RECORD HEADING": the save of an entry headed HEADING as record RECORD,
// scrambled with the default key. "leavejournal --undo DIARY LENGTH": the undo journal of an
// import into a diary that was LENGTH bytes long. Prints the journal's path.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "diary/journal.h"
#include "diary/record.h"
#include "diary/scramble.h"
#include "platform/settings.h"

int main(int argc, char** argv) {
  using namespace penwick;
  const bool undo = argc == 4 && std::string(argv[1]) == "--undo";
  if (argc != 4) {
    std::fprintf(stderr, "usage: leavejournal DIARY RECORD HEADING | leavejournal --undo DIARY LENGTH\n");
    return 2;
  }
  // The user's journal folder comes from the settings, as the program's does.
  const Settings settings = ReadSettings();
  SettingsScope settingsScope(settings);
  const std::string diary = undo ? argv[2] : argv[1];
  UniqueFd fd(OpenFile(diary, O_RDONLY | O_CLOEXEC));
  struct stat st;
  if (!fd.Valid() || StatFile(fd.Get(), st) != 0) {
    std::perror(diary.c_str());
    return 1;
  }
  const ScramblingCodec codec;
  RecordJournal journal;
  int err = 0;
  if (undo) {
    st.st_size = std::atoll(argv[3]);
    err = journal.Write(JournalDirectory(diary), fd.Get(), st, codec.RecordSize(), st.st_size, "", true);
  } else {
    const int32_t record = std::atoi(argv[2]);
    RecordBuffer plain;
    StoreField(plain, Field::Date, "12/24/93");
    StoreField(plain, Field::Heading, argv[3]);
    StoreField(plain, Field::Text, std::string("Written by ") + argv[3]);
    std::string stored(codec.RecordSize(), ' ');
    if (DiaryError e = codec.Encode(record, plain, stored.data())) {
      std::fprintf(stderr, "leavejournal: %s\n", e.Report().c_str());
      return 1;
    }
    const off_t offset = static_cast<off_t>(record - 1) * static_cast<off_t>(codec.RecordSize());
    err = journal.Write(JournalDirectory(diary), fd.Get(), st, codec.RecordSize(), offset, stored);
  }
  if (err != 0 || journal.Path().empty()) {
    std::fprintf(stderr, "leavejournal: no journal written (errno %d)\n", err);
    return 1;
  }
  std::printf("%s\n", journal.Path().c_str());
  journal.Keep();
  return 0;
}
