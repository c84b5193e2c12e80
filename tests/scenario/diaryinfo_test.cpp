/*
 * Opens the Diary Info window on a diary and checks what it shows and how it closes. The first
 * test lets the script run out inside the window to examine it; the second closes it and looks at
 * what remains.
 */
#include "app/state.h"
#include "appfixture.h"
#include "kit/windows.h"

namespace penwick::apptest {
namespace {

using DiaryInfoTest = AppTest;

TEST_F(DiaryInfoTest, ShowsTheCreatedDateAndThirtyFiveCharactersOfTheDescription) {
  // Sixty different characters, so a cut in the wrong place shows.
  const std::string sixty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
  const struct {
    std::string description, shown;
  } cases[] = {{sixty, sixty.substr(0, 35)}, {"short", "short" + std::string(30, ' ')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    NewScript();
    WriteDiary("work.cat", {{"07/08/92", "pw", c.description}});
    OpenDiary(1, "pw");
    Command('E', 'I');
    backend.Text("typed");  // echoed, then dropped: only Enter ends the prompt
    EXPECT_EQ(Run().status, kExitScriptEnded);
    EXPECT_EQ(At(9, 9, 22), "Date Created: 07/08/92");
    EXPECT_EQ(At(11, 9, 48), "Description: " + c.shown);
    EXPECT_EQ(At(13, 9, 32), "Press any key to continue: typed");
    // The created date comes from the header record, which passes through the session's loaded
    // entry.
    EXPECT_EQ(session->entry.loadedDate, "07/08/92");
  }
}

TEST_F(DiaryInfoTest, EnterClosesTheWindowAndChangesNothing) {
  WriteDiary("work.cat", Diary("pw", 2));
  OpenDiary(1, "pw");
  Command('E', 'I');
  backend.Key(key::kEnter);
  EXPECT_EQ(Run().status, kExitScriptEnded);  // back on the bar
  // Only the program's own frame is left.
  EXPECT_EQ(OpenWindowCount(), 1);
  EXPECT_EQ(At(9, 9, 13), std::string(13, ' '));
  EXPECT_EQ(ReadDiary("work.cat"), Diary("pw", 2));
}

}  // namespace
}  // namespace penwick::apptest
