/*
 * Answers printer status queries and sends print data by one of three routes, tried in a fixed
 * order: the configured path, a parallel device, then the default print queue. Both public entry
 * points read the setting anew and walk the same order, so a change to the order in one must be
 * made in the other. Devices and paths go through a non-blocking descriptor with a stall limit,
 * while the queue is reached by running lpstat and lp as child processes. The lpstat answers are
 * parsed by small text functions that need no printer.
 */
#include "terminal/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/files.h"
#include "host/settings.h"

namespace penwick {

namespace {

constexpr int kReadyStatus = 144;  // not busy and selected
constexpr int kQueryTimeoutMs = 5000;

std::string PrinterSetting() { return ValueOr(CurrentSettings().printer); }

std::string ParallelDevice(int port) { return "/dev/lp" + std::to_string(port - 1); }

// The PC status byte of a parallel port, or -1 when the port does not answer.
int ParallelStatus(int port) {
  // The descriptor is closed again before returning, so a status query never holds the port open
  // for the write that follows.
  int fd = open(ParallelDevice(port).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int raw = 0;
  int result = ioctl(fd, LPGETSTATUS, &raw);
  close(fd);
  return result < 0 ? -1 : PcPrinterStatus(raw);
}

bool AnyParallelPort() {
  for (int port = 1; port <= 4; ++port)
    if (ParallelStatus(port) >= 0) return true;
  return false;
}

// A reader that went away must give a failed write, not end the program by SIGPIPE.
struct sigaction IgnorePipeSignal() {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old);
  return old;
}
void RestorePipeSignal(const struct sigaction& old) { sigaction(SIGPIPE, &old, nullptr); }

// Opens for appending without blocking: a FIFO without a reader fails at once instead of
// hanging, and the writes that follow are bounded in time.
int OpenForAppend(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
}

// A device that takes no byte for stallMs does not answer.
PrinterResult WriteAndClose(int fd, std::string_view bytes, int stallMs) {
  UniqueFd owned(fd);
  if (!owned.Valid()) return PrinterResult::Failed;
  struct sigaction old = IgnorePipeSignal();
  int err = WriteAllWithin(owned.Get(), bytes, stallMs);
  RestorePipeSignal(old);
  if (err == ETIMEDOUT) return PrinterResult::NotResponding;
  // Closing can report an error that the writes did not, so it counts as a failure too, but an
  // earlier write error is kept.
  if (owned.Close() != 0) err = err != 0 ? err : EIO;
  return err == 0 ? PrinterResult::Sent : PrinterResult::Failed;
}

void CloseBoth(int fds[2]) {
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
}

// Runs a program without a shell: input on its stdin, its stdout into *output when asked
// for, stderr dropped. True when it exited with 0 and never stalled longer than timeoutMs;
// *stalled tells a stall apart from a failure.
bool RunProgram(const std::vector<std::string>& args, std::string_view input, std::string* output,
                int timeoutMs, bool* stalled = nullptr) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  // Close-on-exec keeps the parent's pipe ends out of the child. If the child held the write end
  // of its own stdin, it would never see end of file there.
  if (pipe2(in, O_CLOEXEC) < 0) return false;
  if (pipe2(out, O_CLOEXEC) < 0) {
    CloseBoth(in);
    return false;
  }
  // The child only rearranges its descriptors and starts the program.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string cLocale = "LC_ALL=C";  // the answers are read in their untranslated form
  std::vector<char*> envp;
  // An inherited LC_ALL is left out rather than followed by a second one, since a lookup may stop
  // at the first match. The pointers borrow from environ and cLocale, which must outlive the
  // spawn.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).substr(0, 7) != "LC_ALL=") envp.push_back(*e);
  envp.push_back(cLocale.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  if (output != nullptr)
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    CloseBoth(in);
    CloseBoth(out);
    return false;
  }
  close(in[0]);
  // With the parent's copy closed, end of file arrives once the child's side is closed. When
  // output is null the child has no copy after exec, so the first read ends that half of the loop.
  close(out[1]);
  int toChild = in[1], fromChild = out[0];
  // Without this, a write larger than the pipe's free space would block here, and the stall count
  // below would not advance.
  fcntl(toChild, F_SETFL, O_NONBLOCK);
  // Done after the spawn because an ignored signal stays ignored across exec and would be passed
  // on to the child.
  struct sigaction old = IgnorePipeSignal();
  bool timedOut = false, writeFailed = false;
  if (input.empty()) {
    close(toChild);
    toChild = -1;
  }
  // One loop feeds stdin and drains stdout, so neither side can block the other.
  int waitedMs = 0;
  while (toChild >= 0 || fromChild >= 0) {
    pollfd fds[2];
    int n = 0;
    if (toChild >= 0) fds[n++] = {toChild, POLLOUT, 0};
    if (fromChild >= 0) fds[n++] = {fromChild, POLLIN, 0};
    int ready = poll(fds, static_cast<nfds_t>(n), 100);
    if (ready < 0 && errno == EINTR) continue;
    // Only quiet polls in a row count: with a limit of 5000, fifty of 100 ms end the wait, and any
    // ready descriptor starts the count again. A long job that keeps moving is therefore not cut
    // off.
    if (ready == 0) {
      waitedMs += 100;
      if (waitedMs >= timeoutMs) {
        timedOut = true;
        break;
      }
      continue;
    }
    waitedMs = 0;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == toChild) {
        ssize_t put = write(toChild, input.data(), input.size());
        if (put > 0) input.remove_prefix(static_cast<size_t>(put));
        // Closing after the last byte is what tells the child that its input is complete. A real
        // write error, such as EPIPE from a child that quit early, also closes the pipe but makes
        // the whole run fail.
        if ((put < 0 && errno != EAGAIN && errno != EINTR) || input.empty()) {
          writeFailed = put < 0;
          close(toChild);
          toChild = -1;
        }
      } else {
        char buffer[512];
        ssize_t got = read(fromChild, buffer, sizeof buffer);
        if (got > 0 && output != nullptr) output->append(buffer, static_cast<size_t>(got));
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
          close(fromChild);
          fromChild = -1;
        }
      }
    }
  }
  RestorePipeSignal(old);
  if (toChild >= 0) close(toChild);
  if (fromChild >= 0) close(fromChild);
  // The kill comes before waitpid, which would otherwise wait for a stalled child; the wait is
  // still needed to reap it.
  if (timedOut) kill(pid, SIGKILL);
  if (stalled != nullptr) *stalled = timedOut;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return !timedOut && !writeFailed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A failed run and an empty answer look the same to callers: both read as no destination, or one
// that is not ready.
std::string Ask(const std::vector<std::string>& args) {
  std::string answer;
  if (!RunProgram(args, "", &answer, kQueryTimeoutMs)) return "";
  return answer;
}

std::string DefaultQueue() { return DefaultDestination(Ask({"lpstat", "-d"})); }

// The checks stop at the first that fails, so a disabled queue costs one lpstat run instead of
// two.
bool QueueReady(const std::string& destination) {
  return !destination.empty() && DestinationEnabled(Ask({"lpstat", "-p", destination}), destination) &&
         DestinationAccepting(Ask({"lpstat", "-a", destination}), destination);
}

// The line of text that starts with prefix, or "" when none does.
std::string_view LineStarting(std::string_view text, std::string_view prefix) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.substr(0, prefix.size()) == prefix) return line;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return "";
}

}  // namespace

// An idle, selected printer reads 0xD8 raw; flipping 0x48 gives 0x90, which is 144, the same value
// as kReadyStatus.
int PcPrinterStatus(int rawStatus) { return ((rawStatus & 0xF8) ^ (LP_PACK | LP_PERRORP)) & 0xFF; }

std::string DefaultDestination(std::string_view lpstatOutput) {
  std::string_view line = LineStarting(lpstatOutput, "system default destination: ");
  if (line.empty()) return "";
  line.remove_prefix(std::string_view("system default destination: ").size());
  size_t end = line.find_first_of(" \t\r");
  return std::string(line.substr(0, end));
}

bool DestinationEnabled(std::string_view lpstatOutput, std::string_view destination) {
  // The space after the name keeps "lp" from matching the line of "lp2".
  std::string_view line = LineStarting(lpstatOutput, "printer " + std::string(destination) + " ");
  return line.find(" enabled since") != std::string_view::npos;
}

bool DestinationAccepting(std::string_view lpstatOutput, std::string_view destination) {
  // The words must follow the name directly, so "lp not accepting requests" does not match.
  return !LineStarting(lpstatOutput, std::string(destination) + " accepting requests").empty();
}

int LinuxPrinterStatus(int port) {
  if (port < 1 || port > 4) return 0;
  std::string setting = PrinterSetting();
  if (!setting.empty()) {
    if (port != 1) return 0;
    // Opening is the whole test, and it creates a missing file, empty, as a write would.
    int fd = OpenForAppend(setting);
    if (fd < 0) return 0;
    close(fd);
    return kReadyStatus;
  }
  int status = ParallelStatus(port);
  if (status >= 0) return status;
  // The queue stands in only when none of the four ports answers, the same condition the write
  // uses. If just /dev/lp1 answers, port 1 reports 0.
  if (port == 1 && !AnyParallelPort() && QueueReady(DefaultQueue())) return kReadyStatus;
  return 0;
}

PrinterResult LinuxPrinterWrite(std::string_view bytes, int stallMs) {
  std::string setting = PrinterSetting();
  if (!setting.empty()) return WriteAndClose(OpenForAppend(setting), bytes, stallMs);
  if (AnyParallelPort())
    return WriteAndClose(open(ParallelDevice(1).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), bytes, stallMs);
  std::string destination = DefaultQueue();
  if (destination.empty()) return PrinterResult::Failed;
  // No empty job is queued, yet a missing destination has already been reported as a failure.
  if (bytes.empty()) return PrinterResult::Sent;
  // Must start false, because RunProgram leaves it untouched when a pipe or the spawn fails.
  bool stalled = false;
  if (RunProgram({"lp", "-d", destination, "-o", "raw"}, bytes, nullptr, stallMs, &stalled))
    return PrinterResult::Sent;
  return stalled ? PrinterResult::NotResponding : PrinterResult::Failed;
}

}  // namespace penwick
