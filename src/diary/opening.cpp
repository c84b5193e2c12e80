/*
 * Reads a diary's first record as stored to tell a sealed file from any other, checks a password
 * against it, and copies a whole diary into another codec's form. Examining comes first: it sets
 * the codec that unlocking and re-encoding then read the diary with, and hands back the stored
 * header that unlocking a sealed diary needs. Re-encoding runs as the writer inside an atomic file
 * replacement, so its return value tells the replacement whether the new file is complete.
 */
#include "diary/opening.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "host/files.h"
#include "host/passwordline.h"

namespace penwick {

namespace {

// The first entry records as stored, which prove a password when the header is damaged.
DiaryError StoredEntrySample(const Diary& diary, std::string& sample) {
  int32_t records = 0;
  if (DiaryError e = diary.RecordCount(records)) return e;
  // Record 1 is the header, so a diary of 3 records has 2 entries to sample. With a header alone,
  // or no record at all, the result is 0 or less and the sample stays empty without an error.
  const int32_t entries = std::min<int32_t>(records - 1, kHeaderProofEntries);
  if (entries <= 0) return {};
  return diary.ReadStoredBlocks(2, entries, [&](int32_t, int32_t n, const char* stored) {
    sample.append(stored, static_cast<size_t>(n) * diary.RecordSize());
  });
}

}  // namespace

DiaryError StoredHeader(Diary& diary, const SealingCodec& sealing, std::string& header) {
  const RecordCodec& codec = diary.Codec();
  diary.UseCodec(sealing);
  header.clear();
  DiaryError read = diary.ReadRecordBlocks(
      1, 1, [&](int32_t, const char* stored) { header.assign(stored, kSealedRecordSize); });
  // Put back before the read's outcome is returned, so that a failed read does not leave the
  // sealing codec set.
  diary.UseCodec(codec);
  return read;
}

DiaryError ExamineDiary(Diary& diary, const ScramblingCodec& scrambling, const SealingCodec& sealing,
                        std::string& storedHeader, DiaryHeader& kind) {
  struct stat info;
  if (StatFile(diary.Descriptor(), info) != 0) return PENWICK_ERROR(errno);
  if (DiaryError e = StoredHeader(diary, sealing, storedHeader)) return e;
  if (!HasSealedMagic(storedHeader.data(), storedHeader.size())) {
    diary.UseCodec(scrambling);
    // Reached only without the sealed magic: 2649 bytes are Missing, 2650 (8 + 20 + 2622) are
    // Scrambled.
    kind =
        info.st_size < static_cast<off_t>(kPlainRecordSize) ? DiaryHeader::Missing : DiaryHeader::Scrambled;
    return {};
  }
  diary.UseCodec(sealing);
  // A sealed header cut short is a damaged one: it never passes for no header at all, so that
  // nothing writes a new header over what may be the start of a sealed diary.
  if (info.st_size < static_cast<off_t>(kSealedRecordSize)) {
    kind = DiaryHeader::SealedDamaged;
    return {};
  }
  switch (sealing.Examine(storedHeader.data(), storedHeader.size())) {
    case SealStatus::Ok: kind = DiaryHeader::Sealed; break;
    case SealStatus::UnknownVersion: kind = DiaryHeader::SealedUnknownVersion; break;
    default: kind = DiaryHeader::SealedDamaged; break;
  }
  return {};
}

DiaryError UnlockDiary(const Diary& diary, SealingCodec& sealing, std::string_view storedHeader,
                       std::string_view password, RecordBuffer& headerFields, SealStatus& status) {
  if (diary.IsSealed()) {
    std::string sample;
    if (DiaryError e = StoredEntrySample(diary, sample)) return e;
    return sealing.Unlock(storedHeader.data(), storedHeader.size(), password, headerFields, status, sample);
  }
  if (DiaryError e = diary.ReadRecord(1, headerFields)) return e;
  std::string stored = RemoveBlanks(FieldText(headerFields, Field::Heading));
  // The stored side has lost its blanks and the given one is compared as it is, so a password with
  // a blank in it does not match.
  const bool right = stored == password;
  WipeText(stored);
  status = right ? SealStatus::Ok : SealStatus::WrongPassword;
  return {};
}

int ReencodeDiary(const Diary& from, const RecordCodec& to, std::string_view storedHeader, int fd,
                  int32_t& damaged, DiaryError& failure) {
  if (int err = WriteAllAt(fd, storedHeader, 0)) return err;
  const size_t size = to.RecordSize();
  std::string block, stored(size, '\0');
  int32_t blockFirst = 2;
  int err = 0;
  auto flush = [&]() {
    // Offsets count in the new codec's record size: record 2 starts one record in, right after the
    // header.
    if (err == 0 && !block.empty())
      err = WriteAllAt(fd, block, static_cast<off_t>(blockFirst - 1) * static_cast<off_t>(size));
    block.clear();
  };
  RecordBuffer plain;
  // Kept apart from failure, which the result of the block read overwrites.
  DiaryError encoding;
  int32_t records = 0;
  failure = from.RecordCount(records);
  if (!failure)
    failure = from.ReadStoredBlocks(2, records - 1, [&](int32_t first, int32_t n, const char* bytes) {
      for (int32_t i = 0; i < n && err == 0; ++i) {
        const int32_t record = first + i;
        if (!from.Codec().Decode(record, bytes + static_cast<size_t>(i) * from.RecordSize(), plain)) {
          damaged = record;
          // Once err is set, later blocks are passed over and flush drops what is pending instead
          // of writing it.
          err = EBADMSG;
          return;
        }
        if (block.empty()) blockFirst = record;
        if (DiaryError e = to.Encode(record, plain, stored.data())) {
          encoding = e;
          err = EIO;
          return;
        }
        block += stored;
      }
      // One write for each block read.
      flush();
    });
  if (!failure) failure = encoding;
  // A read or encoding failure outranks err, even an EBADMSG set earlier.
  if (failure) return EIO;
  flush();
  return err;
}

Reencoded ReplaceReencoded(const Diary& diary, const std::string& path, const struct stat& info,
                           const RecordCodec& to, std::string_view storedHeader) {
  Reencoded result;
  ReplaceOptions options{kSealScratchPrefix, static_cast<mode_t>(info.st_mode & 07777), true, info.st_uid,
                         info.st_gid};
  UniqueFd replaced;
  result.err = ReplaceAtomically(
      ResolvedPath(path), options,
      [&](int fd) { return ReencodeDiary(diary, to, storedHeader, fd, result.damaged, result.failure); },
      &replaced);
  // Taken from the descriptor and not from err, since the rename can succeed and a later step
  // still fail.
  result.inPlace = replaced.Valid();
  return result;
}

}  // namespace penwick
