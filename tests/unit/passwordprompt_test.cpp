/*
 * Checks how a password is read from a descriptor and from a terminal, with real pipes and a
 * pseudo-terminal in place of a user. The pipe tests write the whole input and close the writing
 * end before the reader runs, so one process can play both sides. The terminal test needs a second
 * process, because the reader blocks until someone answers its prompt. Failures are checked by the
 * returned flag, the error text and, for an overlong line, the status.
 */
#include "cli/passwordprompt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace penwick {
namespace {

// What the other end of a descriptor has written so far, waiting briefly for it.
std::string Drain(int fd) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  // Each round waits up to 200 ms, so a quiet descriptor ends the loop, as does a hang-up with
  // nothing left to read.
  while (poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

TEST(PasswordFd, ReadsOneLineAndLeavesTheRest) {
  struct Case {
    std::string input, password, rest;
  };
  const Case cases[] = {
      {"secret\nnext line\n", "secret", "next line\n"},
      {"with cr\r\nmore", "with cr", "more"},
      {"no line end", "no line end", ""},
      {"\n", "", ""},
      {"two words  \n", "two words  ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    // With the writing end closed, input without a line end stops at end of file, and the read of
    // the rest below returns 0 instead of blocking.
    close(fds[1]);
    std::string password, error;
    ASSERT_TRUE(ReadDiaryPassword("work.cat", PasswordSource{fds[0]}, password, error)) << error;
    EXPECT_EQ(password, c.password);
    char rest[64];
    // Bytes after the line must still be in the pipe: a reader that buffered ahead would have
    // swallowed "next line".
    ssize_t n = read(fds[0], rest, sizeof rest);
    EXPECT_EQ(std::string(rest, static_cast<size_t>(std::max<ssize_t>(n, 0))), c.rest);
    close(fds[0]);
  }
}

TEST(PasswordFd, BadDescriptorAndOverlongLineAreErrorsWithoutThePassword) {
  std::string password, error;
  EXPECT_FALSE(ReadDiaryPassword("work.cat", PasswordSource{9999}, password, error));
  EXPECT_NE(error.find("descriptor 9999"), std::string::npos) << error;

  EXPECT_FALSE(CheckPasswordSource(PasswordSource{9999}, error));
  EXPECT_EQ(error, "penwick: descriptor 9999 is not open");
  EXPECT_TRUE(CheckPasswordSource(PasswordSource{-1}, error));
  EXPECT_TRUE(CheckPasswordSource(PasswordSource{2}, error));

  // 1,024 bytes is the longest line taken, its line end aside.
  struct {
    std::string line;
    bool taken;
  } lines[] = {
      {std::string(1024, 'x') + "\n", true},
      {std::string(1024, 'x') + "\r\n", true},
      {std::string(1025, 'x') + "\n", false},
      {std::string(5000, 'x'), false},
  };
  for (const auto& c : lines) {
    SCOPED_TRACE(c.line.size());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], c.line.data(), c.line.size()), static_cast<ssize_t>(c.line.size()));
    close(fds[1]);
    int status = 0;
    EXPECT_EQ(ReadDiaryPassword("work.cat", PasswordSource{fds[0]}, password, error, &status), c.taken);
    if (c.taken) {
      EXPECT_EQ(password, std::string(1024, 'x'));
    } else {
      // The password still holds the 1,024 bytes of the case before, so the first refused line
      // also shows that a failure empties it.
      EXPECT_TRUE(password.empty());
      EXPECT_EQ(error, "penwick: password too long");
      EXPECT_EQ(status, 2);
    }
    close(fds[0]);
  }
}

TEST(PasswordFd, ParsesOnlyDescriptorNumbers) {
  PasswordSource source;
  EXPECT_TRUE(ParsePasswordFd("0", source));
  EXPECT_EQ(source.fd, 0);
  EXPECT_TRUE(ParsePasswordFd("17", source));
  EXPECT_EQ(source.fd, 17);
  for (const char* bad : {"", "-1", "3x", "x", " 3", "99999999999"}) {
    SCOPED_TRACE(bad);
    // A fresh source starts at -1, which shows that a refused text leaves the descriptor unset;
    // the shared one already holds 17.
    PasswordSource untouched;
    EXPECT_FALSE(ParsePasswordFd(bad, untouched));
    EXPECT_EQ(untouched.fd, -1);
  }
  EXPECT_FALSE(ParsePasswordFd(nullptr, source));
}

TEST(PasswordTerminal, PromptsWithoutEchoAndPutsTheModesBack) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int tty = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  termios before;
  ASSERT_EQ(tcgetattr(tty, &before), 0);
  // Echo must be on at the start, or the checks for a silent answer and restored modes would prove
  // nothing.
  ASSERT_TRUE(before.c_lflag & ECHO);

  // The answer is typed only once the prompt is out, as a user would.
  std::string password, error;
  pid_t typist = fork();
  ASSERT_GE(typist, 0);
  if (typist == 0) {
    std::string seen;
    // At most 50 rounds of about 200 ms; the text is gathered across rounds, so a prompt that
    // arrives in pieces is still found.
    for (int i = 0; i < 50 && seen.find("Password for work.cat: ") == std::string::npos; ++i)
      seen += Drain(master);
    usleep(50000);
    ssize_t n = write(master, "top secret\n", 11);
    // _exit keeps the child from running the test program's own exit handlers; its status tells
    // the parent whether all 11 bytes were typed.
    _exit(n == 11 ? 0 : 1);
  }
  // A terminal handed over as --password-fd is asked as /dev/tty is.
  bool ok = ReadDiaryPassword("work.cat", PasswordSource{tty}, password, error);
  int status = 0;
  // The child is reaped before any assertion can leave the test.
  waitpid(typist, &status, 0);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(password, "top secret");
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Nothing of the typed line came back from the terminal: only the new line after it.
  EXPECT_EQ(Drain(master).find("secret"), std::string::npos);
  termios after;
  ASSERT_EQ(tcgetattr(tty, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  close(tty);
  close(master);
}

TEST(PasswordTerminal, NotATerminalIsAnError) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string password, error;
  EXPECT_FALSE(ReadPasswordOnTerminal(fds[0], "Password for x.cat: ", password, error));
  EXPECT_NE(error.find("--password-fd"), std::string::npos);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace penwick
