// The diary file: fixed records of 2650 bytes, read and written whole through one record
// buffer, every field scrambled with the scrambling key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr int kRecordSize = 2650;

// The three fields of every record. In the header record they hold the created date, the
// password and the description; in an entry record the date, the heading and the text.
enum class Field { Date, Heading, Text };
inline constexpr int kDateWidth = 8, kHeadingWidth = 20, kTextWidth = 2622;

// The scrambling key, set once at start from PENWICK_KEY (or the default). False with a
// one-line message naming the variable when the value is not 22 printable ASCII punctuation
// characters.
bool LoadScramblingKey(const char* environmentValue, std::string& error);
const std::string& ScramblingKey();

// Opens (creating when missing, mode 0600) the named diary file as the one open diary and
// holds an advisory lock on it. Trailing blanks of the name (a padded list item) are not part
// of the file name. False when another process holds the diary; file system failures are
// fatal run-time errors.
bool OpenDiaryFile(const std::string& name);
void CloseDiaryFile();
bool DiaryFileOpen();
int32_t RecordCount();
void ReadRecord(int32_t record);
void WriteRecord(int32_t record);
// Removes record r from the open diary: the other records are copied to a scratch file, which
// is flushed to disk and renamed over the diary in one step; the diary stays open.
void DeleteRecord(int32_t record);
// Removes the scratch files of deletions in the current directory that no running program
// holds: what a program killed in the middle of a deletion left behind.
void RemoveStaleScratchFiles();
// Date and heading of records first .. first + count - 1, unscrambled, read in large blocks
// for the entry list of a big diary. The record buffer is left as it was.
void ReadRecordHeads(
    int32_t first, int32_t count,
    const std::function<void(int32_t record, const std::string& date, const std::string& heading)>& take);

// Records first .. first + count - 1 as they are on disk (still scrambled), kRecordSize bytes
// each, read in large blocks for a pass over a big diary. The record buffer is left as it was.
void ReadRecordBlocks(int32_t first, int32_t count,
                      const std::function<void(int32_t record, const char* bytes)>& take);

void StoreField(Field field, std::string_view text);
void ScrambleField(Field field, std::string_view key);
std::string FieldText(Field field);

// Test seam: the nth call (from 1, counted from now) of one kind of file call fails with err.
// A Write fault first lets `written` bytes reach the file, as a disk filling up mid-record
// does, and fails on the retry.
enum class DiaryCall { Open, Lock, Stat, Read, Write, Truncate, Sync, Rename, Scratch };
void SetDiaryFaultForTest(DiaryCall call, int nth, int err, int written = 0);
void ClearDiaryFaultForTest();
