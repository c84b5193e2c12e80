// Keys typed while the terminal is too small to show the screen: the edit box and the questions
// get them once the screen is back; a pick list or the bar drops them, so that a key typed blind
// chooses nothing; Ctrl+C still quits at once.
#include "appfixture.h"
#include "pc/band.h"

namespace penwick::apptest {
namespace {

using UnseenKeysTest = AppTest;

constexpr int kTooFewRows = kMinTerminalRows - 4;

TEST_F(UnseenKeysTest, TheEditBoxAndTheQuestionsGetThemOnceTheScreenIsBack) {
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('F', 'C');
  backend.Key(key::kEnter);  // the date
  backend.Resize(80, kTooFewRows);
  backend.Text("head");  // the heading, typed blind
  backend.Resize(80, 50);
  backend.Key(key::kEnter);
  backend.Text("seen ");
  backend.Resize(80, kTooFewRows);
  backend.Text("unseen ");  // into the edit box, with a resize storm in the middle
  backend.Resize(80, 50);
  backend.Resize(80, kTooFewRows);
  backend.Text("words");
  backend.Resize(80, 24);
  backend.Key(key::kEscape);
  Command('F', 'S');
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(ReadDiary("work.cat"),
            (std::vector<Rec>{Diary("pw", 0)[0], {"12/21/93", "head", "seen unseen words"}}));
}

TEST_F(UnseenKeysTest, APickListOrTheBarDropsThem) {
  WriteDiary("work.cat", Diary("pw", 3));
  OpenDiary(1, "pw");
  Command('E', 'D');  // the Delete list
  backend.Resize(80, kTooFewRows);
  backend.Key(key::kEnter);  // would delete the newest entry
  backend.Resize(80, 50);
  backend.Key(key::kEscape);
  backend.Resize(80, kTooFewRows);
  backend.Text("FC");  // on the bar: would start a new entry
  backend.Resize(80, 50);
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(ReadDiary("work.cat"), Diary("pw", 3));
  EXPECT_FALSE(Seen("Enter the entry date"));
  EXPECT_TRUE(Seen("Thank You"));
}

TEST_F(UnseenKeysTest, CtrlCQuitsAtOnce) {
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('F', 'C');
  backend.Key(key::kEnter);
  backend.Resize(80, kTooFewRows);
  backend.Text("x");
  backend.Key(3);
  EXPECT_EQ(Run().status, kExitBreak);
}

}  // namespace
}  // namespace penwick::apptest
