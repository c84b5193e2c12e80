// A waiting program wakes only when something in view changes with time: the clock's steps
// while it runs and can be seen, and nothing else.
#include <cstdio>

#include "appfixture.h"

namespace penwick::apptest {
namespace {

using WakeupsTest = AppTest;

constexpr int kIdleMs = 10000;

TEST_F(WakeupsTest, IdleStatesWakeOnlyForTheClock) {
  std::vector<int64_t> reads;  // when each key was read
  // At each key: when it was read, and the clock's text against the wall clock, in seconds of
  // the day.
  std::vector<std::pair<int, int>> clock;
  backend.onKeyRead = [&](int16_t) {
    reads.push_back(backend.nowMs);
    const std::string text = TextAt(0, 2, 60, 10);
    int h = 0, m = 0, sec = 0;
    char half = 0;
    if (std::sscanf(text.c_str(), "%2d:%2d:%2d%c", &h, &m, &sec, &half) != 4) h = -1;
    const WallClock now = backend.Now();
    const int shown = h < 0 ? -1 : (h % 12 + (half == 'p' ? 12 : 0)) * 3600 + m * 60 + sec;
    clock.push_back({shown, now.hour * 3600 + now.minute * 60 + now.second});
  };
  WriteDiary("work.cat", Diary("pw", 0));
  auto idle = [&] { backend.Pause(kIdleMs); };

  idle();  // 1. the diary list at start: no clock
  OpenDiary(1, "pw");
  idle();  // 2. the menu bar before the first choice: the clock starts after it
  backend.Text("F");
  backend.Key(key::kEnter);
  idle();  // 3. the File list under the running clock
  backend.Key(key::kEscape);
  idle();  // 4. the menu bar again, the clock running
  Command('E', 'A');
  idle();  // 5. the diary list re-entered from the main menu, the clock running
  OpenDiary(1, "pw");
  backend.Text("F");  // Blank has no hotkey: four titles right of File
  backend.Keys({key::kRight, key::kRight, key::kRight, key::kRight, key::kEnter});
  idle();  // 6. the lock screen: the clock runs on a page not shown
  Answer("pw");
  backend.Resize(80, 19);
  idle();  // 7. too small a terminal: nothing can be seen
  backend.Resize(80, 50);
  Exit();
  ASSERT_EQ(Run().status, 0) << testing::PrintToString(backend.frames.back());

  // The idle spans are the gaps of at least kIdleMs between key reads; the first 2 s of each
  // hold the window animations of the key before.
  struct Span {
    int wakeups = 0;
    int64_t shortestGap = kIdleMs;  // between two wake-ups
  };
  std::vector<Span> spans;
  int64_t previous = 0;
  for (int64_t at : reads) {
    if (at - previous >= kIdleMs) {
      Span span;
      int64_t last = -1;
      for (int64_t t : backend.wakeTimes) {
        if (t <= previous + 2000 || t > at) continue;
        ++span.wakeups;
        if (last >= 0) span.shortestGap = std::min(span.shortestGap, t - last);
        last = t;
      }
      spans.push_back(span);
    }
    previous = at;
  }
  ASSERT_EQ(spans.size(), 7u);
  // Asleep through the lock screen and the too-small terminal, the clock was still stepped: at
  // the first key after them it shows the time (it runs up to a second ahead).
  ASSERT_GE(clock.size(), 4u);
  const auto& [shown, now] = clock[clock.size() - 4];  // the F of File, Exit

  EXPECT_GE(shown, now);
  EXPECT_LE(shown, now + 2);
  for (int state : {0, 1, 5, 6}) {
    SCOPED_TRACE(state + 1);
    EXPECT_EQ(spans[state].wakeups, 0);
  }
  // The clock's steps, 18 ticks apart: at most 1.05 a second, and no other wake-up between.
  for (int state : {2, 3, 4}) {
    SCOPED_TRACE(state + 1);
    EXPECT_GE(spans[state].wakeups, 8);
    EXPECT_GE(spans[state].shortestGap, 1000 / 1.05);
  }
}

}  // namespace
}  // namespace penwick::apptest
