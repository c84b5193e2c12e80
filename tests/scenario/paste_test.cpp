// Text pasted into the terminal (bracketed paste): typed as text where text is typed, never
// ending a line of a question, one step of undo in the edit box, dropped whole elsewhere.
#include "appfixture.h"
#include "pc/band.h"

namespace penwick::apptest {
namespace {

using PasteTest = AppTest;

const char kThreeLines[] = "first line\nsecond\tline\nthird line";

TEST_F(PasteTest, ThreeLinesAtTheHeadingInTheEditBoxAndOnTheBar) {
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  backend.Paste("FC\nE\n");  // on the bar: neither a new entry nor Exit
  Command('F', 'C');
  backend.Key(key::kEnter);    // the date
  backend.Paste(kThreeLines);  // the heading: one line, never ended by the paste
  backend.Key(key::kEnter);
  backend.Text("typed ");
  backend.Paste(kThreeLines);
  backend.Text(" after");
  backend.Key(key::kEscape);
  Command('F', 'S');
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(ReadDiary("work.cat"), (std::vector<Rec>{Diary("pw", 0)[0],
                                                     {"12/21/93", "first line second li",
                                                      "typed first line second line third line after"}}));
  EXPECT_EQ(backend.bells, 0);
  // The paste's line ends broke the box's lines: its three lines stood on three rows.
  EXPECT_TRUE(Seen("typed first line"));
  EXPECT_TRUE(Seen("second line"));
  EXPECT_TRUE(Seen("third line after"));
}

TEST_F(PasteTest, TheWholePasteIsOneStepOfUndo) {
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('F', 'C');
  backend.Key(key::kEnter);
  Answer("h");
  backend.Text("kept ");
  backend.Paste(kThreeLines);
  backend.Key(key::kCtrlU);  // the paste goes, at once
  backend.Text("and ");
  backend.Paste("pasted");
  backend.Key(key::kCtrlU);
  backend.Key(key::kCtrlR);  // and comes back
  backend.Key(key::kEscape);
  Command('F', 'S');
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(ReadDiary("work.cat").back().text, "kept and pasted");
}

// Passwords and the lock screen take a paste as typed text: its line end is a blank, and
// only Enter ends the line.
TEST_F(PasteTest, PasswordsTakeItAsTextToo) {
  WriteDiary("work.cat", Diary("pw", 0));
  backend.Key(key::kDown);
  backend.Key(key::kEnter);
  backend.Paste("pw\n");
  backend.Key(key::kEnter);
  backend.Text("H");  // Blank: the lock screen
  backend.Key(key::kEnter);
  backend.Paste("p");
  backend.Paste("w\t");
  backend.Key(key::kEnter);
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_FALSE(Seen("Incorrect password"));
  EXPECT_TRUE(Seen("Thank You"));
}

TEST_F(PasteTest, TheDateFieldTakesOnlyDigitsAndSlashes) {
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('F', 'C');
  backend.Paste("on 1/2/5/9\n3 at noon");  // replaces 12/21/93 from its start
  backend.Key(key::kEnter);
  Answer("h");
  backend.Text("t");
  backend.Key(key::kEscape);
  Command('F', 'S');
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(ReadDiary("work.cat").back().date, "1/2/5/93");
  EXPECT_EQ(backend.bells, 0);
}

// A paste larger than the room takes what fits and sounds the tone once; so does one that had
// characters that could not go in.
TEST_F(PasteTest, WhatDoesNotFitStaysOutWithOneTone) {
  std::string words;
  for (int i = 0; words.size() < 4000; ++i) words += "w" + std::to_string(i) + " ";
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('F', 'C');
  backend.Key(key::kEnter);
  backend.Paste(std::string(300, 'h'));  // the line holds 255
  backend.Key(key::kEnter);
  backend.Paste(words);
  backend.Key(key::kEscape);
  Command('F', 'S');
  Exit();
  ASSERT_EQ(Run().status, 0);
  const Rec saved = ReadDiary("work.cat").back();
  EXPECT_EQ(saved.heading, std::string(20, 'h'));
  EXPECT_GT(saved.text.size(), 2000u);
  EXPECT_LT(saved.text.size(), words.size());
  EXPECT_EQ(words.compare(0, saved.text.size(), saved.text), 0) << saved.text;
  EXPECT_EQ(backend.bells, 2);

  Reset();
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  Command('F', 'C');
  backend.Key(key::kEnter);
  Answer("h");
  backend.Paste("a", true);
  backend.Key(key::kEscape);
  Command('F', 'S');
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(ReadDiary("work.cat").back().text, "a");
  EXPECT_EQ(backend.bells, 1);
}

// Under the too-small message a paste waits with the keys typed: the edit box takes it once the
// screen is back, the bar drops it.
TEST_F(PasteTest, PastedUnseenItWaitsWithTheTypedKeys) {
  constexpr int kTooFewRows = kMinTerminalRows - 4;
  WriteDiary("work.cat", Diary("pw", 0));
  OpenDiary(1, "pw");
  backend.Resize(80, kTooFewRows);
  backend.Paste("FC\n");
  backend.Resize(80, 50);
  Command('F', 'C');
  backend.Key(key::kEnter);
  Answer("h");
  backend.Text("seen ");
  backend.Resize(80, kTooFewRows);
  backend.Paste("unseen");
  backend.Resize(80, 24);
  backend.Key(key::kEscape);
  Command('F', 'S');
  Exit();
  ASSERT_EQ(Run().status, 0);
  EXPECT_EQ(ReadDiary("work.cat"), (std::vector<Rec>{Diary("pw", 0)[0], {"12/21/93", "h", "seen unseen"}}));
}

}  // namespace
}  // namespace penwick::apptest
