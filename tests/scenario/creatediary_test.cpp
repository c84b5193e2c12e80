#include <filesystem>

#include "app/state.h"
#include "appfixture.h"
#include "kit/windows.h"

namespace penwick::apptest {
namespace {

class CreateDiaryTest : public AppTest {
 protected:
  // The first Enter takes "*Create Diary*", which heads the list. An empty password is asked for
  // only once, so a second answer here would be taken as the description.
  void Create(const std::string& name, const std::string& password, const std::string& description) {
    backend.Key(key::kEnter);
    Answer(name);
    Answer(password);
    if (!password.empty()) Answer(password);
    Answer(description);
  }
};

TEST_F(CreateDiaryTest, WritesTheHeaderAndGoesStraightToTheMenu) {
  Create("work", "mypw", "Notes of the year");
  Exit();
  RunResult result = Run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(Files(), std::vector<std::string>{"work.cat"});
  EXPECT_TRUE(FileBytes("work.cat") == RecordBytes({"12/21/93", "mypw", "Notes of the year"}));
  EXPECT_TRUE(SeenAt(2, 46, "work.cat "));
  EXPECT_FALSE(Seen("Enter password for work"));
  // Known while the diary was open, wiped at the end.
  EXPECT_TRUE(session->program.currentPassword.empty());
}

TEST_F(CreateDiaryTest, TheNewPasswordIsTypedBlackOnBlackAfterThePrompt) {
  backend.Key(key::kEnter);
  backend.Text("work");
  backend.Key(key::kEnter);
  // No Enter follows, so the script runs out with the password still in its field.
  backend.Text("hid");
  Run();
  const std::string prompt = "Enter password for this catalog(enter for none): ";
  EXPECT_EQ(At(9, 9, static_cast<int>(prompt.size())), prompt);
  // The prompt is 49 characters from column 9, so the typed text fills columns 58 to 60.
  int col = 9 + static_cast<int>(prompt.size());
  EXPECT_EQ(At(9, col, 3), "hid");
  for (int c = col; c < col + 3; ++c) EXPECT_EQ(AttrAt(0, 9, c), 0);
}

TEST_F(CreateDiaryTest, AnEmptyPasswordOpensWithAnEmptyLineLater) {
  Create("open", "", "");
  Command('E', 'A');  // Active Diary: back to the list
  // One Down passes "*Create Diary*" and reaches "open"; the empty password is a bare Enter.
  OpenDiary(1, "");
  Exit();
  RunResult result = Run();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(ReadDiary("open.cat"), (std::vector<Rec>{{"12/21/93", "", ""}}));
}

TEST_F(CreateDiaryTest, AnExistingDiaryIsRenewedOnlyByItsOwner) {
  struct Case {
    std::vector<std::string> answers;  // to "Enter password for work.cat: "
    int status;
  };
  // The old password may come at the first or a later try; a third wrong answer ends the program
  // with status 1.
  const Case cases[] = {{{"old"}, 0}, {{"x", "old"}, 0}, {{"x", "y", "z"}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.size());
    NewScript();
    WriteDiary("work.cat", Diary("old", 2));
    backend.Key(key::kEnter);
    Answer("work");
    for (const std::string& a : c.answers) Answer(a);
    if (c.status == 0) {
      Answer("new");
      Answer("new");
      Answer("renewed");
      Exit();
    }
    RunResult result = Run();
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(SeenAt(10, 9, "Enter password for work.cat: "));
    std::vector<Rec> expected = Diary("old", 2);
    // Only the header record is replaced: both old entries stay behind it.
    if (c.status == 0) expected[0] = {"12/21/93", "new", "renewed"};
    EXPECT_EQ(ReadDiary("work.cat"), expected);
  }
}

}  // namespace
}  // namespace penwick::apptest

namespace penwick::apptest {
namespace {

using CreatePasswordTest = CreateDiaryTest;

TEST_F(CreatePasswordTest, APasswordIsTypedTwiceBlackOnBlack) {
  backend.Key(key::kEnter);
  Answer("work");
  Answer("secret");
  backend.Text("secret");
  Run();
  EXPECT_EQ(At(10, 9, 16), "Enter it again: ");
  // The prompt keeps a visible colour; only the six typed characters, in columns 25 to 30, have
  // attribute 0.
  EXPECT_EQ(AttrAt(0, 10, 9), 48);
  EXPECT_EQ(At(10, 25, 6), "secret");
  for (int c = 25; c < 31; ++c) EXPECT_EQ(AttrAt(0, 10, c), 0);
}

TEST_F(CreatePasswordTest, TwoPasswordsThatDifferAreAskedAgain) {
  backend.Key(key::kEnter);
  Answer("work");
  Answer("secret");
  Answer("secert");
  backend.Key('q');  // ends the notice at once, and is not typed
  // 20 characters, the most there is: they run past the frame.
  Answer("twentycharacterslong");
  Answer("twentycharacterslong");
  Answer("desc");
  Exit();
  ASSERT_EQ(Run().status, 0);
  const std::string prompt = "Enter password for this catalog(enter for none): ";
  const int message = FrameShowing(0, 10, 9, "Passwords do not match");
  ASSERT_GE(message, 0);
  EXPECT_GE(message, FrameShowing(0, 10, 9, "Enter it again: "));
  // The question stays above the message; then both rows are blank but for the question.
  EXPECT_EQ(backend.frames[static_cast<size_t>(message)][8].substr(8, prompt.size()), prompt);
  const int again = FrameShowing(message + 1, 9, 9, prompt);
  ASSERT_GT(again, message);
  const std::vector<std::string>& asked = backend.frames[static_cast<size_t>(again)];
  EXPECT_EQ(asked[8].substr(7, 57), " " + prompt + std::string(7, ' '));
  EXPECT_EQ(asked[9].substr(7, 57), std::string(57, ' '));
  EXPECT_EQ(asked[8].substr(64, 1), "\xBA");  // the frame stays
  std::vector<Rec> saved = ReadDiary("work.cat");
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].heading, "twentycharacterslong");
}

// A password the diary list could never match (it compares without blanks, and the field
// holds 20) is refused when first typed, as two that differ are, and both are asked again.
TEST_F(CreatePasswordTest, APasswordWithABlankOrOver20CharactersIsAskedAgain) {
  for (const std::string& refused : std::vector<std::string>{"red fox", std::string(21, 'x')}) {
    SCOPED_TRACE(refused);
    NewScript();
    std::filesystem::remove("work.cat");
    backend.Key(key::kEnter);
    Answer("work");
    Answer(refused);
    backend.Key('q');  // ends the message at once, and is not typed
    Answer(std::string(20, 'y'));
    Answer(std::string(20, 'y'));
    Answer("desc");
    Exit();
    ASSERT_EQ(Run().status, 0);
    const std::string prompt = "Enter password for this catalog(enter for none): ";
    const int message = FrameShowing(0, 10, 9, "No blanks, at most 20 characters");
    ASSERT_GE(message, 0);
    // Refused before the second question, which comes only for the password typed after.
    const int again = FrameShowing(0, 10, 9, "Enter it again: ");
    EXPECT_GT(again, message);
    const int asked = FrameShowing(message + 1, 9, 9, prompt);
    ASSERT_GT(asked, message);
    EXPECT_EQ(backend.frames[static_cast<size_t>(asked)][8].substr(7, 57),
              " " + prompt + std::string(7, ' '));
    EXPECT_EQ(backend.frames[static_cast<size_t>(asked)][9].substr(7, 57), std::string(57, ' '));
    EXPECT_EQ(ReadDiary("work.cat"), (std::vector<Rec>{{"12/21/93", std::string(20, 'y'), "desc"}}));
  }
  // The colours of the message, looked at as the key that ends it is read.
  NewScript();
  std::filesystem::remove("work.cat");
  std::vector<int> colours;
  backend.onKeyRead = [&](int16_t key) {
    if (key == 'q') colours = {AttrAt(0, 10, 9), AttrAt(0, 10, 40)};
  };
  backend.Key(key::kEnter);
  Answer("work");
  Answer("red fox");
  backend.Key('q');
  Run();
  EXPECT_EQ(colours, (std::vector<int>{48, 48}));
}

TEST_F(CreatePasswordTest, AnEmptyPasswordIsAskedOnce) {
  Create("open", "", "desc");
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_FALSE(Seen("Enter it again"));
  EXPECT_EQ(ReadDiary("open.cat"), (std::vector<Rec>{{"12/21/93", "", "desc"}}));
}

}  // namespace
}  // namespace penwick::apptest
