// One way to open a diary: its header examined before any password (scrambled, sealed, sealed
// in a version this program cannot read, damaged, or no header at all), the diary's codec set to
// the one the header calls for, and a password checked against it or used to unlock it. And
// one way to write a whole diary anew under another codec. Every caller (the diary list, a
// diary created over an old file, the whole-diary modes, sealing) goes through these.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "diary/diary.h"
#include "diary/diaryerror.h"
#include "diary/scramble.h"
#include "diary/sealing.h"

namespace penwick {

enum class DiaryHeader {
  Scrambled,             // a diary of this program's own codec
  Sealed,                // a sealed diary whose header a password may be tried on
  SealedUnknownVersion,  // sealed in a format this version cannot read
  SealedDamaged,         // starts as a sealed diary, but its header holds what none holds
  Missing,               // the file is shorter than its header record
};

// The open diary's record 1 as stored, read as a sealed header is (kSealedRecordSize bytes,
// what lies past the end of the file as blanks); the diary's codec is left as it was.
DiaryError StoredHeader(Diary& diary, const SealingCodec& sealing, std::string& header);

// Examines the open diary's header into kind and sets its codec to the one the header calls
// for: sealing for a sealed header, scrambling for any other. storedHeader receives record 1 as
// stored.
DiaryError ExamineDiary(Diary& diary, const ScramblingCodec& scrambling, const SealingCodec& sealing,
                        std::string& storedHeader, DiaryHeader& kind);

// Checks a password against the open, examined diary. Scrambled: the header's password field,
// blanks removed, must be the password. Sealed: the key is derived and the header unlocked
// (a damaged header's password proven on the first entries: HeaderDamaged, the key held).
// headerFields receives record 1 in the clear on Ok; status tells how the password fared.
DiaryError UnlockDiary(const Diary& diary, SealingCodec& sealing, std::string_view storedHeader,
                       std::string_view password, RecordBuffer& headerFields, SealStatus& status);

// Writes the whole diary anew into the descriptor under the codec to: record 1 as given (in
// to's stored form), then every entry decoded from the open diary and encoded again, a block
// at a time. 0, or the errno of a failed write; EBADMSG when an entry cannot be decoded, whose
// record number is then in damaged; EIO when reading the diary or encoding a record failed, as
// failure tells.
int ReencodeDiary(const Diary& from, const RecordCodec& to, std::string_view storedHeader, int fd,
                  int32_t& damaged, DiaryError& failure);

// What a replacement of a diary's file by its re-encoded self came to.
struct Reencoded {
  int err = 0;           // 0, EBADMSG (an entry could not be decoded), or an errno
  int32_t damaged = 0;   // with EBADMSG: the record that could not be decoded
  bool inPlace = false;  // the new file stands under the name (err: only the folder's flush
                         // failed, so a power loss could bring the old one back)
  DiaryError failure;    // reading the diary or encoding a record failed (err is then EIO)
};

// Replaces the file of the diary found at path (through a link, the file it points to) with
// the whole diary written anew under the codec to, in one step: a locked scratch file beside
// it, flushed and renamed over it, with info's mode, owner and group. Nothing is replaced when
// a read or write fails, and the scratch file is removed.
Reencoded ReplaceReencoded(const Diary& diary, const std::string& path, const struct stat& info,
                           const RecordCodec& to, std::string_view storedHeader);

}  // namespace penwick
