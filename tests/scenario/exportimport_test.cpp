/*
 * Checks the export of the entry in memory to a text file and the import of a text file as a new
 * entry, at two levels. The first tests call ExportEntry and ImportEntry directly on the session,
 * with files in a temporary directory; the later ones reach the commands through the menus of the
 * whole program. In both, the keys are queued before Run plays them. The two commands meet in the
 * session's entryText, which export writes out and import fills, while textCharset decides how its
 * bytes are converted.
 */
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/commands.h"
#include "app/entrytext.h"
#include "appfixture.h"
#include "services/keyboard.h"
#include "sessionfixture.h"
#include "support/filebytes.h"
#include "support/harness.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, closed at the end of the statement, so the file is complete on
// return. Binary mode keeps the line ends as given.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The names but that of the file Exit keeps the unsaved entry in.
std::vector<std::string> WithoutKeptEntry(std::vector<std::string> names) {
  std::erase_if(names, [](const std::string& n) { return n.rfind("penwick-unsaved-", 0) == 0; });
  return names;
}

// A set, because directory_iterator promises no order. Names that begin with a dot are included,
// so a scratch file left behind would show.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Runs one command at a time, without the menus. When Run gives back an end, the command was cut
// short, as when the script ran out; an empty result means that the command returned by itself.
class ExportImportTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    FreshRecords();
    // Lets bytes pass unchanged both ways; the tests about conversion set Utf8 themselves.
    session->textCharset = TextCharset::Cp437;
    dir = temp.Path();
  }
  void TearDown() override { session->textCharset = TextCharset::FromLocale; }
  std::string In(const std::string& name) { return dir + "/" + name; }

  // Exports text to the named file through the prompt.
  std::optional<ProgramEnd> Export(const std::string& text, const std::string& name) {
    session->entry.entryText = text;
    backend.Text(name);
    backend.Key(key::kEnter);
    return Run([&] { EXPECT_EQ(ExportEntry(*session), Place::MainMenu); });
  }
  // Imports the named file; the script ends in the new-entry form that follows.
  std::optional<ProgramEnd> Import(const std::string& name) {
    backend.Text(name);
    backend.Key(key::kEnter);
    // No returned place is checked, since the keys run out inside the command and it does not get
    // to return.
    return Run([&] { ImportEntry(*session); });
  }

  support::TempDir temp{"text"};
  std::string dir;
};

TEST_F(ExportImportTest, ExportWritesTheTextAsOneLine) {
  // The text stays one line whatever its length, and blanks at its end are kept. An empty text
  // still gets a line end, so its file has 2 bytes.
  struct Case {
    std::string text, file;
  } cases[] = {
      {"", "\r\n"},
      {"one two  three ", "one two  three \r\n"},
      {std::string(2622, 'x'), std::string(2622, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    auto end = Export(c.text, In("out.txt"));
    EXPECT_FALSE(end.has_value());
    EXPECT_EQ(support::FileBytes(In("out.txt")), c.file);
    EXPECT_EQ(OpenWindowCount(), 0);
    EXPECT_EQ(Listing(dir), std::set<std::string>{"out.txt"});
  }
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the mode expected below is 0600 & ~022 = 0600.
  mode_t mask = umask(0);
  umask(mask);
  struct stat st;
  ASSERT_EQ(stat(In("out.txt").c_str(), &st), 0);
  // The plain text of a protected entry is the owner's alone.
  EXPECT_EQ(st.st_mode & 0777, 0600 & ~mask);
}

TEST_F(ExportImportTest, ExportReplacesAnOldFileAndKeepsItsPermissions) {
  // Far longer than the 5 bytes that replace it, so a remainder of the old text would show.
  WriteFile(In("old.txt"), std::string(5000, 'o'));
  ASSERT_EQ(chmod(In("old.txt").c_str(), 0600), 0);
  EXPECT_FALSE(Export("new", In("old.txt")).has_value());
  EXPECT_EQ(support::FileBytes(In("old.txt")), "new\r\n");
  struct stat st;
  ASSERT_EQ(stat(In("old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Listing(dir), std::set<std::string>{"old.txt"});
}

TEST_F(ExportImportTest, ExportWritesThroughALinkAndKeepsIt) {
  WriteFile(In("real.txt"), "old");
  fs::create_symlink(In("real.txt"), In("link.txt"));
  EXPECT_FALSE(Export("via link", In("link.txt")).has_value());
  // is_symlink looks at the name itself. A new file put in place of the link would fail here, and
  // real.txt would still hold the old text.
  EXPECT_TRUE(fs::is_symlink(In("link.txt")));
  EXPECT_EQ(support::FileBytes(In("real.txt")), "via link\r\n");
}

TEST_F(ExportImportTest, ImportJoinsTheLinesWithOneBlankEach) {
  // A line gives its text and one blank, whether it ends in \r\n, \n or a lone \r, or is the last
  // and has no end. So a\r\n\r\nb is three lines, the middle one empty: "a " + " " + "b " = "a  b
  // ". An empty file has no line and gives nothing. The binary case passes its length, 11, because
  // its zero byte would otherwise end the string.
  struct Case {
    std::string file, text;
  } cases[] = {
      {"", ""},
      {"one\r\n", "one "},
      {"a\r\nb\r\n", "a b "},
      {"one\r\ntwo\r\nthree\r\n", "one two three "},
      {"\r\n", " "},
      {"a\r\n\r\nb", "a  b "},
      {"unix\nends\n", "unix ends "},
      {"old\rmac", "old mac "},
      {std::string("bin\0ary\x01\xff\r\n", 11), std::string("bin\0ary\x01\xff ", 10)},
  };
  for (const Case& c : cases) {
    FreshRecords();
    // The import of the round before left its form open, which would spoil the window count below.
    ResetWindows();
    // Set so that the check after the import proves it was cleared.
    session->entry.resumeEditing = true;
    WriteFile(In("in.txt"), c.file);
    auto end = Import(In("in.txt"));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->status, kExitScriptEnded);
    EXPECT_EQ(session->entry.entryText, c.text);
    EXPECT_TRUE(session->entry.keepImportedText);
    EXPECT_FALSE(session->entry.resumeEditing);
    // The prompt window is gone; the one open window is the new-entry form's.
    EXPECT_EQ(OpenWindowCount(), 1);
    EXPECT_EQ(At(7, 9, 22), "Enter the entry date: ");
  }
}

TEST_F(ExportImportTest, AccentsAndBoxCharactersSurviveTheRoundTripAsUtf8) {
  session->textCharset = TextCharset::Utf8;
  // Code page 437: 0x82 e acute, 0xC9 0xCD 0xBB a double box top, 0x9C pound sign.
  const std::string text =
      "caf\x82 \xc9\xcd\xbb \x9c"
      "5";
  EXPECT_FALSE(Export(text, In("round.txt")).has_value());
  // The strings are split before the 5 because a hex escape takes in the hex digits that follow
  // it. The text's 11 bytes become 19: the accent and the pound sign take 2 each, the three box
  // characters 3 each.
  EXPECT_EQ(support::FileBytes(In("round.txt")),
            "caf\xc3\xa9 \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 \xc2\xa3"
            "5\r\n");
  FreshRecords();
  auto end = Import(In("round.txt"));
  ASSERT_TRUE(end.has_value());
  // The blank comes from the line end that export wrote, so a round trip makes the text one
  // longer.
  EXPECT_EQ(session->entry.entryText, text + " ");
}

TEST_F(ExportImportTest, ImportOfUtf8WithoutAPcCharacterOrInvalidBytes) {
  session->textCharset = TextCharset::Utf8;
  struct Case {
    std::string file, text;
  } cases[] = {
      {"price \xe2\x82\xac"
       "3",
       "price EUR3 "},                    // the euro sign has no code page 437 form: its nearest
      {"\xe6\x97\xa5", "? "},             // a CJK character has none
      {"raw \x82\xff", "raw \x82\xff "},  // not UTF-8: taken as the bytes they are
  };
  for (const Case& c : cases) {
    FreshRecords();
    ResetWindows();
    WriteFile(In("u.txt"), c.file);
    ASSERT_TRUE(Import(In("u.txt")).has_value());
    EXPECT_EQ(session->entry.entryText, c.text) << c.file;
  }
}

TEST_F(ExportImportTest, ImportReadsNoMoreThanOneMebibyte) {
  // The letters and their line end fill the limit exactly, so the next line is not read at all.
  std::string big(kImportLimit - 2, 'a');
  big += "\r\nbeyond the bound\r\n";
  WriteFile(In("big.txt"), big);
  ASSERT_TRUE(Import(In("big.txt")).has_value());
  EXPECT_EQ(session->entry.entryText, std::string(kImportLimit - 2, 'a') + " ");

  FreshRecords();
  ResetWindows();
  // A single line is cut at the limit. The limit counts bytes read, not the resulting text, which
  // the added blank makes one longer.
  WriteFile(In("oneline.txt"), std::string(kImportLimit + 5000, 'b'));
  ASSERT_TRUE(Import(In("oneline.txt")).has_value());
  EXPECT_EQ(session->entry.entryText, std::string(kImportLimit, 'b') + " ");
}

TEST_F(ExportImportTest, OnlyLowerCaseExitLeavesTheImportPrompt) {
  session->entry.entryText = "kept";
  // The names answer the prompt in turn. The one that leaves must come last, since the command
  // returns on it and would read no name after it.
  for (const char* name : {"EXIT", "Exit", "exit"}) {
    backend.Text(name);
    backend.Key(key::kEnter);
  }
  auto end = Run([&] { EXPECT_EQ(ImportEntry(*session), Place::MainMenu); });
  EXPECT_FALSE(end.has_value());
  EXPECT_EQ(OpenWindowCount(), 0);
  EXPECT_EQ(session->entry.entryText, "kept");
  EXPECT_FALSE(session->entry.keepImportedText);
}

TEST_F(ExportImportTest, AMissingNameBringsThePromptBackInAFreshWindow) {
  for (std::string name : {In("nothing.txt"), std::string("")}) {
    ResetWindows();
    SetTextMode(80, 50);
    auto end = Import(name);
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->status, kExitScriptEnded);
    EXPECT_EQ(OpenWindowCount(), 1);
    // The prompt again, on an empty line: the old window and its typing are gone.
    EXPECT_EQ(At(7, 9, 46), "enter filename to import: " + std::string(20, ' '));
    // The prompt starts at column 9 and is 26 characters long, so typing begins at 9 + 26 = 35.
    EXPECT_EQ(CursorRow(), 7);
    EXPECT_EQ(CursorCol(), 35);
  }
}

TEST_F(ExportImportTest, FileAttributesAnswerWhetherThePathExists) {
  WriteFile(In("here.txt"), "x");
  // A name ends at its first zero byte, so the "junk" behind it changes nothing. The result is 0
  // for a path that exists, a directory included, and -1 for a missing or empty one.
  struct Case {
    std::string name;
    int result;
  } cases[] = {
      {std::string(1, '\0'), -1},          {"", -1},        {In("here.txt") + '\0', 0},
      {In("here.txt") + '\0' + "junk", 0}, {dir + '\0', 0}, {In("gone.txt") + '\0', -1},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileAttributesByName(c.name), c.result) << c.name;
}

}  // namespace

namespace penwick::apptest {
namespace {

using CommandsThroughTheMenusTest = AppTest;

// Import a file as a new entry, save it, find it by search, print the diary, export the entry.
TEST_F(CommandsThroughTheMenusTest, ImportSaveSearchPrintExport) {
  textCharset = TextCharset::Cp437;
  WriteDiary("work.cat", Diary("pw", 2));
  std::ofstream("in.txt", std::ios::binary) << "first line\r\nsecond line\r\n";
  backend.printerStatus[0] = 144;
  OpenDiary(1, "pw");
  Command('A', 'I');
  Answer("in.txt");
  backend.Key(key::kEnter);  // today's date
  Answer("imported");
  backend.Key(key::kEscape);  // out of the edit box
  // The date and heading were given in the form that follows the import, so this save asks nothing
  // more.
  Command('F', 'S');
  Command('E', 'S');
  Answer("second line");
  backend.Key(key::kEscape);  // out of the list
  Command('P', 'D');
  Command('A', 'E');
  Answer("out.txt");
  Exit();
  EXPECT_EQ(Run().status, kExitOk);

  std::vector<Rec> records = ReadDiary("work.cat");
  ASSERT_EQ(records.size(), 4u);
  // The blank that import puts after the last line is not in the text read back.
  EXPECT_EQ(records[3], (Rec{"12/21/93", "imported", "first line second line"}));
  // The search list numbers its hits from 1; in the diary this is entry 3.
  EXPECT_TRUE(Seen(" 1   12/21/93  imported            "));
  // Both searches stop at the same place only if the first heading printed is that of entry 1: the
  // header record is not printed, and the oldest entry comes first.
  EXPECT_EQ(backend.printed.find("Heading: heading 1"), backend.printed.find("Heading: "));
  EXPECT_NE(backend.printed.find("Heading: imported            \r\n               Tuesday 21 Dec 1993\r\n"),
            std::string::npos);
  EXPECT_NE(backend.printed.find("\r\n first line second line\r\n\f\r\n"), std::string::npos);
  // Printing the diary left the entry in memory as it was: that is what was exported.
  EXPECT_EQ(FileBytes("out.txt"), "first line second line\r\n");
}

using TextFilePromptTest = AppTest;

// Each refused or failing name is told in the prompt window, then the prompt asks again; the
// entry in memory is what the good name at the end receives, and nothing else was written.
TEST_F(TextFilePromptTest, ExportRefusesDiariesAndTellsWhatFailed) {
  WriteDiary("work.cat", Diary("pw", 1));
  WriteDiary("other.cat", Diary("xy", 1));
  const std::string work = FileBytes("work.cat"), other = FileBytes("other.cat");
  std::filesystem::create_symlink("work.cat", "link.txt");
  ASSERT_EQ(link("work.cat", "hard.txt"), 0);
  std::filesystem::create_symlink("other.cat", "points-to-other.txt");
  std::ofstream("held.dat") << "another copy's diary";
  int held = open("held.dat", O_RDONLY);
  // A flock lock belongs to the open file, not to the process, so it keeps the program out even
  // though the test runs in the same process. It has to last until Run returns.
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::filesystem::create_directory("sub");
  std::ofstream("readonly.txt") << "keep";
  ASSERT_EQ(chmod("readonly.txt", 0444), 0);
  // The open diary is recognised under its own name, a symbolic link and a hard link. A name
  // ending in .cat, in capitals or not, is refused even when no such file exists, and a link is
  // judged by the file it points to.
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"work.cat", "File already open"},        {"link.txt", "File already open"},
      {"hard.txt", "File already open"},        {"held.dat", "File already open"},
      {"other.cat", "Bad file name"},           {"NEW.Cat", "Bad file name"},
      {"points-to-other.txt", "Bad file name"}, {"nodir/x.txt", "Path not found"},
      {"sub", "Path/File access error"},        {"readonly.txt", "Permission denied"},
  };
  OpenDiary(2, "pw");
  NewEntry("kept", "words in memory");
  Command('A', 'E');
  // One command takes all the names, because the prompt asks again after each message.
  for (const Case& c : cases) Answer(c.name);
  Answer("good.txt");
  Exit();
  EXPECT_EQ(Run().status, kExitOk);
  close(held);

  for (const Case& c : cases) EXPECT_TRUE(SeenAt(7, 9, c.message)) << c.name;
  EXPECT_EQ(FileBytes("work.cat"), work);
  EXPECT_EQ(FileBytes("other.cat"), other);
  EXPECT_EQ(FileBytes("held.dat"), "another copy's diary");
  EXPECT_EQ(FileBytes("readonly.txt"), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink("link.txt"));
  EXPECT_TRUE(std::filesystem::is_empty("sub"));
  EXPECT_EQ(FileBytes("good.txt"), "words in memory\r\n");
  // A file created for a refused name, such as NEW.Cat, or a scratch file left over would be an
  // extra name here.
  EXPECT_EQ(WithoutKeptEntry(Files()),
            (std::vector<std::string>{"good.txt", "hard.txt", "held.dat", "link.txt", "other.cat",
                                      "points-to-other.txt", "readonly.txt", "sub", "work.cat"}));
}

// An export killed half-way leaves its scratch file; the next start removes it, but not one
// that a running export holds.
TEST_F(TextFilePromptTest, TheNextStartRemovesAKilledExportsScratchFile) {
  // The stream closes at once and leaves no lock, which is what tells this file from the held one.
  std::ofstream(".penwick-export-a1b2c3") << "half an export";
  std::ofstream(".penwick-export-held") << "an export in progress";
  int held = open(".penwick-export-held", O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  backend.Key(key::kEscape);
  EXPECT_EQ(Run().status, kExitOk);
  close(held);
  EXPECT_EQ(Files(), std::vector<std::string>{".penwick-export-held"});
}

TEST_F(TextFilePromptTest, AnEmptyExportNameLeavesWithoutWriting) {
  WriteDiary("work.cat", Diary("pw", 1));
  OpenDiary(1, "pw");
  NewEntry("kept", "words");
  Command('A', 'E');
  // An empty name leaves the export prompt; the import prompt would ask again.
  Answer("");
  Exit();
  EXPECT_EQ(Run().status, kExitOk);
  EXPECT_EQ(WithoutKeptEntry(Files()), std::vector<std::string>{"work.cat"});
}

TEST_F(TextFilePromptTest, ImportTakesOnlyARegularFileItCanRead) {
  WriteDiary("work.cat", Diary("pw", 1));
  std::filesystem::create_directory("folder");
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  std::ofstream("good.txt") << "imported\r\n";
  // A directory has a message of its own, while the fifo and the device share the one for things
  // that are not regular files.
  struct Case {
    const char* name;
    const char* message;
  } cases[] = {
      {"folder", "Path/File access error"},
      {"fifo", "Bad file mode"},  // would block in open() for a writer that never comes
      {"/dev/null", "Bad file mode"},
  };
  OpenDiary(1, "pw");
  for (const Case& c : cases) {
    Command('A', 'I');
    Answer(c.name);
    // The prompt stays open after a refusal, so this is needed to reach the menu for the next
    // command.
    Answer("exit");
  }
  Command('A', 'I');
  Answer("good.txt");
  backend.Key(key::kEnter);
  Answer("heading");
  backend.Key(key::kEscape);
  Command('F', 'S');
  Exit();
  EXPECT_EQ(Run().status, kExitOk);
  for (const Case& c : cases) EXPECT_TRUE(SeenAt(7, 9, c.message)) << c.name;
  std::vector<Rec> records = ReadDiary("work.cat");
  // The header, the entry written at the start and the import: the refused names added no record.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2].text, "imported");
}

}  // namespace
}  // namespace penwick::apptest
