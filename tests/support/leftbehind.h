// Journals and append markers as a writer killed before its first byte reached the diary leaves
// them, made by the program's own code, for the suites that test what an open does with them.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diary/appendmarker.h"
#include "diary/journal.h"
#include "diary/record.h"
#include "host/files.h"

namespace penwick::support {

// What the file at name holds in [offset, offset + size), as far as it reaches.
inline std::string BytesOf(const std::string& name, off_t offset, size_t size) {
  UniqueFd fd(open(name.c_str(), O_RDONLY));
  std::string bytes(size, '\0');
  size_t got = 0;
  EXPECT_EQ(ReadUpToAt(fd.Get(), bytes.data(), size, offset, got), 0);
  bytes.resize(got);
  return bytes;
}

// The journal of bytes at offset of the diary at name; length is the file's length as the
// write found it (the length now when negative). A redo journal's alternative is what the place
// holds now, unless given; an undo journal (cutAfter) needs the record it would have written
// there. Its path.
inline std::string LeaveJournal(const std::string& name, off_t offset, const std::string& bytes,
                                bool cutAfter = false, off_t length = -1,
                                size_t recordSize = kPlainRecordSize,
                                const std::string* alternative = nullptr) {
  UniqueFd fd(open(name.c_str(), O_RDWR));
  EXPECT_TRUE(fd.Valid()) << name;
  struct stat st {};
  EXPECT_EQ(fstat(fd.Get(), &st), 0);
  if (length >= 0) st.st_size = length;
  const std::string there = alternative != nullptr
                                ? *alternative
                                : BytesOf(name, offset,
                                          static_cast<size_t>(std::clamp<off_t>(
                                              st.st_size - offset, 0, static_cast<off_t>(recordSize))));
  RecordJournal journal;
  std::vector<std::string> lines;
  EXPECT_EQ(
      journal.Write(JournalDirectory(name), fd.Get(), st, recordSize, offset, bytes, there, cutAfter, lines),
      0);
  std::string at = journal.Path();
  journal.Keep();
  return at;
}

// The marker of the append of record to the diary at name, its length taken as length (now
// when negative). Its path.
inline std::string LeaveMarker(const std::string& name, const std::string& record, off_t length = -1) {
  UniqueFd fd(open(name.c_str(), O_RDONLY));
  EXPECT_TRUE(fd.Valid()) << name;
  struct stat st {};
  EXPECT_EQ(fstat(fd.Get(), &st), 0);
  if (length >= 0) st.st_size = length;
  uint64_t hash = 0;
  size_t size = 0;
  EXPECT_EQ(DiaryRecordSizeOf(fd.Get(), size), 0);
  EXPECT_EQ(HeaderHashOf(fd.Get(), size, hash), 0);
  AppendMarker marker;
  std::vector<std::string> lines;
  EXPECT_EQ(marker.Write(JournalDirectory(name), fd.Get(), st, hash, record, lines), 0);
  std::string at = marker.Path();
  marker.Keep();
  return at;
}

}  // namespace penwick::support
