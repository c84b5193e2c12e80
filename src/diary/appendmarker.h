// A new record appended after the last whole record is written with one data flush and no
// journal: it covers no byte the diary held, so a write cut short leaves the old records whole
// and only a partial record after them. Beside the diary, a small marker names the file and its
// length before the write; it is never flushed (it costs no flush) and is removed once the
// record is. A program killed in the middle leaves the marker, and the next open, once the
// password is given, cuts the partial record back to that length. After a power loss the marker
// may be missing while the record is partial: the file is then left as it is, and its length is
// counted as any other (a partial record rounded).
//
// Like a journal, a marker is acted on only when it passes the journal's trust and staleness
// checks (diary/journal.h) for the file as it is now, and only within one record past the old
// length: the file is never cut where no marker of this diary's owner says this program's own
// append was cut short.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "diary/journal.h"
#include "platform/files.h"

namespace penwick {

inline constexpr char kAppendMarkerPrefix[] = ".penwick-append-";

// What a marker says: the diary (device and inode), its length before the append, and the
// hash of its stored header record then (journal.h's HeaderHashOf).
struct AppendClaim {
  uint64_t device = 0, inode = 0;
  off_t oldLength = 0;
  uint64_t headerHash = 0;
};

// Whether a marker (file its status) may cut the diary on diaryFd (diary its status) back to
// the claim's old length: trusted as a journal is; the old length a whole number of records of
// the kind the header tells (2778 bytes when it starts with the sealed magic, else 2650), one
// record at least; the header record as it was; and the file's length now more than the old
// length and less than one record past it. The device and inode are the caller's to match.
// 0, or the errno of reading the diary.
int CheckAppendMarker(const struct stat& file, int diaryFd, const struct stat& diary,
                      const AppendClaim& claim, JournalVerdict& verdict);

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

  // Makes the marker of an append to the diary on fd (diary its status, headerHash its stored
  // header record's hash) in dir, locked and unflushed; where dir takes no new file, in the
  // user's journal folder; where neither does, none, and the append goes on without one.
  // 0, or the errno of the failure, and then no marker is left.
  int Write(const std::string& dir, const struct stat& diary, uint64_t headerHash);
  // Removes the marker; one that cannot be unlinked is emptied instead (an empty marker is
  // never acted on). Nothing is flushed: a marker that comes back after a power loss finds the
  // whole record and is stale.
  void Remove();
  // Leaves the marker for the next open: the append could not be taken back.
  void Keep();
  const std::string& Path() const { return path_; }

 private:
  // made says whether the marker's file was created at all.
  int WriteIn(const std::string& dir, const std::string& data, bool& made);

  std::string path_;
  UniqueFd fd_;
};

// Cuts the diary on fd (diary its status) back to the old length of each marker in dir that
// names it, passes CheckAppendMarker, is held by no running program and may be removed, flushes
// the cut and removes the marker. A marker torn itself (it never reached the disk whole), or
// this user's own stale one, is removed; one that names another diary is left for that diary's
// open. One that fails the checks, or that this user may not remove, is left alone and named in
// ignored as "ignored NAME: REASON", once. cut says whether the file was cut. 0, or the errno.
int CutInterruptedAppends(const std::string& dir, int fd, const struct stat& diary,
                          std::vector<std::string>& ignored, bool& cut);

// Whether dir holds a marker that an open with write access would act on for the diary on fd
// (diary its status), or one of the diary's owner that this user may not read: a read-only
// open cannot cut, so the partial record must not be read as an entry. 0, or the errno.
int FindPendingAppend(const std::string& dir, int fd, const struct stat& diary, bool& pending);

}  // namespace penwick
