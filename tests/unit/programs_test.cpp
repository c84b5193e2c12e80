// A program run as a child: its output gathered, its status, no input, the environment given
// over the process's own, and a program that is not there.
#include "host/programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/tempdir.h"

using namespace penwick;

namespace {

ProgramRun Shell(const std::string& script,
                 std::vector<std::pair<std::string, std::string>> environment = {}) {
  ProgramCall call;
  call.arguments = {"sh", "-c", script};
  call.environment = std::move(environment);
  return RunChildProgram(call);
}

TEST(ChildProgram, OutputAndErrorsAreGatheredInOrderWithItsStatus) {
  const ProgramRun run = Shell("echo one; echo two >&2; echo three; exit 3");
  EXPECT_EQ(run.startError, 0);
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output, "one\ntwo\nthree\n");
  EXPECT_FALSE(run.Succeeded());
  EXPECT_EQ(Shell("kill -TERM $$").status, 128 + 15);
}

TEST(ChildProgram, ItReadsNothingAndGetsTheGivenEnvironment) {
  // Standard input is /dev/null: a read ends at once.
  EXPECT_EQ(Shell("read line; echo \"[$?:$line]\"").output, "[1:]\n");
  EXPECT_EQ(
      Shell("echo \"$GIT_TERMINAL_PROMPT $HOME\"", {{"GIT_TERMINAL_PROMPT", "0"}, {"HOME", "/elsewhere"}})
          .output,
      "0 /elsewhere\n");
}

TEST(ChildProgram, WhatItCreatesIsTheUsersAlone) {
  support::TempDir dir("child");
  ASSERT_TRUE(Shell("echo x > '" + (dir / "made") + "'").Succeeded());
  struct stat info;
  ASSERT_EQ(stat((dir / "made").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ChildProgram, AMissingProgramIsToldApart) {
  ProgramCall call;
  call.arguments = {"penwick-no-such-program", "--version"};
  const ProgramRun run = RunChildProgram(call);
  EXPECT_EQ(run.startError, ENOENT);
  EXPECT_FALSE(run.Succeeded());
  call.arguments = {"/bin/sh", "-c", "echo gone"};
  call.keepOutput = false;
  const ProgramRun quiet = RunChildProgram(call);
  EXPECT_TRUE(quiet.Succeeded());
  EXPECT_EQ(quiet.output, "");
}

}  // namespace
