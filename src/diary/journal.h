// The redo journal of one record write. Before a record's stored bytes go into the diary they
// are written, with where they go, the bytes they cover and a checksum, to a small file beside
// the diary and flushed with its directory; the journal is removed once the diary holds them. A
// program killed in the middle of the write (or a machine that lost power) leaves the journal
// behind, and the next open of the diary writes the record again from it, so that no record is
// left half written. An import's undo journal is the same file the other way round: it puts
// back what the first appended record covered and cuts the file there.
//
// Anyone who can create a file in the diary's folder can leave a file under a journal's name,
// and an old crash can leave one for a file that has since been replaced, or for another file
// that got the same inode: a journal is acted on only when CheckJournal says it is one this
// diary's owner wrote for the file as it is now, every byte of its place still the bytes the
// write found there or was about to put there.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diary/besidefiles.h"
#include "host/files.h"

namespace penwick {

// What a journal says about the write it covers.
struct JournalClaim {
  FileIdentity identity;    // the diary's
  off_t offset = 0;         // where its bytes go
  bool cutAfter = false;    // an undo journal: the file is cut after the bytes
  off_t oldLength = 0;      // the file's length before the write
  uint64_t headerHash = 0;  // of the stored header record, when the write is not to record 1
  std::string_view bytes;   // what the replay writes at offset
  // What the place holds otherwise: for a redo journal the bytes there before the write (as
  // many as the file had), for an undo journal what the append wrote there (its first record,
  // after a hole where that starts past the old end), one record.
  std::string_view alternative;
};

enum class JournalVerdict {
  Replay,        // written by the diary's owner (or this user) for the file as it is
  Stale,         // for an older file, another file, or a later state of this one: never replayed
  NotOwners,     // "not written by this diary's owner"
  NotOneRecord,  // "not one record of this diary"
};
// The reason a journal or marker left alone with verdict is told by (Replay: sound, but this
// user may not remove it).
IgnoredWhy IgnoredFor(JournalVerdict verdict);

// Whether each byte of the diary on fd in [offset, end) is the byte of one of the two at its
// place (a kill or a power loss leaves some of the one and some of the other); bytes past the
// end of either one match nothing there. 0, or the errno of the read.
int PlaceHoldsEither(int fd, off_t offset, off_t end, std::string_view one, std::string_view other,
                     bool& holds);

// The whole check of a journal of the diary open on diaryFd (diary its status, identity its
// identity): trusted (diary/besidefiles.h); written for this file; bounds of the diary's kind of
// record (a redo journal one record at a record's place, at most one record past the end, with
// the bytes it covers; an undo journal less than one record, cutting at the old length and
// never below the header record, with the whole first record); the file's length now between
// the old length and the end of the write; the header record as it was; and every byte of the
// record's place, as far as the file reaches, one of the bytes or of the alternative at its
// place. 0, or the errno of reading the diary.
int CheckJournal(const struct stat& file, int diaryFd, const struct stat& diary, const FileIdentity& identity,
                 const JournalClaim& claim, JournalVerdict& verdict);

class RecordJournal {
 public:
  RecordJournal() = default;
  ~RecordJournal();  // a journal still there is removed
  RecordJournal(const RecordJournal&) = delete;
  RecordJournal& operator=(const RecordJournal&) = delete;

  // Writes, locks and flushes the journal of bytes at offset of the diary open on fd (diary
  // its status, recordSize its records' size) in dir; alternative as in JournalClaim. Where dir
  // takes no new file, the journal goes to the user's journal folder (lines receives what is
  // said of it); where neither takes it, no journal is written and the write goes on without
  // one. With cutAfter it is an undo journal: its replay also cuts the file after the bytes,
  // which takes back an append of many records as a whole. 0, or the errno of the failure, and
  // then no journal is left.
  int Write(const std::string& dir, int fd, const struct stat& diary, size_t recordSize, off_t offset,
            std::string_view bytes, std::string_view alternative, bool cutAfter,
            std::vector<std::string>& lines);
  // Removes the journal once the diary holds the record for good; one that cannot be unlinked
  // is emptied and flushed instead. 0, or the errno of the failure; either way it is not tried
  // again.
  int Remove();
  // Leaves the journal for the next open: the diary could not be put back as it was.
  void Keep();
  // Where the journal is, or empty when none was written.
  const std::string& Path() const { return path_; }

 private:
  // made says whether the journal's file was created at all.
  int WriteIn(const std::string& dir, const std::string& start, const std::string& data, bool& made);

  std::string path_;
  UniqueFd fd_;
};

// Writes again into the diary (fd, diary its status, identity its identity) the record of each
// journal of found (a sweep's, diary/besidefiles.h, in dir) that passes CheckJournal and that
// no running program holds, flushes the diary and removes the journal; a journal torn itself
// (its diary was never touched), or this user's own stale one, is removed. With discard, the
// journals are removed without being replayed: the file is new, and a journal that names it is
// for an older file. One that fails the checks, or that this user cannot remove, is left alone
// and counted in tally. 0, or the errno of the failure.
int ReplayJournals(const std::string& dir, const std::vector<BesideFile>& found, int fd,
                   const struct stat& diary, const FileIdentity& identity, bool discard, IgnoredTally& tally);

// Whether found holds a journal that an open with write access would replay for the diary on
// fd, or one of the diary's owner that this user may not read. 0, or the errno of the failure.
int FindPendingJournal(const std::vector<BesideFile>& found, int fd, const struct stat& diary,
                       const FileIdentity& identity, bool& pending);

}  // namespace penwick
