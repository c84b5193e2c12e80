// The screen fixture with a session of the program on its backend, for tests that call one
// command routine directly.
#pragma once

#include <memory>

#include "app/session.h"
#include "support/harness.h"

namespace penwick {

class SessionTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    session = std::make_unique<Session>(backend);
    SetTextMode(80, 50);
  }
  void TearDown() override { session.reset(); }
  // The records of a program that has just started, the open diary and the screen kept: for
  // a table of cases on one diary.
  void FreshRecords() {
    session->program = ProgramState{};
    session->menu = MenuState{};
    session->entry = CurrentEntry{};
    session->entries = EntryList{};
  }

  std::unique_ptr<Session> session;
};

}  // namespace penwick
