// The files that stand for a write in progress beside a diary: its redo and undo journals
// (diary/journal.h) and its append markers (diary/appendmarker.h). Their names carry the
// diary's device, inode and birth time, so that an open passes over those of every other file
// without opening them; a file that neither the diary's owner nor this user owns is judged by
// its status alone and never opened; and what is left alone is told a line a reason. Where the
// diary's folder takes no new file they go to this user's own folder, used only while it and
// the folder holding it are this user's alone.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files.h"

namespace penwick {

inline constexpr char kJournalPrefix[] = ".penwick-journal-";
inline constexpr char kAppendMarkerPrefix[] = ".penwick-append-";

// Which file a journal or marker is for: device and inode, and the birth time where the file
// system keeps one, since a freed inode goes to the next new file at once.
struct FileIdentity {
  uint64_t device = 0, inode = 0;
  BirthTime birth;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the open file fd (info its status). 0, or the errno.
int IdentityOf(int fd, const struct stat& info, FileIdentity& identity);

// The start of the name of a journal or marker (prefix one of the two above) of the file, to
// which the random end is added: PREFIX DEVICE-INODE-BIRTH- in hexadecimal, BIRTH "0" where
// none is kept.
std::string BesideNameStart(const char* prefix, const FileIdentity& identity);
// The identity a name made so carries; false for any other name.
bool IdentityInName(std::string_view name, const char* prefix, FileIdentity& identity);
// The identity as 32 bytes of a journal or marker, and back.
inline constexpr size_t kIdentityBytes = 32;
void PutIdentity(std::string& out, const FileIdentity& identity);
FileIdentity GetIdentity(const char* in);

// Why a file beside a diary was left alone, as the user is told.
enum class IgnoredWhy {
  NotTheOwners,       // "not the owner's": neither the diary's owner nor this user owns it
  NotWrittenByOwner,  // "not written by this diary's owner": a mode, a link or a type no
                      // write of this program leaves
  NotOneRecord,       // "not one record of this diary"
  CannotBeRemoved,    // "cannot be removed by this user": sound, but not this user's to remove
};

// The files one walk of a folder left alone: for each reason, how many and the first.
class IgnoredTally {
 public:
  void Add(IgnoredWhy why, const std::string& path);
  // Adds one line a reason to lines, unless it is there already: "ignored PATH: REASON" for a
  // reason of one file, "ignored N files WHERE: REASON" for more (where: "beside work.cat").
  void Tell(const std::string& where, std::vector<std::string>& lines) const;

 private:
  static constexpr int kReasons = 4;
  size_t count_[kReasons] = {};
  std::string first_[kReasons];
};
// Adds line to lines unless it is there already: each is told once a run.
void AddLineOnce(std::vector<std::string>& lines, std::string line);

// A journal or marker found by a walk: its name names the diary, and its owner is the diary's
// owner or this user (by lstat).
struct BesideFile {
  std::string path;
  bool marker = false;  // an append marker, else a journal
  struct stat st {};    // lstat
};

// Walks dir once for the journals and markers of the diary (identity, its status diary): those
// of its owner or this user come back in found for their checks, those of anyone else are
// counted in tally unopened, and those named for other files are passed over unopened. With
// tidy, this user's own junk there that no running program holds (a name that names no file,
// as an older version made them) is removed; with orphans as well (the diary's own folder),
// this user's own journals and markers that name a file no longer in dir. 0, or the errno.
int SweepBeside(const std::string& dir, const FileIdentity& identity, const struct stat& diary, bool tidy,
                bool orphans, std::vector<BesideFile>& found, IgnoredTally& tally);

// The directory a diary's journals go in: the one of the file itself, a link followed, so that
// every name of the diary finds them.
std::string JournalDirectory(const std::string& diaryPath);

// The folder of this user's journals for diaries whose own folder takes no new file:
// $XDG_STATE_HOME/penwick, else ~/.local/state/penwick, from the run's settings; empty when
// neither is set, or outside a run.
std::string UserJournalDirectory();
// The same from the two settings' values (either may be null).
std::string UserJournalDirectoryFrom(const char* xdgStateHome, const char* home);
// Whether the user's journal folder dir may be used: it and the folder holding it are folders
// of this user that no one else may write in. A folder missing is made (mode 0700) only with
// make. Otherwise "ignored FOLDER: not yours" goes to lines, once, and the answer is false;
// a folder missing without make is false too, and said nothing of.
bool UsableUserFolder(const std::string& dir, bool make, std::vector<std::string>& lines);

// Whether a file found beside a diary may be acted on: a regular file with one link, owned by
// the diary's owner or by the user running the program, with no permission for group or
// others. file and diary are their status.
bool TrustedBesideDiary(const struct stat& file, const struct stat& diary);
// Whether this user can unlink file from dir (told before a file is acted on).
bool MayRemoveFrom(const std::string& dir, const struct stat& file);
// Whether a file this user could not open (openError), st its lstat, is one of the diary's
// owner that passes TrustedBesideDiary: it may be a pending write of this diary, and only an
// open by one who may write the diary can tell, and act on it.
bool UnreadableOwnersFile(const struct stat& st, int openError, const struct stat& diary);

// The unkeyed 64-bit checksum a journal or marker carries, and their fields: 64 bits,
// little-endian.
uint64_t JournalChecksum(std::string_view bytes);
void PutU64(std::string& out, uint64_t value);
uint64_t GetU64(const char* in);

// Makes a new file dir/startXXXXXX (mode 0600) and holds it locked: path and fd receive it.
// made says whether a file was created at all; one made and then failed is removed. Another
// diary's open may sweep dir between the creation and the lock and remove the file: a file
// counts only while its name is still the file held, else another is made. 0, or the errno.
int CreateLockedFile(const std::string& dir, const std::string& start, std::string& path, UniqueFd& fd,
                     bool& made);
// Writes a file that stands for a write in progress into dir with writeIn (which says whether
// it created the file); where dir takes no new file, into the user's journal folder, made when
// missing, when UsableUserFolder allows it (lines receives what it says); where neither takes
// one, none is written and the write goes on without it. 0, or the errno of the failure.
int WriteWhereTaken(const std::string& dir, std::vector<std::string>& lines,
                    const std::function<int(const std::string& in, bool& made)>& writeIn);

// The record size of the diary on fd by its first bytes (a sealed diary's are longer), and the
// hash of its stored header record as a journal records it. 0, or the errno of the read.
int DiaryRecordSizeOf(int fd, size_t& size);
int HeaderHashOf(int fd, size_t recordSize, uint64_t& hash);

}  // namespace penwick
