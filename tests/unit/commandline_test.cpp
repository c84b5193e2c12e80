// The one parser of every mode's arguments: what it takes, and the one line that names the
// first argument it does not understand.
#include "cli/commandline.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/programend.h"

using namespace penwick;

namespace {

// What one parse leaves behind. Check ok before reading arguments; error is empty for a good line.
struct Parsed {
  bool ok;
  std::string error;
  ModeArguments arguments;
};

// Runs the parser on a made-up command line. args is taken by value because argv needs writable
// characters. Those strings are gone by the time a test reads its stored result, so nothing read
// from the arguments may point into them.
Parsed Parse(std::vector<std::string> args) {
  // Slot 0 is the program's name, as in main, so the first real argument is at index 1. The cast
  // holds only as long as nothing writes to the literal.
  std::vector<char*> argv{const_cast<char*>("penwick")};
  // The pointers lead into the strings of args, which must not be changed or added to from here
  // on; argv itself may grow freely.
  for (std::string& a : args) argv.push_back(a.data());
  Parsed p;
  p.ok = ParseModeArguments(static_cast<int>(argv.size()), argv.data(), p.arguments, p.error);
  return p;
}

// An option's value is not taken for the diary: --seal --password-fd 3 still lacks its file. The
// argument after --contains is its value even with a leading dash, whereas -x.cat in the diary's
// place is an unknown option. A suggestion compares only the part before '=', so --fromat=json is
// held against --format. --helpme is two deletions from --help and gets a hint; --export-dairy-now
// is further from --export-diary and gets none.
TEST(CommandLineArguments, EveryModeTakesItsOwnAndNamesTheRest) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // "" when the line is good
  };
  // clang-format off
  const Case cases[] = {
      {{"--help"}, ""},
      {{"--export-diary", "a.cat", "--format", "json", "--password-fd", "3"}, ""},
      {{"--seal", "a.cat", "--password-fd", "3"}, ""},
      {{"--password-fd", "3", "--unseal", "a.cat"}, ""},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"diary.cat"}, "unexpected argument 'diary.cat'"},
      {{"--seal", "garden.cat", "--bogus"}, "unknown option '--bogus'"},
      {{"--seal"}, "--seal needs a diary file"},
      {{"--seal", "--password-fd", "3"}, "--seal needs a diary file"},
      {{"--export-diary"}, "--export-diary needs a diary file"},
      {{"--seal", "x.cat", "--format", "json"}, "--format is not an option of --seal"},
      {{"--unseal", "x.cat", "extra"}, "unexpected argument 'extra'"},
      {{"--seal", "a.cat", "--unseal", "b.cat"}, "--unseal is not an option of --seal"},
      {{"--export-diary", "a.cat", "--import-diary", "b.cat"}, "--import-diary is not an option of --export-diary"},
      {{"--help", "extra"}, "unexpected argument 'extra'"},
      {{"--version", "--help"}, "--help is not an option of --version"},
      {{"--export-diary", "a.cat", "--format", "json", "--format", "jrnl"}, "--format is given twice"},
      {{"--export-diary", "a.cat", "--format"}, "--format takes jrnl, json, markdown or list"},
      {{"--export-diary", "a.cat", "--format", "xml"}, "--format takes jrnl, json, markdown or list"},
      {{"--seal", "a.cat", "--password-fd"}, "--password-fd takes a descriptor number"},
      {{"--format", "json"}, "--format belongs to a mode: --export-diary or --import-diary"},
      {{"--password-fd=3"},
       "--password-fd belongs to a mode: --export-diary, --import-diary, --seal, --unseal, --change-password, --add or --info"},
      // Values after '=', the short -h, and "--" before arguments that begin with '-'.
      {{"--export-diary", "a.cat", "--format=json", "--password-fd=3"}, ""},
      {{"--seal=a.cat", "--password-fd=0"}, ""},
      {{"-h"}, ""},
      {{"-h", "extra"}, "unexpected argument 'extra'"},
      {{"--version", "-h"}, "-h is not an option of --version"},
      {{"--help=yes"}, "--help takes no value"},
      {{"--export-diary", "--format", "json", "--", "-x.cat"}, ""},
      {{"--export-diary", "-x.cat"}, "unknown option '-x.cat'"},
      {{"--unseal", "x.cat", "--", "--format"}, "unexpected argument '--format'"},
      {{"--", "--seal", "a.cat"}, "unexpected argument '--seal'"},
      {{"--export-diary", "a.cat", "--format="}, "--format takes jrnl, json, markdown or list"},
      {{"--seal", "a.cat", "--password-fd=x"}, "--password-fd takes a descriptor number"},
      {{"--export-diary", "a.cat", "--format=json", "--format", "json"}, "--format is given twice"},
      // A long option not known names the nearest known one, two edits away at most.
      {{"--exprot-diary"}, "unknown option '--exprot-diary'; did you mean '--export-diary'?"},
      {{"--sael", "a.cat"}, "unknown option '--sael'; did you mean '--seal'?"},
      {{"--helpme"}, "unknown option '--helpme'; did you mean '--help'?"},
      {{"--export-diary", "a.cat", "--fromat=json"}, "unknown option '--fromat=json'; did you mean '--format'?"},
      {{"--seal", "a.cat", "--pasword-fd", "3"}, "unknown option '--pasword-fd'; did you mean '--password-fd'?"},
      {{"--export-dairy-now"}, "unknown option '--export-dairy-now'"},
      {{"-x"}, "unknown option '-x'"},
      {{"--sync"}, ""},
      {{"--sync", "diaries"}, ""},
      {{"--sync=diaries"}, ""},
      {{"--sync", "diaries", "more"}, "unexpected argument 'more'"},
      {{"--sync", "--format", "json"}, "--format is not an option of --sync"},
      {{"--synk"}, "unknown option '--synk'; did you mean '--sync'?"},
      {{"--add", "a.cat", "went", "out", "--date", "12/24/26", "--heading", "Walk", "-"}, ""},
      {{"--add", "a.cat", "--password-fd", "3"}, ""},
      {{"--add", "a.cat", "--heading"}, "--heading needs a heading"},
      {{"--add", "a.cat", "text", "-x"}, "unknown option '-x'"},
      {{"--add", "a.cat", "--from", "today"}, "--from is not an option of --add"},
      {{"--add", "--date", "12/24/26"}, "--add needs a diary file"},
      {{"--export-diary", "a.cat", "--from", "today", "--to", "2026-12-31", "--on-this-day", "--contains", "-x",
        "--ignore-case", "-n", "5", "--format", "list"}, ""},
      {{"--export-diary", "a.cat", "-n"}, "-n needs a number"},
      {{"--export-diary", "a.cat", "--on", "today", "--on", "yesterday"}, "--on is given twice"},
      {{"--export-diary", "a.cat", "--date", "12/24/26"}, "--date is not an option of --export-diary"},
      {{"--export-diary", "a.cat", "words"}, "unexpected argument 'words'"},
      {{"--import-diary", "a.cat", "--contains", "x"}, "--contains is not an option of --import-diary"},
      {{"--info", "a.cat", "--password-fd", "3"}, ""},
      {{"--info"}, "--info needs a diary file"},
      {{"--info", "a.cat", "--format", "json"}, "--format is not an option of --info"},
      {{"--from", "today"}, "--from belongs to a mode: --export-diary"},
      {{"--export-diary", "a.cat", "--on-this-day=yes"}, "--on-this-day takes no value"},
      {{"--export-diary", "a.cat", "--contains=-x", "--from=today"}, ""},
      {{"--add", "a.cat", "--", "-5", "degrees", "--at", "dawn"}, ""},
      {{"--add", "a.cat", "--headnig", "x"}, "unknown option '--headnig'; did you mean '--heading'?"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The trace shows the row roughly as it would be typed, since the messages alone repeat
    // between rows.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Parsed p = Parse(c.args);
    // ok and error must agree: a refusal without a message fails here, and so does a success that
    // leaves one behind.
    EXPECT_EQ(p.ok, c.error[0] == '\0');
    EXPECT_EQ(p.error, c.error);
  }
}

TEST(CommandLineArguments, TheValuesReachTheMode) {
  // The descriptor stands before the mode, so the parser has to find the mode wherever it is
  // before it can tell whether an option belongs to it.
  const Parsed p = Parse({"--password-fd", "7", "--seal", "garden.cat"});
  // Stops the test before mode is followed as a pointer, which makes sense only for an accepted
  // line.
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_STREQ(p.arguments.mode->option, "--seal");
  EXPECT_EQ(p.arguments.diary, "garden.cat");
  EXPECT_EQ(p.arguments.password.fd, 7);
  // formatGiven separates a format that was asked for from whatever format holds otherwise.
  EXPECT_FALSE(p.arguments.formatGiven);
  const Parsed q = Parse({"--import-diary", "w.cat", "--format", "json"});
  ASSERT_TRUE(q.ok) << q.error;
  EXPECT_TRUE(q.arguments.formatGiven);
  EXPECT_EQ(q.arguments.format, DiaryFormat::Json);
  // -1 means no descriptor was given. 0 could not mean that, because --password-fd=0 is accepted
  // as a real one.
  EXPECT_EQ(q.arguments.password.fd, -1);
  // The words of --add in order, wherever its options stand; the options by name.
  const Parsed a = Parse({"--add", "w.cat", "went", "--heading", "Walk", "out", "-", "--date", "12/24/26"});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.arguments.diary, "w.cat");
  EXPECT_EQ(a.arguments.words, (std::vector<std::string>{"went", "out", "-"}));
  // Value returns a pointer, so it is checked before it is followed.
  ASSERT_NE(a.arguments.Value("--heading"), nullptr);
  EXPECT_EQ(*a.arguments.Value("--heading"), "Walk");
  EXPECT_EQ(*a.arguments.Value("--date"), "12/24/26");
  EXPECT_FALSE(a.arguments.Has("--from"));
  const Parsed e = Parse({"--export-diary", "w.cat", "--on-this-day", "-n", "3"});
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_TRUE(e.arguments.Has("--on-this-day"));
  // A switch that takes no value is stored with an empty one, so Value still points to a string
  // and Has tells that it was given.
  EXPECT_EQ(*e.arguments.Value("--on-this-day"), "");
  // The count is still text at this stage; the parser passes on what was typed.
  EXPECT_EQ(*e.arguments.Value("-n"), "3");
  EXPECT_TRUE(e.arguments.words.empty());
  // A folder that may be left out.
  EXPECT_EQ(Parse({"--sync", "notes"}).arguments.values, std::vector<std::string>{"notes"});
  EXPECT_TRUE(Parse({"--sync"}).arguments.values.empty());
}

TEST(CommandLineArguments, ValuesAfterEqualsOrDashDashReachTheMode) {
  // Here the diary is the last argument and begins with '-'. Without the "--" before it, -x.cat
  // would be refused as an unknown option.
  const Parsed p = Parse({"--export-diary", "--format=json", "--password-fd=5", "--", "-x.cat"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.arguments.diary, "-x.cat");
  EXPECT_EQ(p.arguments.format, DiaryFormat::Json);
  EXPECT_EQ(p.arguments.password.fd, 5);
  // The files of --merge arrive in values in the order typed. One "--" covers both of them, not
  // just the next argument.
  const Parsed q = Parse({"--merge", "--", "-a.cat", "--b.cat"});
  ASSERT_TRUE(q.ok) << q.error;
  EXPECT_EQ(q.arguments.values, (std::vector<std::string>{"-a.cat", "--b.cat"}));
  // The short form leads to the same mode entry as the long one, so code that looks at
  // mode->option need only know --help.
  const Parsed h = Parse({"-h"});
  ASSERT_TRUE(h.ok) << h.error;
  EXPECT_STREQ(h.arguments.mode->option, "--help");
  // The first argument that is no option is the diary, even after --date, and the later ones are
  // words. After "--" this holds for --degrees too, which would otherwise be an unknown option.
  const Parsed w = Parse({"--add", "--date=12/24/26", "a.cat", "--", "-5", "--degrees"});
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.arguments.words, (std::vector<std::string>{"-5", "--degrees"}));
  EXPECT_EQ(*w.arguments.Value("--date"), "12/24/26");
}

// "belongs to a mode" names exactly the modes of the table that take the option.
TEST(CommandLineArguments, AnOptionWithoutAModeNamesTheModesThatTakeIt) {
  // A mix of options with values and one switch, --on-this-day, for which the "1" below is a stray
  // argument rather than a value.
  for (const char* option : {"--format", "--password-fd", "--date", "--on-this-day", "-n"}) {
    SCOPED_TRACE(option);
    const std::string said = Parse({option, "1"}).error;
    const std::string lead = std::string(option) + " belongs to a mode: ";
    // rfind from position 0 can only match at the start, so this is a prefix test. It must stop
    // the test on failure, because substr throws when the text is shorter than the lead.
    ASSERT_EQ(said.rfind(lead, 0), 0u) << said;
    const std::string named = said.substr(lead.size());
    // The modes come from the parser's own table, so a mode added there is checked without a
    // change here.
    for (const CommandMode& mode : CommandModes()) {
      SCOPED_TRACE(mode.option);
      const std::string refused = Parse({mode.option, option, "1", "a.cat"}).error;
      // Only this one phrase counts as a refusal of the option. With --export-diary --on-this-day
      // 1 a.cat the "1" becomes the diary and a.cat is unexpected, yet the mode does take the
      // option, so other errors are ignored.
      const bool takes = refused.find("is not an option of") == std::string::npos;
      const size_t at = named.find(mode.option);
      // Named as a whole word: --merge is not found inside --merge-driver.
      const bool listed = at != std::string::npos && (at + std::strlen(mode.option) == named.size() ||
                                                      named[at + std::strlen(mode.option)] == ',' ||
                                                      named[at + std::strlen(mode.option)] == ' ');
      // Equality checks both directions: a mode that is named but refuses the option fails, and so
      // does one that takes it but is not named.
      EXPECT_EQ(listed, takes) << said << " / " << refused;
    }
  }
}

// A refusal is one named line and where to look, never the whole usage: status 2.
TEST(CommandLineArguments, ARefusalIsTwoLinesAndStatusTwo) {
  // This goes through RunCommandLine instead of Parse, as the status and the printed text are made
  // there. args must outlive the call, since argv points into it.
  std::vector<std::string> args{"--seal", "garden.cat", "--bogus"};
  std::vector<char*> argv{const_cast<char*>("penwick")};
  for (std::string& a : args) argv.push_back(a.data());
  char* text = nullptr;
  size_t size = 0;
  // The stream collects the error output in memory. text and size are dependable only after a
  // flush or close, so the stream is closed before they are read, and the buffer is then the
  // caller's to free.
  std::FILE* err = open_memstream(&text, &size);
  CommandIo io;
  io.err = err;
  Settings settings;
  const int status = RunCommandLine(static_cast<int>(argv.size()), argv.data(), settings, io);
  std::fclose(err);
  const std::string said(text, size);
  std::free(text);
  EXPECT_EQ(status, kExitBadSetting);
  EXPECT_EQ(said, "penwick: unknown option '--bogus'\nTry 'penwick --help'.\n");
}

}  // namespace
