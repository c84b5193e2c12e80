// A new record appended after the last whole record is written with one data flush and no
// journal: it covers no byte the diary held, so a write cut short leaves the old records whole
// and only a partial record after them. Beside the diary, a small marker names the file, its
// length before the write and a hash of each block of the record (never the record itself);
// it is never flushed (it costs no flush) and is removed once the record is. A program killed in
// the middle leaves the marker, and the next open, once the password is given, cuts the partial
// record back to that length. After a power loss the marker may be missing while the record is
// partial: the file is then left as it is, and its length is counted as any other (a partial
// record rounded).
//
// Like a journal, a marker is acted on only when it passes the trust check (diary/besidefiles.h)
// and is for the file as it is now: the file no shorter than then and less than one record
// longer, its header as it was, and the bytes past the old length those of the record's blocks.
// The file is never cut where no marker of this diary's owner says this program's own append
// was cut short, nor by more than the bytes it can tell as that append's.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diary/besidefiles.h"
#include "diary/journal.h"
#include "host/files.h"

namespace penwick {

// The record is hashed in blocks that end where the file's offsets are multiples of this (or at
// the record's end): a write cut short by a kill stops at a page, and one cut by a power loss at
// a sector, so that every block a cut leaves whole can be told.
inline constexpr off_t kMarkerBlock = 64;

// What a marker says: the diary, its length before the append, the hash of its stored header
// record then (besidefiles.h's HeaderHashOf), the size of its records and the hashes of the
// blocks of the record appended.
struct AppendClaim {
  FileIdentity identity;
  off_t oldLength = 0;
  uint64_t headerHash = 0;
  size_t recordSize = 0;
  std::vector<uint32_t> blockHashes;
};

// The hashes of the blocks of record as written at offset.
std::vector<uint32_t> RecordBlockHashes(std::string_view record, off_t offset);

// Whether a marker (file its status) may cut the diary on diaryFd (diary its status, identity
// its identity) back to the claim's old length: trusted as a journal is; written for this file;
// the old length a whole number of records of the kind the header tells (2778 bytes when it
// starts with the sealed magic, else 2650), one record at least; the header record as it was;
// the file's length now more than the old length and less than one record past it; and the
// bytes past the old length the record's own: every whole block there matches its hash, and a
// block cut short follows at least one that does. 0, or the errno of reading the diary.
int CheckAppendMarker(const struct stat& file, int diaryFd, const struct stat& diary,
                      const FileIdentity& identity, const AppendClaim& claim, JournalVerdict& verdict);

// Whether a record written at offset of the diary on fd (diary its status, records of
// recordSize bytes) goes by a marker: it starts right at the end of the file, after a whole
// header record of the kind the header tells. headerHash then receives the header's hash.
// 0, or the errno of reading the header.
int MayAppendByMarker(int fd, const struct stat& diary, size_t recordSize, off_t offset, bool& may,
                      uint64_t& headerHash);

class AppendMarker {
 public:
  AppendMarker() = default;
  ~AppendMarker();  // a marker still there is removed
  AppendMarker(const AppendMarker&) = delete;
  AppendMarker& operator=(const AppendMarker&) = delete;

  // Makes the marker of the append of record to the diary on fd (diary its status, headerHash
  // its stored header record's hash) in dir, locked and unflushed; where dir takes no new file,
  // in the user's journal folder (lines receives what is said of it); where neither does, none,
  // and the append goes on without one. 0, or the errno of the failure, and then no marker is
  // left.
  int Write(const std::string& dir, int fd, const struct stat& diary, uint64_t headerHash,
            std::string_view record, std::vector<std::string>& lines);
  // Removes the marker; one that cannot be unlinked is emptied instead (an empty marker is
  // never acted on). Nothing is flushed: a marker that comes back after a power loss finds the
  // whole record and is stale.
  void Remove();
  // Leaves the marker for the next open: the append could not be taken back.
  void Keep();
  const std::string& Path() const { return path_; }

 private:
  // made says whether the marker's file was created at all.
  int WriteIn(const std::string& dir, const std::string& start, const std::string& data, bool& made);

  std::string path_;
  UniqueFd fd_;
};

// A marker that passed its checks at the open, held open and locked until the password is
// given and it may cut.
struct HeldMarker {
  std::string dir, path;
  UniqueFd fd;
  struct stat st {};
  AppendClaim claim;
};

// Judges the markers of found (a sweep's of dir, diary/besidefiles.h) for the diary on fd
// (diary its status, identity its identity): one that passes CheckAppendMarker, that no running
// program holds and that may be removed is held for CutByHeldMarkers; one torn itself (it never
// reached the disk whole), or this user's own stale one, is removed; one that fails the checks,
// or that this user may not remove, is left alone and counted in tally. 0, or the errno.
int JudgeMarkers(const std::string& dir, const std::vector<BesideFile>& found, int fd,
                 const struct stat& diary, const FileIdentity& identity, std::vector<HeldMarker>& held,
                 IgnoredTally& tally);

// After the password: cuts the diary on fd back to the old length of each held marker that
// still passes CheckAppendMarker, flushes the cut and removes the marker; held is emptied.
// cut says whether the file was cut. 0, or the errno.
int CutByHeldMarkers(std::vector<HeldMarker>& held, int fd, const FileIdentity& identity, bool& cut);

// Whether found holds a marker that an open with write access would act on for the diary on fd
// (diary its status), or one of the diary's owner that this user may not read: a read-only
// open cannot cut, so the partial record must not be read as an entry. 0, or the errno.
int FindPendingAppend(const std::vector<BesideFile>& found, int fd, const struct stat& diary,
                      const FileIdentity& identity, bool& pending);

}  // namespace penwick
