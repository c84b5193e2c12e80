#include "cli/sealcommand.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/modes.h"
#include "diary/diary.h"
#include "diary/scramble.h"
#include "diary/sealing.h"
#include "platform/files.h"
#include "platform/programend.h"

namespace penwick {
namespace {

constexpr int kBlockRecords = 400;

// A whole diary written anew in the other codec: record 1 given, the entries decoded from
// the open diary one block at a time. EBADMSG when an entry cannot be decoded; the number of
// the first such record is then in damaged.
int WriteConverted(int fd, const Diary& from, const RecordCodec& to, const std::string& header,
                   int32_t& damaged) {
  if (int err = WriteAllAt(fd, header, 0)) return err;
  const int32_t count = from.RecordCount();
  std::string block;
  int32_t blockFirst = 2;
  int err = 0;
  auto flush = [&]() {
    if (err == 0 && !block.empty())
      err = WriteAllAt(fd, block, static_cast<off_t>(blockFirst - 1) * static_cast<off_t>(to.RecordSize()));
    block.clear();
  };
  std::string stored(to.RecordSize(), '\0');
  from.ReadRecordBlocks(2, count - 1, [&](int32_t record, const char* bytes) {
    if (err != 0) return;
    RecordBuffer plain;
    if (!from.Codec().Decode(record, bytes, plain)) {
      damaged = record;
      err = EBADMSG;
      return;
    }
    if (block.empty()) blockFirst = record;
    to.Encode(record, plain, stored.data());
    block += stored;
    if (block.size() >= static_cast<size_t>(kBlockRecords) * to.RecordSize()) flush();
  });
  flush();
  return err;
}

}  // namespace

CommandResult SealDiaryCommand(SealMode mode, const std::string& path, const PasswordSource& source,
                               const std::string& scramblingKey) {
  // Journals the open left alone are told before whatever ends the command.
  std::string ignored;
  auto fail = [&ignored](const std::string& text) {
    return CommandResult{1, "", ignored + "penwick: " + text + "\n"};
  };
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return fail(path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(path + " is not a diary file");

  ScramblingCodec scrambling(scramblingKey);
  SealingCodec sealing;
  Diary diary(scrambling);
  std::string typed;
  try {
    if (!diary.Open(path)) return fail(path + ": Diary is in use");
    for (const std::string& line : diary.IgnoredJournals()) ignored += "penwick: " + line + "\n";
    // Read as sealed first: the header of a sealed diary is the longer record.
    diary.UseCodec(sealing);
    std::string rawHeader;
    diary.ReadRecordBlocks(1, 1,
                           [&](int32_t, const char* bytes) { rawHeader.assign(bytes, kSealedRecordSize); });
    const bool sealed = HasSealedMagic(rawHeader.data(), rawHeader.size());
    if (mode == SealMode::Seal && sealed) return fail(path + " is already sealed");
    if (mode == SealMode::Unseal && !sealed) return fail(path + " is not sealed");
    if (info.st_size < static_cast<off_t>(sealed ? kSealedRecordSize : kPlainRecordSize))
      return fail(path + " is damaged or empty");

    RecordBuffer header;
    std::string newHeader;
    if (mode == SealMode::Seal) {
      diary.UseCodec(scrambling);
      diary.ReadRecord(1, header);
      const std::string password = RemoveBlanks(FieldText(header, Field::Heading));
      if (password.empty()) return fail(path + " has no password; a sealed diary needs one");
      std::string error;
      if (!ReadDiaryPassword(path, source, typed, error)) return CommandResult{1, "", ignored + error + "\n"};
      if (typed != password) return fail("wrong password for " + path);
      newHeader.assign(kSealedRecordSize, '\0');
      bool begun;
      {
        CheckingPasswordNote note;
        begun = sealing.Begin(header, typed, newHeader.data());
      }
      if (!begun) return fail("out of memory");
    } else {
      switch (SealingCodec::Examine(rawHeader.data(), rawHeader.size())) {
        case SealStatus::UnknownVersion:
          return fail(path + " is sealed in a format this version cannot read");
        case SealStatus::Ok: break;
        default: return fail(path + " is damaged: its sealed header cannot be read");
      }
      std::string error;
      if (!ReadDiaryPassword(path, source, typed, error)) return CommandResult{1, "", ignored + error + "\n"};
      // Entries prove the password when the header is damaged; its fields are then lost, and
      // the scrambled diary cannot be given back byte for byte.
      std::string sample;
      const int32_t entries = std::min<int32_t>(diary.RecordCount() - 1, kHeaderProofEntries);
      if (entries > 0)
        diary.ReadStoredBlocks(2, entries, [&](int32_t, int32_t n, const char* stored) {
          sample.append(stored, static_cast<size_t>(n) * kSealedRecordSize);
        });
      SealStatus status;
      {
        CheckingPasswordNote note;
        status = sealing.Unlock(rawHeader.data(), rawHeader.size(), typed, header, sample);
      }
      WipeText(typed);
      switch (status) {
        case SealStatus::Ok: break;
        case SealStatus::WrongPassword: return fail("wrong password for " + path);
        case SealStatus::HeaderDamaged:
          sealing.Lock();
          return fail(path + ": Diary is sealed but its header is damaged");
        default: return fail(path + " is damaged: its sealed header cannot be read");
      }
      newHeader.assign(kPlainRecordSize, '\0');
      scrambling.Encode(1, header, newHeader.data());
    }
    WipeText(typed);

    const RecordCodec& to = mode == SealMode::Seal ? static_cast<const RecordCodec&>(sealing) : scrambling;
    int32_t damaged = 0;
    // A fatal error inside the fill must not unwind past the replacement, which removes its
    // scratch file only when the fill returns.
    std::optional<ProgramEnd> failed;
    // The diary keeps its mode, owner and group; through a link the file it points to is
    // replaced, and the link stays a link.
    ReplaceOptions options{kSealScratchPrefix, static_cast<mode_t>(info.st_mode & 07777), true, info.st_uid,
                           info.st_gid};
    UniqueFd replaced;
    int err = ReplaceAtomically(
        ResolvedPath(path), options,
        [&](int fd) {
          try {
            return WriteConverted(fd, diary, to, newHeader, damaged);
          } catch (const ProgramEnd& end) {
            failed = end;
            return EIO;
          }
        },
        &replaced);
    sealing.Lock();
    if (failed) throw *failed;
    if (err == EBADMSG)
      return fail(path + " has a damaged entry (number " + std::to_string(damaged - 1) +
                  "); delete it before unsealing");
    if (err != 0) PENWICK_FATAL(err, "PENWICK1");
  } catch (const ProgramEnd& end) {
    WipeText(typed);
    sealing.Lock();
    return CommandResult{end.status, "", ignored + end.message + "\n"};
  }
  return CommandResult{0, "penwick: " + path + (mode == SealMode::Seal ? " is sealed\n" : " is unsealed\n"),
                       ignored};
}

int RunSealMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io) {
  std::string key, error;
  if (!ScramblingKeyFrom(settings, key, error)) {
    std::fprintf(io.err, "%s\n", error.c_str());
    return kExitBadSetting;
  }
  const SealMode mode =
      std::strcmp(arguments.mode->option, "--seal") == 0 ? SealMode::Seal : SealMode::Unseal;
  const CommandResult result = SealDiaryCommand(mode, arguments.diary, arguments.password, key);
  WriteOut(io, result.out);
  std::fputs(result.err.c_str(), io.err);
  return result.status;
}

}  // namespace penwick
