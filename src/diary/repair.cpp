/*
 * Both functions sweep the folder once into a list of files, then hand that list to the journal
 * step and after it to the marker step; the first nonzero errno ends the call.
 */
#include "diary/repair.h"

#include <cerrno>

#include "diary/journal.h"
#include "host/files.h"

namespace penwick {

int RepairBesideDiary(const std::string& dir, bool diarysFolder, const std::string& where, int fd,
                      const struct stat& opened, const FileIdentity& identity, bool created,
                      std::vector<HeldMarker>& markers, std::vector<std::string>& lines) {
  std::vector<BesideFile> found;
  IgnoredTally tally;
  if (int err = SweepBeside(dir, identity, opened, true, diarysFolder, found, tally)) return err;
  if (int err = ReplayJournals(dir, found, fd, opened, identity, created, tally)) return err;
  // A replay changes the length the markers are judged by.
  struct stat diary;
  if (StatFile(fd, diary) != 0) return errno;
  if (int err = JudgeMarkers(dir, found, fd, diary, identity, markers, tally)) return err;
  // Told last because all three steps above share the tally; when one of them fails, no line is
  // written.
  tally.Tell(where, lines);
  return 0;
}

int FindPendingWrites(const std::string& dir, const std::string& where, int fd, const struct stat& diary,
                      const FileIdentity& identity, bool& pending, std::vector<std::string>& lines) {
  pending = false;
  std::vector<BesideFile> found;
  IgnoredTally tally;
  if (int err = SweepBeside(dir, identity, diary, false, false, found, tally)) return err;
  // Only the sweep takes the tally here, so its lines go out even if a check below fails.
  tally.Tell(where, lines);
  if (int err = FindPendingJournal(found, fd, diary, identity, pending)) return err;
  // A pending journal settles the answer, so the markers go unexamined.
  if (pending) return 0;
  return FindPendingAppend(found, fd, diary, identity, pending);
}

}  // namespace penwick
