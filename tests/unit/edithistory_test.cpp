#include "controls/edithistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace penwick;

namespace {

// The byte bound: the oldest steps go first, and the newest stays whatever its size.
TEST(EditHistory, KeepsWithinItsBytesOldestFirst) {
  std::vector<std::string> lines(4, std::string(1000, ' '));
  std::vector<bool> goesOn(4, false);
  int row = 1, column = 1;
  const BoxRef box{lines, goesOn, row, column};
  EditHistory history;
  history.maxBytes = 5000;  // room for two steps of one 1000-character line, not three
  for (char c : std::string("abc")) {
    StartEdit(history, box, false);
    lines[0][0] = c;
    FinishEdit(history, box, false, false);
  }
  EXPECT_EQ(history.undo.size(), 2u);
  EXPECT_EQ(history.dropped, 1u);
  EXPECT_LE(history.bytes, history.maxBytes);
  ASSERT_TRUE(UndoEdit(history, box));
  ASSERT_TRUE(UndoEdit(history, box));
  EXPECT_FALSE(UndoEdit(history, box));
  EXPECT_EQ(lines[0][0], 'a');  // the step that made it was let go

  history = EditHistory{};
  history.maxBytes = 100;
  StartEdit(history, box, false);
  lines.assign(4, std::string(1000, 'z'));
  FinishEdit(history, box, false, false);
  EXPECT_EQ(history.undo.size(), 1u);
  ASSERT_TRUE(UndoEdit(history, box));
  EXPECT_EQ(lines[0], "a" + std::string(999, ' '));
  EXPECT_EQ(lines[3], std::string(1000, ' '));
}

}  // namespace
