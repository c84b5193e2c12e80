/*
 * Runs one child program and blocks until it ends. The argument and environment arrays are built
 * first, then the child is spawned with /dev/null as input and its output going to a memory file
 * or nowhere, and last its status and output are collected. A failure to set up, start or wait for
 * it lands in startError.
 */
#include "host/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "host/files.h"

extern char** environ;

namespace penwick {

namespace {

// A program's output beyond this is not kept (git says what it has to say in far less).
constexpr size_t kOutputLimit = size_t{1} << 20;

}  // namespace

ProgramRun RunChildProgram(const ProgramCall& call) {
  ProgramRun run;
  if (call.arguments.empty()) {
    run.startError = EINVAL;
    return run;
  }
  std::vector<char*> argv;
  for (const std::string& a : call.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Filled completely before envp takes pointers into it: a growing vector would move the strings
  // and leave those pointers dangling.
  std::vector<std::string> given;
  for (const auto& [name, value] : call.environment) given.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : call.environment) {
      const std::string_view entry(*e);
      // The "=" must follow right after the name, so a given PATH replaces "PATH=/bin" but leaves
      // "PATHS=x" alone.
      replaced = replaced || (entry.size() > name.size() && entry.substr(0, name.size()) == name &&
                              entry[name.size()] == '=');
    }
    if (!replaced) envp.push_back(*e);
  }
  for (std::string& g : given) envp.push_back(g.data());
  envp.push_back(nullptr);

  UniqueFd output;
  if (call.keepOutput) {
    // A memory file needs no reader while the child runs, whereas a full pipe would block the
    // child as this process sits in waitpid.
    output.Reset(memfd_create("penwick-child-output", MFD_CLOEXEC));
    if (!output.Valid()) {
      run.startError = errno;
      return run;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output.Valid()) {
    posix_spawn_file_actions_adddup2(&actions, output.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, output.Get(), 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // The child takes the umask from this process, which runs nothing else meanwhile.
  const mode_t before = umask(call.umask);
  pid_t pid = -1;
  // posix_spawnp returns its error instead of setting errno, so the umask can be put back before
  // the result is looked at.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  umask(before);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.startError = spawned;
    return run;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      run.startError = errno;
      return run;
    }
  }
  // A child killed by a signal reports as in a shell: SIGTERM, 15, gives 143.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (output.Valid()) {
    struct stat info;
    if (fstat(output.Get(), &info) == 0) {
      run.output.resize(std::min(static_cast<size_t>(info.st_size), kOutputLimit));
      size_t got = 0;
      // Reads from offset 0 explicitly, because the child shared this descriptor's file position
      // and left it after its last write. A failed read gives empty output, not a startError.
      if (ReadUpToAt(output.Get(), run.output.data(), run.output.size(), 0, got) != 0) got = 0;
      run.output.resize(got);
    }
  }
  return run;
}

}  // namespace penwick
