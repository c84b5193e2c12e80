// The diary file: a run of fixed-size records in the form of one codec, record 1 the header.
// A Diary owns the open file's descriptor and the advisory lock that keeps a second program
// out; it reads and writes whole records through the record buffer, reads records in large
// blocks for a pass over a big diary, and deletes a record in one atomic step. A failure of the
// file system comes back as a DiaryError (diary/diaryerror.h); nothing here draws on the screen.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "diary/appendmarker.h"
#include "diary/besidefiles.h"
#include "diary/codec.h"
#include "diary/diaryerror.h"
#include "diary/record.h"
#include "host/files.h"

namespace penwick {

class Diary {
 public:
  // The codec outlives the diary. UseCodec changes it; with a file open, the file is read as
  // records of the new codec from then on (a header read tells which codec a file needs).
  explicit Diary(const RecordCodec& codec) : codec_(&codec) {}
  void UseCodec(const RecordCodec& codec) { codec_ = &codec; }
  const RecordCodec& Codec() const { return *codec_; }
  size_t RecordSize() const { return codec_->RecordSize(); }
  // Whether the diary is read and written as a sealed one.
  bool IsSealed() const { return codec_->IsSealed(); }

  // Opens (creating when missing, mode 0600) the named file and locks it; the diary open
  // before is closed. Trailing blanks of the name (a padded list item) are not part of the
  // file name. opened is false when another process holds the diary.
  DiaryError Open(const std::string& name, bool& opened);
  // The same for a diary being created: a new file is made only where nothing has the name (no
  // link followed), and an existing one is opened only as the running user's own regular file
  // with one link, through links of the user's own (host/files.h, OpenOwnFile); notYours
  // says that it was not, and nothing is open then.
  DiaryError OpenOwn(const std::string& name, bool& opened, bool& notYours);
  // Opens the named file for reading only and locks it, for a diary the user may not write
  // (a read-only file or medium): no journal is replayed and nothing is cut, and journalPending
  // says whether a journal that an open with write access would replay, or an append marker it
  // would cut by, is there. opened is false when another process holds the diary.
  DiaryError OpenReadOnly(const std::string& name, bool& opened, bool& journalPending);
  void Close();  // releases the lock
  bool IsOpen() const { return fd_.Valid(); }
  // The open made the file, and nothing has been written into it yet.
  bool MadeEmpty() const { return createdEmpty_; }
  const std::string& FileName() const { return name_; }
  // What this object's opens and writes left alone beside the diary (diary/besidefiles.h), each
  // line once: "ignored NAME: REASON", "ignored N files beside FILE: REASON", "ignored FOLDER:
  // not yours".
  const std::vector<std::string>& IgnoredJournals() const { return ignoredJournals_; }
  void AddIgnored(const std::vector<std::string>& lines);
  // The open file, for a change that spans many records (diary/append.h).
  int Descriptor() const { return fd_.Get(); }
  // What the file under the diary's name is, beside the one this diary opened or last wrote.
  // Same: the same device, inode and length, and the same header record (a touch changes only
  // the times; a write into an entry in place is told before it is written over, see
  // StillHolds). SameBytes: another file with every byte the same (a sync tool rewrote it).
  // Replaced: anything else (git, a file-sync tool or a restore put another file there, or
  // wrote into this one), or no file at all.
  // A failed read of the open file is an error; a name that cannot be looked at or opened is
  // Replaced.
  enum class FileNow { Same, SameBytes, Replaced };
  DiaryError CheckFileNow(FileNow& now) const;
  // Anything but Same, a failed read included: nothing is to be written into the file.
  bool Replaced() const;
  // Takes the file now under the name, which holds the same bytes, as this diary's own in place
  // of the old one, locked. followed is false when it cannot be (another program holds it, or
  // it is no longer the same).
  DiaryError FollowSameBytes(bool& followed);
  // The file's first bytes (as many as the longest header record) when this diary opened it, or
  // the header record it last wrote: a file in its place with the same header needs no
  // password again.
  const std::string& KnownHeader() const { return knownHeader_; }

  // Records in the file, a partial last record rounded to the nearest whole one (an exact half
  // to the even neighbour), or counted as one when the codec says so.
  DiaryError RecordCount(int32_t& count) const;
  // The records a file of this length holds, counted as RecordCount counts them.
  int32_t RecordsIn(off_t length) const;
  // Decodes record r into plain; what lies past the end of the file reads as stored blanks.
  // *good (when given) is false when the codec finds the record damaged.
  DiaryError ReadRecord(int32_t record, RecordBuffer& plain, bool* good = nullptr) const;
  // Record r as stored (RecordSize() bytes; past the end of the file, stored blanks).
  DiaryError ReadStored(int32_t record, std::string& stored) const;
  // Writes record r whole and flushes it to disk; a failure puts back what the write covered,
  // so that no record is ever torn. The record goes to a redo journal first, which the next
  // open writes again when this program was killed in the middle (Open replays it); a new
  // record after the last whole one needs none, only an append marker. stored, when given,
  // receives the bytes written.
  DiaryError WriteRecord(int32_t record, const RecordBuffer& plain, std::string* stored = nullptr);
  // After the diary's password is given: cuts back a partial record that this program's own
  // append left when it was killed, as its marker tells (diary/appendmarker.h); the open judged
  // the markers and holds those that may cut. named receives what it left alone that was not
  // named before, as IgnoredJournals lines (IgnoredJournals has them too).
  DiaryError CutInterruptedAppend(std::vector<std::string>& named);
  // Removes record r: the other records are copied to a scratch file, which is flushed and
  // renamed over the diary in one step; the diary stays open (on the new file). The last record
  // of a file of whole records is cut off in place instead, with one flush: the same bytes.
  DiaryError DeleteRecord(int32_t record);

  // Records first .. first + count - 1 as stored, RecordSize() bytes each, read in blocks.
  DiaryError ReadRecordBlocks(int32_t first, int32_t count,
                              const std::function<void(int32_t record, const char* stored)>& take) const;
  // The same, a block at a time: take gets the block's first record number, how many records
  // it holds and their stored bytes.
  DiaryError ReadStoredBlocks(
      int32_t first, int32_t count,
      const std::function<void(int32_t record, int32_t n, const char* stored)>& take) const;
  // The same, every block read with a pread of its own on one of several threads: take is
  // called at once from those threads, with the block's index (from 0), its first record, how
  // many records it holds (at most kScanBlockRecords) and their stored bytes. For work on the
  // bytes alone, which must not touch the screen, the clock or shared state.
  static constexpr int32_t kScanBlockRecords = 64;
  DiaryError ScanStoredBlocks(
      int32_t first, int32_t count,
      const std::function<void(size_t block, int32_t record, int32_t n, const char* stored)>& take) const;
  // One field of records first .. first + count - 1 as stored, read on several threads as
  // ScanStoredBlocks reads whole records, for a codec whose fields lie apart (FieldsApart):
  // take gets the block's index, its first record, how many records (at most
  // kFieldBlockRecords) and their fields, the field's width each. The rest of each record is
  // read past, and kept nowhere.
  static constexpr int32_t kFieldBlockRecords = 256;
  DiaryError ScanStoredField(
      int32_t first, int32_t count, Field field,
      const std::function<void(size_t block, int32_t record, int32_t n, const char* fields)>& take) const;
  // Date and heading of records first .. first + count - 1, decoded; damaged says whether the
  // codec could not read the record.
  DiaryError ReadRecordHeads(int32_t first, int32_t count,
                             const std::function<void(int32_t record, const std::string& date,
                                                      const std::string& heading, bool damaged)>& take) const;

 private:
  off_t Offset(int32_t record) const {
    return static_cast<off_t>(record - 1) * static_cast<off_t>(RecordSize());
  }
  DiaryError RequireOpen() const;
  // Both opens with write access; ownOnly for OpenOwn.
  DiaryError Open(const std::string& name, bool ownOnly, bool& opened, bool& notYours);
  // Takes the file as it is now as this diary's own, after its own open or write.
  void NoteOwnWrite();
  // Writes a record at the end of the file, which held held.st_size bytes (diary/appendmarker.h).
  DiaryError AppendRecord(const std::string& stored, const struct stat& held, uint64_t headerHash);

  const RecordCodec* codec_;
  UniqueFd fd_;
  std::string name_;           // as opened, trailing blanks removed
  std::string journalDir_;     // where a record write's redo journal goes (diary/journal.h)
  bool createdEmpty_ = false;  // this open made the file, and nothing is in it yet
  struct stat known_ {};       // the file as this diary opened or last wrote it
  std::string knownHeader_;
  FileIdentity identity_;                // of the file as opened
  std::vector<HeldMarker> heldMarkers_;  // judged by the open, for CutInterruptedAppend
  std::vector<std::string> ignoredJournals_;
};

// The scratch file of a diary being sealed or unsealed, beside the diary.
inline constexpr char kSealScratchPrefix[] = ".penwick-seal-";

// Removes the scratch files of deletions (and of sealing and merging) in dir that no running
// program holds: what a program killed in the middle of one left behind.
void RemoveStaleScratchFiles(const std::string& dir = ".");

}  // namespace penwick
