#include "controls/formattw.h"

#include <gtest/gtest.h>

#include <string>

using namespace penwick;

namespace {

struct SplitCase {
  std::string text;
  int width;
  std::string line, rest;
};

TEST(SplitLineTest, BreakPointsAndTieBreaks) {
  const SplitCase cases[] = {
      {"", 4, "    ", ""},
      {"", 1, " ", ""},
      {"ab", 4, "ab  ", ""},
      {"abcd", 4, "abcd", ""},
      // A blank just past the width lets a word ending in the last column stay.
      {"abcd ef", 4, "abcd", "ef"},
      {"abcde fg", 4, "abcd", "e fg"},
      {"abc defg", 4, "abc ", "defg"},
      {"a bcdefg", 4, "a   ", "bcdefg"},
      {"abcdefgh", 4, "abcd", "efgh"},
      // Only the blank at the break goes; the others begin the rest.
      {"abc  def", 4, "abc ", "def"},
      {"abc  def", 3, "abc", " def"},
      {"ab   cd", 3, "ab ", " cd"},
      // A blank in position 1 alone is no break point.
      {" abcdefg", 4, " abc", "defg"},
      {"abcd ef   ", 4, "abcd", "ef"},
      {"abcd      ", 4, "abcd", ""},
      {"ab", 1, "a", "b"},
      {"a b", 1, "a", "b"},
      {"\xff\xff \xff", 2, "\xff\xff", "\xff"},
  };
  for (const SplitCase& c : cases) {
    std::string line = c.text, rest = "stale";
    SplitLine(line, rest, c.width);
    EXPECT_EQ(line, c.line) << '"' << c.text << "\" width " << c.width;
    EXPECT_EQ(rest, c.rest) << '"' << c.text << "\" width " << c.width;
  }
}

TEST(SplitLineTest, RepeatedSplitsKeepEveryCharacterOfAReducedText) {
  const std::string text = "the quick brown fox jumps over a lazy dog and keeps running far";
  std::string rest = text, joined;
  while (!rest.empty()) {
    std::string line = rest;
    SplitLine(line, rest, 9);
    ASSERT_EQ(line.size(), 9u);
    const size_t end = line.find_last_not_of(' ');
    joined += (joined.empty() ? "" : " ") + line.substr(0, end + 1);
  }
  EXPECT_EQ(joined, text);
}

}  // namespace
