// The redo journal of one record write. Before a record's stored bytes go into the diary they
// are written, with where they go and a checksum, to a small file beside the diary and flushed
// with its directory; the journal is removed once the diary holds them. A program killed in the
// middle of the write (or a machine that lost power) leaves the journal behind, and the next
// open of the diary writes the record again from it, so that no record is left half written.
//
// Anyone who can create a file in the diary's folder can leave a file under a journal's name,
// and an old crash can leave one for a file that has since been replaced: a journal is acted on
// only when CheckJournal says it is one this diary's owner wrote for the file as it is now.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace penwick {

inline constexpr char kJournalPrefix[] = ".penwick-journal-";

// The directory a diary's journals go in: the one of the file itself, a link followed, so that
// every name of the diary finds them.
std::string JournalDirectory(const std::string& diaryPath);

// The folder of this user's journals for diaries whose own folder takes no new file:
// $XDG_STATE_HOME/penwick, else ~/.local/state/penwick, from the run's settings; empty when
// neither is set, or outside a run.
std::string UserJournalDirectory();
// The same from the two settings' values (either may be null).
std::string UserJournalDirectoryFrom(const char* xdgStateHome, const char* home);

// What a journal (or another file that stands for a write in progress) says about the write
// it covers.
struct JournalClaim {
  off_t offset = 0;         // where its bytes go
  uint64_t size = 0;        // how many bytes
  bool cutAfter = false;    // an undo journal: the file is cut after the bytes
  off_t oldLength = 0;      // the file's length before the write
  uint64_t headerHash = 0;  // of the stored header record, when the write is not to record 1
};

enum class JournalVerdict {
  Replay,        // written by the diary's owner (or this user) for the file as it is
  Stale,         // for an older file, or a later state of this one: never to be replayed
  NotOwners,     // "not written by this diary's owner"
  NotOneRecord,  // "not one record of this diary"
};

// Whether a file found beside a diary may be acted on: a regular file with one link, owned by
// the diary's owner or by the user running the program, with no permission for group or
// others. file and diary are their status.
bool TrustedBesideDiary(const struct stat& file, const struct stat& diary);

// The whole check of a journal of the diary open on diaryFd (diary its status): trusted as
// above, bounds of the diary's kind of record (a redo journal one record at a record's place,
// at most one record past the end; an undo journal less than one record, cutting at the old
// length and never below the header record), the file's length now between the old length and
// the end of the write, and the header record as it was. 0, or the errno of reading the diary.
int CheckJournal(const struct stat& file, int diaryFd, const struct stat& diary, const JournalClaim& claim,
                 JournalVerdict& verdict);

// Shared with the other files that stand for a write in progress (diary/appendmarker.h).
// The unkeyed 64-bit checksum a journal carries, and its fields: 64 bits, little-endian.
uint64_t JournalChecksum(std::string_view bytes);
void PutU64(std::string& out, uint64_t value);
uint64_t GetU64(const char* in);
// Whether this user can unlink file from dir (told before a file is acted on).
bool MayRemoveFrom(const std::string& dir, const struct stat& file);

// The names in dir that start with prefix (a journal's or a marker's); none where dir cannot be
// listed, since such a folder holds no file this program could have written.
std::vector<std::string> NamesStartingWith(const std::string& dir, const char* prefix);

// Whether the file at path, which this user could not open (openError), is one of the diary's
// owner that passes TrustedBesideDiary: it may be this diary's, and only an open by one who may
// write the diary can tell, and act on it.
bool UnreadableOwnersFile(const std::string& path, int openError, const struct stat& diary);
// Makes a new file dir/prefixXXXXXX (mode 0600) and holds it locked: path and fd receive it.
// made says whether a file was created at all; one made and then failed is removed. Another
// diary's open may sweep dir between the creation and the lock and remove the file as torn: a
// file counts only while its name is still the file held, else another is made. 0, or the errno.
int CreateLockedFile(const std::string& dir, const char* prefix, std::string& path, UniqueFd& fd, bool& made);
// Writes a file that stands for a write in progress into dir with writeIn (which says whether
// it created the file); where dir takes no new file, into the user's journal folder, made when
// missing; where neither takes one, none is written and the write goes on without it. 0, or the
// errno of the failure.
int WriteWhereTaken(const std::string& dir,
                    const std::function<int(const std::string& in, bool& made)>& writeIn);
// "ignored NAME: REASON" for a file named name in dir that is left alone with verdict (Replay:
// sound, but not removable by this user), added to ignored once.
void NoteIgnored(std::vector<std::string>& ignored, const std::string& dir, const std::string& name,
                 JournalVerdict verdict);

// The record size of the diary on fd by its first bytes (a sealed diary's are longer), and the
// hash of its stored header record as a journal records it. 0, or the errno of the read.
int DiaryRecordSizeOf(int fd, size_t& size);
int HeaderHashOf(int fd, size_t recordSize, uint64_t& hash);

class RecordJournal {
 public:
  RecordJournal() = default;
  ~RecordJournal();  // a journal still there is removed
  RecordJournal(const RecordJournal&) = delete;
  RecordJournal& operator=(const RecordJournal&) = delete;

  // Writes, locks and flushes the journal of bytes at offset of the diary open on fd (diary
  // its status, recordSize its records' size) in dir. Where dir takes no new file, the journal
  // goes to the user's journal folder, made when missing; where neither does, no journal is
  // written and the write goes on without one. With cutAfter it is an undo journal: its replay
  // also cuts the file after the bytes, which takes back an append of many records as a whole.
  // 0, or the errno of the failure, and then no journal is left.
  int Write(const std::string& dir, int fd, const struct stat& diary, size_t recordSize, off_t offset,
            std::string_view bytes, bool cutAfter = false);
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
  int WriteIn(const std::string& dir, const std::string& data, bool& made);

  std::string path_;
  UniqueFd fd_;
};

// Writes again into the diary (fd, diary its status) the record of each journal in dir that
// is for this diary, that passes CheckJournal and that no running program holds, flushes the
// diary and removes the journal; a journal torn itself (its diary was never touched), or this
// user's own stale one, is removed. With discard, the diary's journals are removed without
// being replayed: the file is new, and a journal that names it is for an older file that had
// the same inode. Journals of other diaries are left for their own next open; a journal that
// fails the checks, or that this user cannot remove, is left alone and named in ignored as
// "ignored NAME: REASON", once. 0, or the errno of the failure.
int ReplayJournals(const std::string& dir, int fd, const struct stat& diary, bool discard,
                   std::vector<std::string>& ignored);

// Whether dir holds a journal that passes CheckJournal for the diary on fd and would be
// replayed by an open with write access. 0, or the errno of the failure.
int FindPendingJournal(const std::string& dir, int fd, const struct stat& diary, bool& pending);

}  // namespace penwick
