#include "diary/besidefiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include "diary/sealedformat.h"
#include "host/settings.h"

namespace penwick {

namespace {

bool IsFolderFailure(int err) { return err == EACCES || err == EPERM || err == EROFS; }

std::string Hex(uint64_t value) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), digits[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

// A field of at most 16 hexadecimal digits, written as Hex writes it.
bool ParseHex(std::string_view text, uint64_t& value) {
  if (text.empty() || text.size() > 16 || (text.size() > 1 && text[0] == '0')) return false;
  value = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return true;
}

// Makes dir and any missing parent, each mode 0700. 0, or the errno of the failure.
int MakePrivateFolders(const std::string& dir) {
  struct stat st;
  if (StatPath(dir, st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::string parent = DirectoryOf(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (int err = MakePrivateFolders(parent)) return err;
  }
  if (MakeDirectory(dir, 0700) != 0 && errno != EEXIST) return errno;
  // The new folder's name lasts with its parent's flush, so that the file in it is found.
  return SyncDirectory(parent);
}

// A folder of this user that no one else may write in.
bool OwnFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 022) == 0;
}

// Removes this user's own file st (its lstat) at path when no running program holds it: a
// file still locked is being written. 0, or the errno of a failed unlink.
int RemoveOwnUnheld(const std::string& dir, const std::string& path, const struct stat& st) {
  if (!S_ISREG(st.st_mode) || !MayRemoveFrom(dir, st)) return 0;
  UniqueFd fd(OpenFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat held;
  if (!fd.Valid() || StatFile(fd.Get(), held) != 0 || held.st_ino != st.st_ino || held.st_dev != st.st_dev)
    return 0;
  if (LockFile(fd.Get()) != 0) return 0;
  // Unlinked while still locked, so that no other sweep takes it for a dead writer's meanwhile.
  return RemoveFile(path) != 0 && errno != ENOENT ? errno : 0;
}

}  // namespace

int IdentityOf(int fd, const struct stat& info, FileIdentity& identity) {
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  return BirthTimeOf(fd, identity.birth);
}

std::string BesideNameStart(const char* prefix, const FileIdentity& identity) {
  std::string birth = "0";
  if (identity.birth.known)
    birth = Hex(static_cast<uint64_t>(identity.birth.sec)) + "." + Hex(identity.birth.nsec);
  return prefix + Hex(identity.device) + "-" + Hex(identity.inode) + "-" + birth + "-";
}

bool IdentityInName(std::string_view name, const char* prefix, FileIdentity& identity) {
  const size_t n = std::strlen(prefix);
  if (name.compare(0, n, prefix) != 0) return false;
  std::string_view rest = name.substr(n);
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return false;
    fields[i] = rest.substr(0, dash);
    rest = rest.substr(dash + 1);
  }
  // The random end a new file's name is given, which holds no dash.
  if (rest.empty() || rest.find('-') != std::string_view::npos) return false;
  FileIdentity parsed;
  if (!ParseHex(fields[0], parsed.device) || !ParseHex(fields[1], parsed.inode)) return false;
  if (fields[2] != "0") {
    const size_t dot = fields[2].find('.');
    uint64_t sec = 0, nsec = 0;
    if (dot == std::string_view::npos || !ParseHex(fields[2].substr(0, dot), sec) ||
        !ParseHex(fields[2].substr(dot + 1), nsec) || nsec >= 1000000000)
      return false;
    parsed.birth = BirthTime{true, static_cast<int64_t>(sec), static_cast<uint32_t>(nsec)};
  }
  identity = parsed;
  return true;
}

void PutIdentity(std::string& out, const FileIdentity& identity) {
  PutU64(out, identity.device);
  PutU64(out, identity.inode);
  PutU64(out, static_cast<uint64_t>(identity.birth.sec));
  PutU64(out, identity.birth.known ? uint64_t{1} << 32 | identity.birth.nsec : 0);
}

FileIdentity GetIdentity(const char* in) {
  FileIdentity identity;
  identity.device = GetU64(in);
  identity.inode = GetU64(in + 8);
  const uint64_t nsec = GetU64(in + 24);
  if ((nsec >> 32) == 1)
    identity.birth = BirthTime{true, static_cast<int64_t>(GetU64(in + 16)), static_cast<uint32_t>(nsec)};
  return identity;
}

void IgnoredTally::Add(IgnoredWhy why, const std::string& path) {
  const auto i = static_cast<size_t>(why);
  if (count_[i]++ == 0) first_[i] = path;
}

void IgnoredTally::Tell(const std::string& where, std::vector<std::string>& lines) const {
  static const char* const kReasonText[kReasons] = {
      "not the owner's",
      "not written by this diary's owner",
      "not one record of this diary",
      "cannot be removed by this user",
  };
  for (int i = 0; i < kReasons; ++i) {
    if (count_[i] == 0) continue;
    // A name in the current directory is told as it is listed.
    const std::string& first = first_[i];
    const std::string shown = first.compare(0, 2, "./") == 0 ? first.substr(2) : first;
    AddLineOnce(lines, count_[i] == 1 ? "ignored " + shown + ": " + kReasonText[i]
                                      : "ignored " + std::to_string(count_[i]) + " files " + where + ": " +
                                            kReasonText[i]);
  }
}

void AddLineOnce(std::vector<std::string>& lines, std::string line) {
  if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(std::move(line));
}

int SweepBeside(const std::string& dir, const FileIdentity& identity, const struct stat& diary, bool tidy,
                bool orphans, std::vector<BesideFile>& found, IgnoredTally& tally) {
  std::vector<std::string> names;
  // A folder that cannot be listed holds no file this program could have written.
  if (ListDirectory(dir, names) != 0) return 0;
  const uid_t me = geteuid();
  struct Named {
    std::string path;
    struct stat st;
    FileIdentity names;
  };
  std::vector<Named> othersOwn;  // this user's, named for another file
  for (const std::string& name : names) {
    const bool marker = name.compare(0, sizeof kAppendMarkerPrefix - 1, kAppendMarkerPrefix) == 0;
    if (!marker && name.compare(0, sizeof kJournalPrefix - 1, kJournalPrefix) != 0) continue;
    FileIdentity named;
    const bool parsed = IdentityInName(name, marker ? kAppendMarkerPrefix : kJournalPrefix, named);
    const bool ours = parsed && named == identity;
    // Another file's, and nothing to tidy: passed over by its name alone.
    if (parsed && !ours && !orphans) continue;
    if (!parsed && !tidy) continue;
    const std::string path = dir + "/" + name;
    struct stat st;
    if (LstatPath(path, st) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    const bool owners = st.st_uid == me || st.st_uid == diary.st_uid;
    if (ours) {
      if (owners) {
        found.push_back(BesideFile{path, marker, st});
      } else {
        tally.Add(IgnoredWhy::NotTheOwners, path);
      }
    } else if (!owners) {
      if (!parsed) tally.Add(IgnoredWhy::NotTheOwners, path);
    } else if (st.st_uid == me) {
      // This user's junk, or this user's own of another file.
      if (!parsed) {
        if (int err = RemoveOwnUnheld(dir, path, st)) return err;
      } else {
        othersOwn.push_back(Named{path, st, named});
      }
    }
  }
  if (othersOwn.empty()) return 0;
  // Which of the files they name are still in the folder: every name's status, once.
  std::set<std::pair<uint64_t, uint64_t>> wanted;
  for (const Named& n : othersOwn) wanted.insert({n.names.device, n.names.inode});
  std::vector<FileIdentity> present;
  for (const std::string& name : names) {
    struct stat st;
    if (LstatPath(dir + "/" + name, st) != 0) continue;
    if (wanted.count({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) == 0) continue;
    FileIdentity there{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), {}};
    if (BirthTimeAt(dir + "/" + name, there.birth) != 0) continue;
    present.push_back(there);
  }
  for (const Named& n : othersOwn) {
    if (std::find(present.begin(), present.end(), n.names) != present.end()) continue;
    if (int err = RemoveOwnUnheld(dir, n.path, n.st)) return err;
  }
  return 0;
}

std::string JournalDirectory(const std::string& diaryPath) {
  struct stat st;
  // Only a link as the last name moves the file to another directory; a plain name keeps its
  // directory as given.
  if (LstatPath(diaryPath, st) != 0 || !S_ISLNK(st.st_mode)) return DirectoryOf(diaryPath);
  return DirectoryOf(ResolvedPath(diaryPath));
}

std::string UserJournalDirectoryFrom(const char* xdgStateHome, const char* home) {
  // A relative state folder is no setting: it would move with the current directory.
  if (xdgStateHome != nullptr && xdgStateHome[0] == '/') return std::string(xdgStateHome) + "/penwick";
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/penwick";
  return "";
}

std::string UserJournalDirectory() {
  const Settings& settings = CurrentSettings();
  return UserJournalDirectoryFrom(settings.stateHome ? settings.stateHome->c_str() : nullptr,
                                  settings.home ? settings.home->c_str() : nullptr);
}

bool UsableUserFolder(const std::string& dir, bool make, std::vector<std::string>& lines) {
  const std::string parent = DirectoryOf(dir);
  auto notYours = [&](const std::string& folder) {
    AddLineOnce(lines, "ignored " + folder + ": not yours");
    return false;
  };
  // A folder, but another user's or one that others may write in; anything else cannot hold
  // the files, as a folder that cannot be made.
  auto check = [&](const std::string& folder, const struct stat& st) {
    return !S_ISDIR(st.st_mode) ? false : OwnFolder(st) ? true : notYours(folder);
  };
  struct stat st, up;
  // A folder that is not there holds nothing to read: nothing to say of it.
  const bool there = StatPath(dir, st) == 0;
  if (!there && !make) return false;
  // Nothing is made in a folder that another user may change.
  const bool parentThere = StatPath(parent, up) == 0;
  if (parentThere && !check(parent, up)) return false;
  if (!there && (MakePrivateFolders(dir) != 0 || StatPath(dir, st) != 0)) return false;
  if (!check(dir, st)) return false;
  if (!parentThere) return StatPath(parent, up) == 0 && check(parent, up);
  return true;
}

// 64-bit FNV-1a: it tells a torn or stale journal, and a header that changed, from ours. No
// adversary is in play: a journal that another user could have written is never read this far.
uint64_t JournalChecksum(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

void PutU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t GetU64(const char* in) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

bool TrustedBesideDiary(const struct stat& file, const struct stat& diary) {
  return S_ISREG(file.st_mode) && file.st_nlink == 1 &&
         (file.st_uid == diary.st_uid || file.st_uid == geteuid()) && (file.st_mode & 077) == 0;
}

// A folder it may write in, and in a sticky one a file or a folder of its own. Told before a
// journal is replayed, since one replayed and left would be replayed again over a later write
// of the same record.
bool MayRemoveFrom(const std::string& dir, const struct stat& file) {
  struct stat folder;
  if (StatPath(dir, folder) != 0) return false;
  if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  const uid_t me = geteuid();
  return (folder.st_mode & S_ISVTX) == 0 || me == 0 || file.st_uid == me || folder.st_uid == me;
}

bool UnreadableOwnersFile(const struct stat& st, int openError, const struct stat& diary) {
  return openError == EACCES && st.st_uid == diary.st_uid && TrustedBesideDiary(st, diary);
}

int CreateLockedFile(const std::string& dir, const std::string& start, std::string& path, UniqueFd& fd,
                     bool& made) {
  made = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = dir + "/" + start + "XXXXXX";
    UniqueFd file(CreateTempFile(name));
    if (!file.Valid()) return errno;
    made = true;
    int err = LockFile(file.Get()) != 0 ? errno : 0;
    struct stat held, named;
    if (err == 0 && StatFile(file.Get(), held) != 0) err = errno;
    // The name is no longer this file's.
    if (err == 0 &&
        (StatPath(name, named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino))
      continue;
    if (err != 0) {
      // Unlinked while this program still holds it, so that no sweep takes it for a dead
      // writer's.
      RemoveFile(name);
      // A sweep holds it for the moment and will remove it: start over with a new name.
      if (err == EWOULDBLOCK) continue;
      return err;
    }
    path = std::move(name);
    fd = std::move(file);
    return 0;
  }
  return EBUSY;
}

int WriteWhereTaken(const std::string& dir, std::vector<std::string>& lines,
                    const std::function<int(const std::string& in, bool& made)>& writeIn) {
  bool made = false;
  int err = writeIn(dir, made);
  if (err == 0 || made || !IsFolderFailure(err)) return err;
  // A diary the user may write in a folder it may not: the file goes to the user's own folder,
  // where the next open looks too. Where neither takes it, the write goes on as it did before
  // there were journals.
  const std::string own = UserJournalDirectory();
  if (own.empty() || own == dir || !UsableUserFolder(own, true, lines)) return 0;
  err = writeIn(own, made);
  return made ? err : 0;
}

int DiaryRecordSizeOf(int fd, size_t& size) {
  char magic[kSealedMagicSize];
  size_t got = 0;
  if (int err = ReadUpToAt(fd, magic, sizeof magic, 0, got)) return err;
  size = HasSealedMagic(magic, got) ? kSealedRecordSize : kPlainRecordSize;
  return 0;
}

int HeaderHashOf(int fd, size_t recordSize, uint64_t& hash) {
  std::string header(recordSize, '\0');
  size_t got = 0;
  if (int err = ReadUpToAt(fd, header.data(), header.size(), 0, got)) return err;
  header.resize(got);
  hash = JournalChecksum(header);
  return 0;
}

}  // namespace penwick
