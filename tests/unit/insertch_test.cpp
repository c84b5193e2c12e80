/*
 * Table-driven checks of InsertChar, which puts one character into a box of fixed-width lines and
 * wraps the words again from there down. It changes the lines in place and moves line and column
 * to just after the new character, so successive calls can type a text. Words that no longer fit
 * in the box are lost.
 */
#include "controls/insertch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace penwick;

namespace {

// Lines and columns count from 1. A column of width + 1 means behind the last column, and the
// resulting line can be one past the box, as 4 in a box of three, when the character itself was
// lost.
struct InsertCase {
  const char* what;
  std::vector<std::string> lines;
  char ch;
  int line, column, width;
  std::vector<std::string> wantLines;
  int wantLine, wantColumn;
};

TEST(InsertCharTest, InsertsWrapsAndReportsWhereTheCharacterWent) {
  // clang-format off
  const InsertCase cases[] = {
      {"room left in the line",
       {"abc  ", "xyz  ", "     "}, 'q', 1, 1, 5,
       {"qabc ", "xyz  ", "     "}, 1, 2},
      {"room left, middle of the line",
       {"abc  ", "de   ", "     "}, 'q', 2, 2, 5,
       {"abc  ", "dqe  ", "     "}, 2, 3},
      {"after the last column the character joins the last word on the next line",
       {"ab cd", "ef   ", "     "}, 'x', 1, 6, 5,
       {"ab   ", "cdx  ", "ef   "}, 2, 4},
      {"a full line that is one word breaks hard",
       {"abcde", "f    ", "     "}, 'x', 1, 3, 5,
       {"abxcd", "e f  ", "     "}, 1, 4},
      {"a whole-line word with a character after it starts the next line",
       {"abcde", "fg   ", "     "}, 'x', 1, 6, 5,
       {"abcde", "x fg ", "     "}, 2, 2},
      {"leading blanks, blank lines and double blanks below go",
       {" ab c", "     ", "d  e "}, 'x', 1, 6, 5,
       {"ab cx", "d e  ", "     "}, 1, 6},
      {"lines above the insertion stay",
       {" z  z", "ab cd", "ef   ", "     "}, 'x', 2, 6, 5,
       {" z  z", "ab   ", "cdx  ", "ef   "}, 3, 4},
      {"words pushed past the last line are dropped",
       {"aa bb", "cc dd", "ee ff"}, 'x', 1, 1, 5,
       {"xaa  ", "bb cc", "dd ee"}, 1, 2},
      {"the character itself pushed past the last line is lost",
       {"aaaaa", "bbbbb", "ccccc"}, 'x', 3, 6, 5,
       {"aaaaa", "bbbbb", "ccccc"}, 4, 1},
      {"an inserted blank is a non-blank while the text is split",
       {"hello", "world", "     "}, ' ', 1, 6, 5,
       {"hello", "     ", "world"}, 2, 2},
      {"character 255 already in the text does not move the insertion point",
       {"\xff" "bcde", "     ", "     "}, 'x', 1, 3, 5,
       {"\xff" "bxcd", "e    ", "     "}, 1, 4},
      {"character 255 inserted into a full line",
       {"ab \xff\xff", "     ", "     "}, '\xff', 1, 4, 5,
       {"ab   ", "\xff\xff\xff  ", "     "}, 2, 2},
  };
  // clang-format on
  for (const InsertCase& c : cases) {
    std::vector<std::string> lines = c.lines;
    int line = c.line, column = c.column;
    InsertChar(lines, c.ch, line, column, c.width, static_cast<int>(lines.size()));
    std::vector<std::string> want = c.wantLines;
    for (std::string& w : want) w.resize(static_cast<size_t>(c.width), ' ');
    EXPECT_EQ(lines, want) << c.what;
    EXPECT_EQ(line, c.wantLine) << c.what;
    EXPECT_EQ(column, c.wantColumn) << c.what;
  }
}

TEST(InsertCharTest, TypingIntoAFullBoxWrapsOnceAndDropsTheLastWord) {
  std::vector<std::string> lines = {"one two   ", "three four", "five six  "};
  int line = 2, column = 1;
  for (char ch : std::string("zero ")) InsertChar(lines, ch, line, column, 10, 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"one two   ", "zero three", "four five "}));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 6);
}

}  // namespace
