// A folder holding a three-record scrambled diary, for the suites that leave files beside it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "diary/diary.h"
#include "diary/record.h"
#include "diary/scramble.h"
#include "support/diarycalls.h"
#include "support/tempdir.h"

namespace penwick::support {

// Puts a fresh diary on disk before each test: SetUp names the paths and calls MakeDiary, which
// fills records from Plain through the shared codec.
inline struct stat StatOf(const std::string& path) {
  // Zeroed, so a failed stat returns zeros along with the test failure.
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

class DiaryFolderTest : public ::testing::Test {
 protected:
  explicit DiaryFolderTest(const std::string& tag) : temp{tag} {}
  void SetUp() override {
    dir = temp.Path();
    path = dir + "/work.cat";
    MakeDiary(path, "rec", 3);
  }
  void MakeDiary(const std::string& name, const std::string& tag, int n) {
    // Local, so this Diary object is gone before the test body runs.
    Diary d(codec);
    ASSERT_TRUE(support::Opened(d, name));
    // Records count from 1: "rec" and 3 give headings "rec 1" to "rec 3".
    for (int r = 1; r <= n; ++r) support::Ok(d.WriteRecord(r, Plain(tag + " " + std::to_string(r))));
  }
  RecordBuffer Plain(const std::string& heading) {
    RecordBuffer plain;
    StoreField(plain, Field::Date, "12/21/93");
    StoreField(plain, Field::Heading, heading);
    // The heading comes last, so texts differ only after 2000 equal bytes; "rec 1" makes 2005.
    StoreField(plain, Field::Text, std::string(2000, 'w') + heading);
    return plain;
  }

  TempDir temp;
  std::string dir, path;
  ScramblingCodec codec;
};

}  // namespace penwick::support
