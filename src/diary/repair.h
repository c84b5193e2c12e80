// What an open of a diary does with the files beside it that stand for a write in progress
// (diary/besidefiles.h): one walk of a folder, the journals written again or taken back, the
// markers judged and held for the cut that waits for the password, and the rest left alone and
// told a line a reason. Every open goes through these, and so may anything that must find a
// diary as its last write left it before it reads the file.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "diary/appendmarker.h"
#include "diary/besidefiles.h"

namespace penwick {

// The repair of an open with write access of the diary on fd (diary its status, identity its
// identity) from the files in dir: its journals replayed (or with created, a new file's,
// removed unreplayed), its markers that may cut added to markers, this user's own junk and, in
// the diary's own folder (diarysFolder), this user's own files that name no file there any more
// removed; one line a reason for what is left alone goes to lines, where saying where the files
// are ("beside work.cat"). 0, or the errno of the failure.
int RepairBesideDiary(const std::string& dir, bool diarysFolder, const std::string& where, int fd,
                      const struct stat& diary, const FileIdentity& identity, bool created,
                      std::vector<HeldMarker>& markers, std::vector<std::string>& lines);

// The same look for an open that may only read: nothing changed; pending says whether a journal
// or a marker there is one an open with write access would act on, or one of the diary's owner
// that this user may not read. 0, or the errno of the failure.
int FindPendingWrites(const std::string& dir, const std::string& where, int fd, const struct stat& diary,
                      const FileIdentity& identity, bool& pending, std::vector<std::string>& lines);

}  // namespace penwick
