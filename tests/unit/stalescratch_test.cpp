#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "diary/diary.h"
#include "diary/scramble.h"
#include "gtest/gtest.h"
#include "support/tempdir.h"

using namespace penwick;

namespace fs = std::filesystem;

namespace {

// A deletion killed half-way leaves its scratch file; the next start removes it, but never
// one that a running deletion holds, and nothing else.
TEST(StaleScratch, LeftoversGoAndEverythingElseStays) {
  support::TempWorkDir dir("stale");
  for (const char* name :
       {".penwick-delete-left1", ".penwick-delete-held", "tmp.cat", "work.cat", "notes.txt"})
    std::ofstream(name) << "bytes";
  fs::create_directory(".penwick-delete-dir");
  int held = open(".penwick-delete-held", O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  RemoveStaleScratchFiles();

  EXPECT_FALSE(fs::exists(".penwick-delete-left1"));
  for (const char* name : {".penwick-delete-held", ".penwick-delete-dir", "tmp.cat", "work.cat", "notes.txt"})
    EXPECT_TRUE(fs::exists(name)) << name;
  close(held);
}

}  // namespace
