#include "services/clock.h"

#include <gtest/gtest.h>

#include "support/harness.h"

using namespace penwick;

namespace {

// 18 ticks of 18.2065 a second are due after 988 ms of virtual time.
constexpr int kOneStepMs = 988;

// Lets virtual time run until tick n (counted from the backend's install) is due.
void RunToTick(int n) {
  SleepMs(static_cast<int>(static_cast<int64_t>(n * 1000.0 / kTicksPerSecond) - NowMs()));
}

class ClockTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ResetClock();
  }
  void TearDown() override { SetClock(0, 0, 0, 0, 0); }
  void StartAt(int hour, int minute, int second) {
    backend.SetClock(WallClock{1993, 12, 21, 2, hour, minute, second});
    SetClock(2, 60, 49, 0, 1);
  }
};

TEST(ColourAttribute, ForegroundPlusSixteenTimesBackground) {
  const int cases[][3] = {{1, 3, 49}, {14, 1, 30}, {0, 4, 64}, {1, 19, 49}, {15, 15, 255}, {7, -1, 247}};
  for (const auto& c : cases) EXPECT_EQ(ColourAttribute(c[0], c[1]), c[2]) << c[0] << " on " << c[1];
}

TEST_F(ClockTest, ShowsTimePlusOneSecondAtOnceThenStepsEvery18Ticks) {
  StartAt(23, 59, 58);
  EXPECT_EQ(At(2, 60, 10), "11:59:59pm");
  EXPECT_EQ(Attr(2, 60), 49);
  EXPECT_EQ(Attr(2, 69), 49);
  EXPECT_EQ(At(2, 59, 1), " ");
  EXPECT_EQ(At(2, 70, 1), " ");
  RunToTick(17);
  EXPECT_EQ(At(2, 60, 10), "11:59:59pm");
  RunToTick(18);
  EXPECT_EQ(At(2, 60, 10), "12:00:00am");
  RunToTick(35);
  EXPECT_EQ(At(2, 60, 10), "12:00:00am");
  RunToTick(36);
  EXPECT_EQ(At(2, 60, 10), "12:00:01am");
}

TEST_F(ClockTest, TwelveHourDial) {
  struct {
    int hour, minute, second;
    const char* shown;
  } cases[] = {
      {11, 59, 59, "12:00:00pm"}, {12, 0, 0, "12:00:01pm"}, {0, 0, 0, "12:00:01am"},
      {13, 0, 0, "01:00:01pm"},   {21, 5, 2, "09:05:03pm"}, {9, 59, 59, "10:00:00am"},
  };
  for (const auto& c : cases) {
    StartAt(c.hour, c.minute, c.second);
    EXPECT_EQ(At(2, 60, 10), c.shown) << c.hour << ":" << c.minute << ":" << c.second;
  }
}

TEST_F(ClockTest, RestartMovesAndResetsTimeLeavingOldText) {
  StartAt(10, 0, 0);
  backend.SetClock(WallClock{1993, 12, 21, 2, 8, 30, 0});
  SetClock(5, 10, 30, 0, 1);
  EXPECT_EQ(At(2, 60, 10), "10:00:01am");
  EXPECT_EQ(At(5, 10, 10), "08:30:01am");
  EXPECT_EQ(Attr(5, 10), 30);
  SleepMs(kOneStepMs);
  // One handler only: the old place stays as it was, the new one steps by exactly one second.
  EXPECT_EQ(At(2, 60, 10), "10:00:01am");
  EXPECT_EQ(At(5, 10, 10), "08:30:02am");
}

TEST_F(ClockTest, StopLeavesTextAndStopsChanging) {
  StartAt(10, 0, 0);
  SetClock(2, 60, 49, 0, 0);
  EXPECT_FALSE(ClockRunning());
  SleepMs(5 * kOneStepMs);
  EXPECT_EQ(At(2, 60, 10), "10:00:01am");
  SetClock(2, 60, 49, 0, 0);  // stopping again does nothing
  SetClock(2, 60, 49, 0, 7);  // an unknown mode neither
  EXPECT_FALSE(ClockRunning());
  StartAt(11, 0, 0);  // the wall clock has run on by the 4 seconds slept
  EXPECT_TRUE(ClockRunning());
  EXPECT_EQ(At(2, 60, 10), "11:00:05am");
  SetClock(2, 60, 49, 0, 2);
  SleepMs(kOneStepMs);
  EXPECT_EQ(At(2, 60, 10), "11:00:06am");
}

TEST_F(ClockTest, WritesPageZeroWhileOtherPageShownAndStaysOnScreen) {
  SetVisualPage(1);
  SetActivePage(1);
  StartAt(10, 0, 0);
  EXPECT_EQ(At(2, 60, 10, 0), "10:00:01am");
  EXPECT_EQ(At(2, 60, 10, 1), std::string(10, ' '));
  // Near the end of a row the cells go on in the next row; past the last cell nothing is written.
  SetActivePage(0);
  SetClock(3, 76, 49, 0, 1);
  EXPECT_EQ(At(3, 76, 5) + At(4, 1, 5), "10:00:01am");
  SetClock(50, 76, 49, 0, 1);
  EXPECT_EQ(At(50, 76, 5), "10:00");
  EXPECT_EQ(At(1, 1, 5), "     ");
}

}  // namespace
