#include "diary/opening.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/passwordline.h"
#include "platform/programend.h"

namespace penwick {

namespace {

// The first entry records as stored, which prove a password when the header is damaged.
std::string StoredEntrySample(const Diary& diary) {
  std::string sample;
  const int32_t entries = std::min<int32_t>(diary.RecordCount() - 1, kHeaderProofEntries);
  if (entries > 0)
    diary.ReadStoredBlocks(2, entries, [&](int32_t, int32_t n, const char* stored) {
      sample.append(stored, static_cast<size_t>(n) * diary.RecordSize());
    });
  return sample;
}

}  // namespace

std::string StoredHeader(Diary& diary, const SealingCodec& sealing) {
  const RecordCodec& codec = diary.Codec();
  diary.UseCodec(sealing);
  std::string header;
  diary.ReadRecordBlocks(1, 1,
                         [&](int32_t, const char* stored) { header.assign(stored, kSealedRecordSize); });
  diary.UseCodec(codec);
  return header;
}

DiaryHeader ExamineDiary(Diary& diary, const ScramblingCodec& scrambling, const SealingCodec& sealing,
                         std::string& storedHeader) {
  struct stat info;
  if (StatFile(diary.Descriptor(), info) != 0) PENWICK_FATAL(errno, "PENWICK1");
  storedHeader = StoredHeader(diary, sealing);
  if (!HasSealedMagic(storedHeader.data(), storedHeader.size())) {
    diary.UseCodec(scrambling);
    return info.st_size < static_cast<off_t>(kPlainRecordSize) ? DiaryHeader::Missing
                                                               : DiaryHeader::Scrambled;
  }
  diary.UseCodec(sealing);
  // A sealed header cut short is a damaged one: it never passes for no header at all, so that
  // nothing writes a new header over what may be the start of a sealed diary.
  if (info.st_size < static_cast<off_t>(kSealedRecordSize)) return DiaryHeader::SealedDamaged;
  switch (sealing.Examine(storedHeader.data(), storedHeader.size())) {
    case SealStatus::Ok: return DiaryHeader::Sealed;
    case SealStatus::UnknownVersion: return DiaryHeader::SealedUnknownVersion;
    default: return DiaryHeader::SealedDamaged;
  }
}

SealStatus UnlockDiary(const Diary& diary, SealingCodec& sealing, std::string_view storedHeader,
                       std::string_view password, RecordBuffer& headerFields) {
  if (diary.IsSealed())
    return sealing.Unlock(storedHeader.data(), storedHeader.size(), password, headerFields,
                          StoredEntrySample(diary));
  diary.ReadRecord(1, headerFields);
  std::string stored = RemoveBlanks(FieldText(headerFields, Field::Heading));
  const bool right = stored == password;
  WipeText(stored);
  return right ? SealStatus::Ok : SealStatus::WrongPassword;
}

int ReencodeDiary(const Diary& from, const RecordCodec& to, std::string_view storedHeader, int fd,
                  int32_t& damaged) {
  if (int err = WriteAllAt(fd, storedHeader, 0)) return err;
  const size_t size = to.RecordSize();
  std::string block, stored(size, '\0');
  int32_t blockFirst = 2;
  int err = 0;
  auto flush = [&]() {
    if (err == 0 && !block.empty())
      err = WriteAllAt(fd, block, static_cast<off_t>(blockFirst - 1) * static_cast<off_t>(size));
    block.clear();
  };
  RecordBuffer plain;
  from.ReadStoredBlocks(2, from.RecordCount() - 1, [&](int32_t first, int32_t n, const char* bytes) {
    for (int32_t i = 0; i < n && err == 0; ++i) {
      const int32_t record = first + i;
      if (!from.Codec().Decode(record, bytes + static_cast<size_t>(i) * from.RecordSize(), plain)) {
        damaged = record;
        err = EBADMSG;
        return;
      }
      if (block.empty()) blockFirst = record;
      to.Encode(record, plain, stored.data());
      block += stored;
    }
    // One write for each block read.
    flush();
  });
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
      [&](int fd) {
        try {
          return ReencodeDiary(diary, to, storedHeader, fd, result.damaged);
        } catch (const ProgramEnd& end) {
          result.fatal = end;
          return EIO;
        }
      },
      &replaced);
  result.inPlace = replaced.Valid();
  return result;
}

}  // namespace penwick
