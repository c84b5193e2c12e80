// Leaves a journal or an append marker as a save (or an import) killed early leaves it, through
// the program's own code, for tests of what the next open does with it.
// "leavejournal DIARY RECORD HEADING": the save of an entry headed HEADING as record RECORD,
// scrambled with the default key, killed before its first byte reached the diary.
// "leavejournal --undo DIARY LENGTH": the undo journal of an import into a diary that was LENGTH
// bytes long, the bytes from there on as the import wrote them.
// "leavejournal --marker DIARY HEADING BYTES": the marker of the append of an entry headed
// HEADING, killed when BYTES of its bytes had reached the diary (they are written).
// Prints the path of the file left.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "diary/appendmarker.h"
#include "diary/journal.h"
#include "diary/record.h"
#include "diary/scramble.h"
#include "host/settings.h"

namespace {

using namespace penwick;

// The entry headed heading as record number record stores it.
std::string StoredEntry(const ScramblingCodec& codec, int32_t record, const std::string& heading) {
  RecordBuffer plain;
  StoreField(plain, Field::Date, "12/24/93");
  StoreField(plain, Field::Heading, heading);
  StoreField(plain, Field::Text, "Written by " + heading);
  std::string stored(codec.RecordSize(), ' ');
  if (DiaryError e = codec.Encode(record, plain, stored.data())) {
    std::fprintf(stderr, "leavejournal: %s\n", e.Report().c_str());
    std::exit(1);
  }
  return stored;
}

// What the file holds in [offset, offset + size).
std::string BytesAt(int fd, off_t offset, size_t size) {
  std::string bytes(size, '\0');
  size_t got = 0;
  ReadUpToAt(fd, bytes.data(), size, offset, got);
  bytes.resize(got);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool undo = argc == 4 && mode == "--undo", marker = argc == 5 && mode == "--marker";
  if (argc != 4 && !marker) {
    std::fprintf(stderr,
                 "usage: leavejournal DIARY RECORD HEADING | leavejournal --undo DIARY LENGTH | "
                 "leavejournal --marker DIARY HEADING BYTES\n");
    return 2;
  }
  // The user's journal folder comes from the settings, as the program's does.
  const Settings settings = ReadSettings();
  SettingsScope settingsScope(settings);
  const std::string diary = undo || marker ? argv[2] : argv[1];
  UniqueFd fd(OpenFile(diary, (marker ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  struct stat st;
  if (!fd.Valid() || StatFile(fd.Get(), st) != 0) {
    std::perror(diary.c_str());
    return 1;
  }
  const ScramblingCodec codec;
  const size_t size = codec.RecordSize();
  std::vector<std::string> lines;
  std::string path;
  int err = 0;
  if (marker) {
    const std::string stored =
        StoredEntry(codec, static_cast<int32_t>(st.st_size / static_cast<off_t>(size)) + 1, argv[3]);
    uint64_t hash = 0;
    AppendMarker left;
    err = HeaderHashOf(fd.Get(), size, hash);
    if (err == 0) err = left.Write(JournalDirectory(diary), fd.Get(), st, hash, stored, lines);
    const size_t bytes = std::min<size_t>(std::strtoul(argv[4], nullptr, 10), size);
    if (err == 0) err = WriteAllAt(fd.Get(), std::string_view(stored).substr(0, bytes), st.st_size);
    path = left.Path();
    left.Keep();
  } else if (undo) {
    // The diary as it was before the import: its length then, what it holds past it now.
    const off_t length = std::atoll(argv[3]);
    const std::string first = BytesAt(fd.Get(), length, size) + std::string(size, '\0');
    st.st_size = length;
    RecordJournal journal;
    err = journal.Write(JournalDirectory(diary), fd.Get(), st, size, length, "", first.substr(0, size), true,
                        lines);
    path = journal.Path();
    journal.Keep();
  } else {
    const int32_t record = std::atoi(argv[2]);
    const std::string stored = StoredEntry(codec, record, argv[3]);
    const off_t offset = static_cast<off_t>(record - 1) * static_cast<off_t>(size);
    RecordJournal journal;
    err = journal.Write(JournalDirectory(diary), fd.Get(), st, size, offset, stored,
                        BytesAt(fd.Get(), offset, size), false, lines);
    path = journal.Path();
    journal.Keep();
  }
  for (const std::string& line : lines) std::fprintf(stderr, "leavejournal: %s\n", line.c_str());
  if (err != 0 || path.empty()) {
    std::fprintf(stderr, "leavejournal: nothing written (errno %d)\n", err);
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
