#include "terminal/printer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/settings.h"
#include "support/filebytes.h"
#include "support/tempdir.h"

using namespace penwick;

namespace {

namespace fs = std::filesystem;

// Keeps PATH as it was, gives each test a scratch directory, and settings of its own in which
// PENWICK_PRINTER is not set until a test sets it.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"PATH"}) {
      const char* value = std::getenv(name);
      saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
    }
    dir = temp.Path();
  }
  void TearDown() override {
    for (const auto& s : saved) {
      if (s.was)
        setenv(s.name.c_str(), s.value.c_str(), 1);
      else
        unsetenv(s.name.c_str());
    }
  }
  struct Saved {
    std::string name;
    bool was;
    std::string value;
  };
  std::vector<Saved> saved;
  Settings settings;
  SettingsScope settingsScope{settings};
  support::TempDir temp{"printer"};
  std::string dir;
};

TEST(PrinterStatusTest, ParallelRegisterBecomesThePcStatusByte) {
  struct Case {
    int raw, pc;
  };
  const Case cases[] = {
      {0xD8, 144},  // not busy, selected, no error, no acknowledge: ready
      {0x98, 208},  // the same while acknowledging
      {0xDF, 144},  // the reserved low bits do not count
      {0x58, 16},   // busy
      {0xF8, 176},  // out of paper
      {0xD0, 152},  // error line active
      {0xC8, 128},  // not selected (off line)
  };
  for (const auto& c : cases) EXPECT_EQ(PcPrinterStatus(c.raw), c.pc) << "raw " << c.raw;
}

TEST(PrinterStatusTest, PrintQueueAnswersAreRead) {
  EXPECT_EQ(DefaultDestination("system default destination: laser\n"), "laser");
  EXPECT_EQ(DefaultDestination("system default destination: office_2\n"), "office_2");
  EXPECT_EQ(DefaultDestination("no system default destination\n"), "");
  EXPECT_EQ(DefaultDestination(""), "");

  struct Case {
    std::string answer;
    bool enabled;
  };
  const Case enabled[] = {
      {"printer laser is idle.  enabled since Tue 22 Dec 2026 13:05:51\n", true},
      {"printer laser now printing laser-7.  enabled since Tue 22 Dec 2026\n", true},
      {"printer laser disabled since Tue 22 Dec 2026 13:05:51 -\n\treason unknown\n", false},
      {"printer laserjet is idle.  enabled since Tue 22 Dec 2026\n", false},  // another queue
      {"", false},
  };
  for (const auto& c : enabled) EXPECT_EQ(DestinationEnabled(c.answer, "laser"), c.enabled) << c.answer;
  const Case accepting[] = {
      {"laser accepting requests since Tue 22 Dec 2026 13:05:51\n", true},
      {"laser not accepting requests since Tue 22 Dec 2026 -\n\tRejecting Jobs\n", false},
      {"other accepting requests since Tue 22 Dec 2026\n", false},
  };
  for (const auto& c : accepting) EXPECT_EQ(DestinationAccepting(c.answer, "laser"), c.enabled) << c.answer;
}

TEST_F(PrinterTest, PathSettingAppendsEveryByteUnchanged) {
  std::string path = dir + "/printout";
  settings.printer = path;
  EXPECT_EQ(LinuxPrinterStatus(1), 144);
  for (int port : {2, 3, 4}) EXPECT_EQ(LinuxPrinterStatus(port), 0) << port;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string page = std::string(
                         "\n\r\n\x1bl\x08\r\n\x1b"
                         "E\r\n") +
                     std::string(1, '\0') + "\xff\xb0" + "\f\r\n";
  ASSERT_EQ(LinuxPrinterWrite(page), PrinterResult::Sent);
  ASSERT_EQ(LinuxPrinterWrite("second"), PrinterResult::Sent);
  EXPECT_EQ(support::FileBytes(path), page + "second");
}

TEST_F(PrinterTest, FifoWithAReaderTakesMoreThanAPipeHoldsAtOnce) {
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  settings.printer = fifo;
  // Held open for writing too, so that the FIFO has a reader and the reader sees its end only
  // once this is closed, whatever the printer does.
  int keeper = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(keeper, 0);
  int readEnd = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(readEnd, 0);
  std::string big(300000, 'w');
  big[1234] = '\0';
  std::string received;
  std::thread reader([&] {
    char buffer[8192];
    for (ssize_t got; (got = read(readEnd, buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<size_t>(got));
  });
  EXPECT_EQ(LinuxPrinterStatus(1), 144);
  EXPECT_EQ(LinuxPrinterWrite(big), PrinterResult::Sent);
  close(keeper);
  reader.join();
  close(readEnd);
  EXPECT_TRUE(received == big) << received.size();
}

// A reader that holds the FIFO open and reads nothing: once the pipe is full, the printer
// takes no more bytes, and the write gives up instead of blocking for good.
TEST_F(PrinterTest, FifoWhoseReaderStopsReadingDoesNotAnswer) {
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  settings.printer = fifo;
  int readEnd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  EXPECT_EQ(LinuxPrinterStatus(1), 144);
  EXPECT_EQ(LinuxPrinterWrite(std::string(1 << 20, 'p'), 200), PrinterResult::NotResponding);
  // The bytes taken before the stall reached the reader, and a later page may still go.
  char first;
  EXPECT_EQ(read(readEnd, &first, 1), 1);
  close(readEnd);
}

TEST_F(PrinterTest, PathThatCannotBeWrittenAnswersNowhere) {
  std::ofstream(dir + "/plain") << "x";
  std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string paths[] = {dir + "/missing/printout", dir, dir + "/plain/printout", fifo};
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    settings.printer = path;
    for (int port = 1; port <= 4; ++port) EXPECT_EQ(LinuxPrinterStatus(port), 0) << port;
    EXPECT_EQ(LinuxPrinterWrite("abc"), PrinterResult::Failed);
  }
}

// With no parallel port, the default print queue is port 1: fake queue commands stand in for the
// print system, found first on PATH.
TEST_F(PrinterTest, DefaultPrintQueueServesWhenThereIsNoParallelPort) {
  for (int n = 0; n < 4; ++n)
    if (fs::exists("/dev/lp" + std::to_string(n))) GTEST_SKIP() << "this machine has a parallel port";
  settings.printer.reset();
  std::ofstream(dir + "/lpstat") << "#!/bin/sh\n"
                                    "case \"$1\" in\n"
                                    "  -d) cat "
                                 << dir
                                 << "/default ;;\n"
                                    "  -p) echo \"printer $2 is idle.  $(cat "
                                 << dir
                                 << "/state) since today\" ;;\n"
                                    "  -a) echo \"$2 accepting requests since today\" ;;\n"
                                    "esac\n";
  std::ofstream(dir + "/lp") << "#!/bin/sh\n"
                                "echo \"$* $LC_ALL\" > "
                             << dir
                             << "/args\n"
                                "cat >> "
                             << dir
                             << "/job\n"
                                "echo request id is laser-1\n";
  fs::permissions(dir + "/lpstat", fs::perms::owner_all);
  fs::permissions(dir + "/lp", fs::perms::owner_all);
  setenv("PATH", (dir + ":" + saved[0].value).c_str(), 1);

  struct Case {
    std::string defaultAnswer, state;
    int status;
  };
  const Case cases[] = {
      {"system default destination: laser\n", "enabled", 144},
      {"system default destination: laser\n", "disabled", 0},
      {"no system default destination\n", "enabled", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.defaultAnswer + c.state);
    std::ofstream(dir + "/default") << c.defaultAnswer;
    std::ofstream(dir + "/state") << c.state;
    EXPECT_EQ(LinuxPrinterStatus(1), c.status);
    EXPECT_EQ(LinuxPrinterStatus(2), 0);
  }

  std::ofstream(dir + "/default") << "system default destination: laser\n";
  std::string page = std::string("\x1bl\x08\r\n text\r\n") + std::string(1, '\0') + "\f\r\n";
  ASSERT_EQ(LinuxPrinterWrite(page), PrinterResult::Sent);
  EXPECT_EQ(support::FileBytes(dir + "/job"), page);
  EXPECT_EQ(support::FileBytes(dir + "/args"), "-d laser -o raw C\n");

  std::ofstream(dir + "/default") << "no system default destination\n";
  EXPECT_EQ(LinuxPrinterWrite(page), PrinterResult::Failed);
}

}  // namespace
