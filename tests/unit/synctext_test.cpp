// The text pieces of --sync: a driver's setting read and written as the shell does, the names
// file-sync tools give their conflict copies, and the lines the folder's git files must hold.
#include "cli/synctext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace penwick;

namespace {

// ShellQuoted and ProgramWordOf must undo each other byte for byte, with the driver's arguments
// still behind the path. The paths hold what a shell would otherwise act on: a blank, a single
// quote, $, backticks, a backslash and a double quote.
TEST(SyncText, AProgramPathIsQuotedAndReadBackAsTheShellReadsIt) {
  for (const std::string path :
       {"/usr/bin/penwick", "/home/ann/my tools/pen'wick", "/a/$HOME/`x`", "/\\\"/"}) {
    SCOPED_TRACE(path);
    std::string word;
    ASSERT_TRUE(ProgramWordOf(ShellQuoted(path) + " --merge-driver %O %A %B", "/home/ann", word));
    EXPECT_EQ(word, path);
  }
  // Pins the exact form, which the round trip leaves open: no single quote can stand inside single
  // quotes, so the word is closed, an escaped quote added and the quoting opened again.
  EXPECT_EQ(ShellQuoted("it's"), "'it'\\''s'");
}

TEST(SyncText, TheProgramWordOfADriversSetting) {
  struct Case {
    const char* setting;
    bool readable;
    const char* word;
  };
  // A leading ~ becomes the home passed in, and ; ends the word as a blank does. What only a
  // running shell could settle, $HOME or backticks, is refused even inside double quotes, as are
  // an unclosed quote and a blank setting.
  const Case cases[] = {
      {"/usr/bin/penwick --merge-driver %O %A %B", true, "/usr/bin/penwick"},
      {"  penwick %O %A %B", true, "penwick"},
      {"\"/opt/my pen\"/penwick %O", true, "/opt/my pen/penwick"},
      {"/opt/my\\ pen/penwick %O", true, "/opt/my pen/penwick"},
      {"\"/a/\\\"q\\\"/b\" x", true, "/a/\"q\"/b"},
      {"~/bin/penwick --merge-driver %O %A %B", true, "/home/ann/bin/penwick"},
      {"/usr/bin/penwick;rm -rf x", true, "/usr/bin/penwick"},
      {"$HOME/bin/penwick %O %A %B", false, ""},
      {"\"$HOME/bin/penwick\" %O", false, ""},
      {"`which penwick` %O", false, ""},
      {"'/usr/bin/penwick %O", false, ""},
      {"   ", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    std::string word;
    EXPECT_EQ(ProgramWordOf(c.setting, "/home/ann", word), c.readable);
    // After a refusal the content of word is left open, so callers may use it only when the result
    // was true.
    if (c.readable) {
      EXPECT_EQ(word, c.word);
    }
  }
}

TEST(SyncText, ConflictCopiesAreToldByTheToolsNames) {
  struct Case {
    const char* name;
    const char* diary;  // "" when it is no conflict copy
  };
  // Only the last copy mark comes off, so a copy of a copy names the first copy. The ending is
  // matched in either case and kept as written. A short date or time, or nothing before the mark,
  // makes it no conflict copy.
  const Case cases[] = {
      {"work.sync-conflict-20261225-101010-ABCDEFG.cat", "work.cat"},
      {"work (Ann's conflicted copy 2026-12-25).cat", "work.cat"},
      {"work (Ann\xE2\x80\x99s conflicted copy 2026-12-25).cat", "work.cat"},
      {"work (conflicted copy 2026-12-25).cat", "work.cat"},
      {"work (conflicted copy 2026-12-25 101010).cat", "work.cat"},
      {"my work (draft) (Ann's conflicted copy 2026-12-25).CAT", "my work (draft).CAT"},
      {"work (conflicted copy 2026-12-25) (conflicted copy 2026-12-26).cat",
       "work (conflicted copy 2026-12-25).cat"},
      {"work.cat", ""},
      {"work (draft).cat", ""},
      {"work (conflicted copy 2026-12-25).txt", ""},
      {"work (conflicted copy 2026-12).cat", ""},
      {" (conflicted copy 2026-12-25).cat", ""},
      {"work.sync-conflict-20261225-1010-ABCDEFG.cat", ""},
      {".sync-conflict-20261225-101010-ABCDEFG.cat", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DiaryOfConflictCopy(c.name), c.diary);
  }
}

TEST(SyncText, MissingLinesAreAddedOnceAndHeldOnesKept) {
  const std::vector<std::string> wanted = {".penwick-*", "penwick-unsaved-*"};
  struct Case {
    const char* text;
    const char* result;
  };
  // A carriage return or blank after a line does not make it missing, but a # before it does. An
  // unfinished last line is closed before anything is added; with nothing missing the text comes
  // back unchanged, even without a final newline.
  const Case cases[] = {
      {"", ".penwick-*\npenwick-unsaved-*\n"},
      {"build/", "build/\n.penwick-*\npenwick-unsaved-*\n"},
      {"penwick-unsaved-*\r\n*.o\n", "penwick-unsaved-*\r\n*.o\n.penwick-*\n"},
      {".penwick-* \npenwick-unsaved-*", ".penwick-* \npenwick-unsaved-*"},
      {"# .penwick-*\n", "# .penwick-*\n.penwick-*\npenwick-unsaved-*\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WithLines(c.text, wanted), c.result);
  }
}

}  // namespace
