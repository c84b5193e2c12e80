// The redo journal of one record write. Before a record's stored bytes go into the diary they
// are written, with where they go and a checksum, to a small file beside the diary and flushed
// with its directory; the journal is removed once the diary holds them. A program killed in the
// middle of the write (or a machine that lost power) leaves the journal behind, and the next
// open of the diary writes the record again from it, so that no record is left half written.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/files.h"

namespace penwick {

inline constexpr char kJournalPrefix[] = ".penwick-journal-";

// The directory a diary's journals go in: the one of the file itself, a link followed, so that
// every name of the diary finds them.
std::string JournalDirectory(const std::string& diaryPath);

class RecordJournal {
 public:
  RecordJournal() = default;
  ~RecordJournal();  // a journal still there is removed
  RecordJournal(const RecordJournal&) = delete;
  RecordJournal& operator=(const RecordJournal&) = delete;

  // Writes, locks and flushes the journal of bytes at offset of the diary that diary describes.
  // With cutAfter it is an undo journal: its replay also cuts the file after the bytes, which
  // takes back an append of many records as a whole. 0, or the errno of the failure, and then
  // no journal is left.
  int Write(const std::string& dir, const struct stat& diary, off_t offset, std::string_view bytes,
            bool cutAfter = false);
  // Removes the journal once the diary holds the record for good; one that cannot be unlinked
  // is emptied and flushed instead. 0, or the errno of the failure; either way it is not tried
  // again.
  int Remove();
  // Leaves the journal for the next open: the diary could not be put back as it was.
  void Keep();

 private:
  std::string path_;
  UniqueFd fd_;
};

// Writes again into the diary (fd, diary its status) the record of each journal in dir that
// is for this diary and that no running program holds, flushes the diary and removes the
// journal; a journal torn itself (its diary was never touched) is removed. With discard, the
// diary's journals are removed without being replayed: the file is new, and a journal that
// names it is for an older file that had the same inode. Journals of other diaries are left for
// their own next open. 0, or the errno of the failure.
int ReplayJournals(const std::string& dir, int fd, const struct stat& diary, bool discard);

}  // namespace penwick
