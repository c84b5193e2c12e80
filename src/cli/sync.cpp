// penwick --sync [FOLDER]: the diary folder carried between machines. In a git work tree it
// sets the folder up for the merge driver, commits each diary under its lock once a killed
// save is put right, pulls and pushes, all through git run as a program; it stops before
// anything when git holds a merge that is not finished, so that nothing is ever committed over
// one. Elsewhere it merges the conflict copies that a file-sync tool left into their diaries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "cli/modes.h"
#include "cli/synctext.h"
#include "diary/diary.h"
#include "diary/diarymerge.h"
#include "diary/scramble.h"
#include "diary/sealing.h"
#include "host/files.h"
#include "host/programend.h"
#include "host/programs.h"

namespace penwick {

namespace {

constexpr char kSection[] = "see 'Keeping a diary on several machines' in the README";
constexpr char kAttributesLine[] = "*.cat merge=penwick -diff";
constexpr char kSetUpScratchPrefix[] = ".penwick-setup-";

// The diaries git carries: the names its attribute line reaches, "*.cat" as git matches it.
bool IsDiaryName(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".cat") == 0 &&
         name.find('/') == std::string::npos;
}

std::string PathIn(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + "/" + name;
}

// The lines of NUL-separated output (git's -z).
std::vector<std::string> SplitNul(const std::string& text) {
  std::vector<std::string> parts;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// This program as git should run it: the running executable's absolute path.
std::string ThisProgram() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return "";
  path.resize(static_cast<size_t>(n));
  // A program replaced by an upgrade while it runs is named so; the name now holds the new one.
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() &&
      path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

std::string HostName() {
  char name[256] = "";
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "this machine";
  return name;
}

// Whether a .git is in folder or above it: a repository that git would not use here.
bool UnderRepository(const std::string& folder) {
  std::string dir = ResolvedPath(folder);
  for (;;) {
    struct stat info;
    if (LstatPath(dir + "/.git", info) == 0) return true;
    if (dir == "/" || dir.empty()) return false;
    dir = DirectoryOf(dir);
  }
}

// One run of --sync in a git work tree.
class GitSync {
 public:
  GitSync(const std::string& folder, const Settings& settings, const CommandIo& io)
      : folder_(folder), settings_(settings), io_(io) {}

  // The git command in the folder: its outcome, as it ran.
  ProgramRun Git(std::vector<std::string> arguments) {
    ProgramCall call;
    call.arguments = {"git", "-C", folder_};
    call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
    call.environment = {{"GIT_TERMINAL_PROMPT", "0"}, {"GIT_MERGE_AUTOEDIT", "no"}};
    if (!userSsh_) call.environment.emplace_back("GIT_SSH_COMMAND", "ssh -o BatchMode=yes");
    return RunChildProgram(call);
  }

  // The same as a step that must succeed: false, with git's output on standard error, when it
  // did not.
  bool Step(std::vector<std::string> arguments, ProgramRun* outcome = nullptr) {
    ProgramRun run = Git(std::move(arguments));
    const bool done = run.Succeeded();
    if (!done) Tell(run);
    if (outcome != nullptr) *outcome = std::move(run);
    return done;
  }

  int Run() {
    userSsh_ = settings_.gitSshCommand.has_value() || settings_.gitSsh.has_value() ||
               !Git({"config", "--get", "core.sshCommand"}).output.empty();
    if (!DriverRuns() || Unfinished()) return kExitFatal;
    ProgramRun branch = Git({"symbolic-ref", "--quiet", "--short", "HEAD"});
    if (!branch.Succeeded()) {
      Say("penwick: git is on no branch here (a detached HEAD); check one out (git switch main)");
      return kExitFatal;
    }
    branch_ = FirstLine(branch.output);
    // What a deletion, sealing or merge killed in the folder left there.
    RemoveStaleScratchFiles(folder_);
    if (!SetUp()) return kExitFatal;
    int status = CommitDiaries();
    if (status < 0) return kExitFatal;
    if (!PullAndPush()) status = kExitFatal;
    return status;
  }

 private:
  void Say(const std::string& line) { std::fprintf(io_.err, "%s\n", line.c_str()); }
  void Tell(const ProgramRun& run) {
    if (run.startError != 0) {
      Say("penwick: cannot run git: " + std::string(std::strerror(run.startError)));
      return;
    }
    std::fputs(run.output.c_str(), io_.err);
    if (!run.output.empty() && run.output.back() != '\n') std::fputc('\n', io_.err);
  }

  // A merge driver that is set up but does not run would make every pull a conflict.
  bool DriverRuns() {
    ProgramRun setting = Git({"config", "--get", "merge.penwick.driver"});
    if (setting.status == 1 && setting.startError == 0) return true;  // none: the set-up names one
    if (!setting.Succeeded()) {
      Tell(setting);
      return false;
    }
    std::string word;
    // A program word only a shell can read is left to git; a pull it fails stops as a conflict.
    if (!ProgramWordOf(FirstLine(setting.output), ValueOr(settings_.home), word)) return true;
    ProgramCall call;
    call.arguments = {word, "--version"};
    call.keepOutput = false;
    if (RunChildProgram(call).Succeeded()) return true;
    Say("penwick: the merge driver " + word +
        " does not run; mend merge.penwick.driver in git's configuration, or remove it and --sync sets it; " +
        kSection);
    return false;
  }

  // Whether git is in the middle of something that a commit would go over: said, when it is.
  bool Unfinished() {
    ProgramRun unmerged;
    if (!Step({"ls-files", "--unmerged", "-z"}, &unmerged)) return true;
    std::set<std::string> paths;
    for (const std::string& entry : SplitNul(unmerged.output))
      if (size_t tab = entry.find('\t'); tab != std::string::npos) paths.insert(entry.substr(tab + 1));
    if (!paths.empty()) {
      std::string more = paths.size() > 1 ? " (and " + std::to_string(paths.size() - 1) + " more)" : "";
      Say("penwick: " + *paths.begin() + more + " is in an unfinished merge; " + kSection);
      return true;
    }
    // An abort of a rebase puts every file back as it was committed, a diary written since too.
    static const char kRebase[] =
        "an unfinished rebase; finish it (git rebase --continue) or take it back (git rebase --abort, "
        "a diary written since copied aside first)";
    static const char* const kStates[][2] = {
        {"MERGE_HEAD", "an unfinished merge; finish it (git commit) or take it back (git merge --abort)"},
        {"rebase-merge", kRebase},
        {"rebase-apply", kRebase},
        {"CHERRY_PICK_HEAD",
         "an unfinished cherry-pick; finish it (git commit) or take it back (git cherry-pick --abort)"},
        {"REVERT_HEAD", "an unfinished revert; finish it (git commit) or take it back (git revert --abort)"},
    };
    std::vector<std::string> asked = {"rev-parse"};
    for (const auto& state : kStates) asked.insert(asked.end(), {"--git-path", state[0]});
    asked.insert(asked.end(), {"--git-path", "index.lock"});
    ProgramRun where;
    if (!Step(asked, &where)) return true;
    std::vector<std::string> places;
    for (size_t start = 0; start < where.output.size();) {
      size_t end = where.output.find('\n', start);
      if (end == std::string::npos) end = where.output.size();
      std::string path = where.output.substr(start, end - start);
      places.push_back(path.empty() || path[0] == '/' ? path : PathIn(folder_, path));
      start = end + 1;
    }
    struct stat info;
    for (size_t i = 0; i < std::size(kStates) && i < places.size(); ++i)
      if (LstatPath(places[i], info) == 0) {
        Say(std::string("penwick: git holds ") + kStates[i][1] + "; " + kSection);
        return true;
      }
    if (places.size() > std::size(kStates) && LstatPath(places.back(), info) == 0) {
      Say("penwick: git's index is locked (" + places.back() +
          "): another git command is at work here, or one was killed; when none is, remove that file");
      return true;
    }
    return false;
  }

  // The folder's .gitattributes and .gitignore as the merge needs them, committed when they
  // changed; and the driver set up where no configuration names one.
  bool SetUp() {
    const std::string program = ThisProgram();
    const bool local = Git({"config", "--local", "--get", "merge.penwick.driver"}).Succeeded();
    const bool global = Git({"config", "--global", "--get", "merge.penwick.driver"}).Succeeded();
    if (!local && !global && !program.empty() &&
        !Step(
            {"config", "--local", "merge.penwick.driver", ShellQuoted(program) + " --merge-driver %O %A %B"}))
      return false;
    RemoveUnheldFiles(folder_, kSetUpScratchPrefix);  // what a set-up killed in its write left
    const std::pair<const char*, std::vector<std::string>> files[] = {
        {".gitattributes", {kAttributesLine}}, {".gitignore", {".penwick-*", "penwick-unsaved-*"}}};
    for (const auto& [name, lines] : files) {
      const std::string path = PathIn(folder_, name);
      std::string text;
      struct stat info {};
      const bool exists = StatPath(path, info) == 0;
      constexpr off_t kLongest = off_t{1} << 20;  // far beyond any such file: never cut short
      if (int err = !exists ? 0 : info.st_size > kLongest ? EFBIG : ReadFileUpTo(path, kLongest, text)) {
        Say("penwick: " + path + ": " + FatalMessage(err));
        return false;
      }
      const std::string wanted = WithLines(text, lines);
      if (wanted == text) continue;
      ReplaceOptions options;
      options.tempPrefix = kSetUpScratchPrefix;
      options.mode = exists ? (info.st_mode & 07777) : CreationMode(0666);
      options.lockTemp = true;
      if (int err = ReplaceAtomically(path, options, [&](int fd) { return WriteAll(fd, wanted); })) {
        Say("penwick: " + path + ": " + FatalMessage(err));
        return false;
      }
    }
    const std::vector<std::string> names = {"--literal-pathspecs", "add", "--", ".gitattributes",
                                            ".gitignore"};
    if (!Step(names)) return false;
    ProgramRun same =
        Git({"--literal-pathspecs", "diff", "--cached", "--quiet", "--", ".gitattributes", ".gitignore"});
    if (same.Succeeded()) return true;
    return Step({"--literal-pathspecs", "commit", "--quiet", "--only", "-m",
                 "penwick: diary folder set up for git", "--", ".gitattributes", ".gitignore"});
  }

  // Commits the diaries that changed, each locked from its repair until the commit is made.
  // The exit status so far (1 when a diary could not be synced), or -1 when a step failed.
  int CommitDiaries() {
    int status = kExitOk;
    std::vector<std::string> names;
    if (int err = ListDirectory(folder_, names)) {
      Say("penwick: " + folder_ + ": " + FatalMessage(err));
      return -1;
    }
    std::sort(names.begin(), names.end());
    ScramblingCodec codec;  // only the record size is used: nothing is decoded here
    std::vector<std::unique_ptr<Diary>> held;
    std::vector<std::string> committing;
    std::set<std::string> present;
    for (const std::string& name : names) {
      struct stat listed;
      const std::string path = PathIn(folder_, name);
      if (!IsDiaryName(name) || LstatPath(path, listed) != 0 || !S_ISREG(listed.st_mode)) continue;
      present.insert(name);
      auto diary = std::make_unique<Diary>(codec);
      bool opened = false;
      // The open puts right what a killed save left (a journal written again); the cut takes
      // back a killed append's partial record, as the open of a diary does once it may write.
      if (DiaryError e = diary->Open(path, opened)) {
        Say("penwick: " + name + ": " + e.Report() + "; not synced");
        status = kExitFatal;
        continue;
      }
      if (!opened) {
        Say("penwick: " + name + " is in use; not synced");
        continue;
      }
      struct stat now;
      if (StatFile(diary->Descriptor(), now) == 0 &&
          (now.st_dev != listed.st_dev || now.st_ino != listed.st_ino)) {
        // Gone between the listing and the open, which then made an empty file: not a diary.
        if (now.st_size == 0) RemoveFile(path);
        continue;
      }
      std::vector<std::string> named;
      DiaryError cut = diary->CutInterruptedAppend(named);
      for (const std::string& line : diary->IgnoredJournals()) Say("penwick: " + line);
      if (cut) {
        Say("penwick: " + name + ": " + cut.Report() + "; not synced");
        status = kExitFatal;
        continue;
      }
      held.push_back(std::move(diary));
      committing.push_back(name);
    }
    // A diary removed from the folder is removed from the repository too.
    ProgramRun tracked;
    if (!Step({"ls-files", "-z", "--", "."}, &tracked)) return -1;
    for (const std::string& name : SplitNul(tracked.output))
      if (IsDiaryName(name) && present.count(name) == 0) committing.push_back(name);
    if (committing.empty()) return status;
    std::vector<std::string> add = {"--literal-pathspecs", "add", "--"};
    add.insert(add.end(), committing.begin(), committing.end());
    if (!Step(add)) return -1;
    std::vector<std::string> diff = {"--literal-pathspecs", "diff", "--cached", "--name-only", "-z",
                                     "--relative",          "--"};
    diff.insert(diff.end(), committing.begin(), committing.end());
    ProgramRun changed;
    if (!Step(diff, &changed)) return -1;
    std::vector<std::string> changedNames = SplitNul(changed.output);
    if (changedNames.empty()) return status;
    std::vector<std::string> commit = {"--literal-pathspecs",
                                       "commit",
                                       "--quiet",
                                       "--only",
                                       "-m",
                                       "penwick: diaries from " + HostName(),
                                       "--"};
    commit.insert(commit.end(), changedNames.begin(), changedNames.end());
    if (!Step(commit)) return -1;
    return status;
  }

  std::string Head() { return FirstLine(Git({"rev-parse", "--quiet", "--verify", "HEAD"}).output); }

  // The diaries that differ between two commits.
  std::set<std::string> DiariesBetween(const std::string& from, const std::string& to) {
    std::set<std::string> diaries;
    if (from == to) return diaries;
    ProgramRun run = from.empty() ? Git({"ls-tree", "--name-only", "-z", to})
                                  : Git({"diff", "--name-only", "-z", "--relative", from, to});
    for (const std::string& name : SplitNul(run.output))
      if (IsDiaryName(name)) diaries.insert(name);
    return diaries;
  }

  // A pull's merge that failed: the driver's own line when it refused, else all git said.
  void TellMergeFailure(const ProgramRun& run) {
    std::string lines;
    for (size_t start = 0; start < run.output.size();) {
      size_t end = run.output.find('\n', start);
      if (end == std::string::npos) end = run.output.size();
      if (run.output.compare(start, 9, "penwick: ") == 0)
        lines += run.output.substr(start, end - start) + "\n";
      start = end + 1;
    }
    if (lines.empty())
      Tell(run);
    else
      std::fputs(lines.c_str(), io_.err);
  }

  // Git checks files out under the umask: the diaries are the user's alone again.
  void MakeDiariesOwn() {
    std::vector<std::string> names;
    if (ListDirectory(folder_, names) != 0) return;
    for (const std::string& name : names) {
      if (!IsDiaryName(name)) continue;
      UniqueFd fd(OpenFile(PathIn(folder_, name), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat info;
      if (fd.Valid() && StatFile(fd.Get(), info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
          (info.st_mode & 07777) != 0600)
        ChangeMode(fd.Get(), 0600);
    }
  }

  bool PullAndPush() {
    const std::string before = Head();
    ProgramRun upstreamRun = Git({"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"});
    const bool upstream = upstreamRun.Succeeded();
    std::string remoteBefore;  // the remote's branch as last fetched, before this push
    bool merged = true;
    ProgramRun merge;
    if (upstream) {
      merge = Git({"-c", "pull.ff=true", "pull", "--no-rebase", "--no-edit"});
    } else {
      if (Git({"config", "--get", "remote.origin.url"}).output.empty()) {
        Say("penwick: " + branch_ +
            " has no upstream and there is no remote origin; add one (git remote add origin URL)");
        return false;
      }
      if (!Step({"fetch", "--quiet", "origin"})) return false;
      const std::string remote = "refs/remotes/origin/" + branch_;
      if (Git({"rev-parse", "--quiet", "--verify", remote}).Succeeded())
        merge = Git({"-c", "merge.ff=true", "merge", "--no-edit", "--allow-unrelated-histories", remote});
      else
        merge.status = 0;
    }
    merged = merge.startError == 0 && merge.status == 0;
    MakeDiariesOwn();
    if (!merged) {
      TellMergeFailure(merge);
      // The next sync stops at what the merge left unmerged until it is resolved.
      Unfinished();
      return false;
    }
    const std::string after = Head();
    std::set<std::string> received = before.empty() ? std::set<std::string>() : DiariesBetween(before, after);
    std::set<std::string> sent;
    bool pushed = true;
    if (upstream) {
      remoteBefore = FirstLine(Git({"rev-parse", "--quiet", "--verify", "@{upstream}"}).output);
      ProgramRun ahead = Git({"rev-list", "--count", "@{upstream}..HEAD"});
      if (ahead.Succeeded() && FirstLine(ahead.output) != "0") {
        pushed = Step({"-c", "push.default=upstream", "push", "--quiet"});
        if (pushed) sent = DiariesBetween(remoteBefore, after);
      }
    } else {
      remoteBefore =
          FirstLine(Git({"rev-parse", "--quiet", "--verify", "refs/remotes/origin/" + branch_}).output);
      pushed = Step({"push", "--quiet", "-u", "origin", branch_});
      if (pushed) sent = DiariesBetween(remoteBefore, after);
    }
    std::set<std::string> all = received;
    all.insert(sent.begin(), sent.end());
    for (const std::string& name : all) {
      const bool out = sent.count(name) != 0, in = received.count(name) != 0;
      WriteOut(io_, "penwick: " + name + ": " +
                        (out && in ? "sent and received"
                         : out     ? "sent"
                                   : "received") +
                        "\n");
    }
    return pushed;
  }

  const std::string folder_;
  const Settings& settings_;
  const CommandIo& io_;
  bool userSsh_ = false;
  std::string branch_;
};

// A folder that a file-sync tool carries: each conflict copy merged into its diary as --merge
// merges it, and removed once the merge is flushed.
int MergeConflictCopies(const std::string& folder, const Settings& settings, const CommandIo& io) {
  std::vector<std::string> names;
  if (int err = ListDirectory(folder, names)) {
    std::fprintf(io.err, "penwick: %s: %s\n", folder.c_str(), FatalMessage(err).c_str());
    return kExitFatal;
  }
  // A copy of a copy first, into the copy that is then merged in turn.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  int status = kExitOk;
  auto left = [&](const std::string& copy, const std::string& why) {
    std::fprintf(io.err, "penwick: '%s' not merged: %s\n", copy.c_str(), why.c_str());
    status = kExitFatal;
  };
  ScramblingCodec codec;
  for (const std::string& copy : names) {
    const std::string diary = DiaryOfConflictCopy(copy);
    struct stat info;
    if (diary.empty() || LstatPath(PathIn(folder, copy), info) != 0 || !S_ISREG(info.st_mode)) continue;
    const std::string copyPath = PathIn(folder, copy), diaryPath = PathIn(folder, diary);
    if (LstatPath(diaryPath, info) != 0 || !S_ISREG(info.st_mode)) {
      left(copy, "there is no " + diary + " beside it");
      continue;
    }
    // The copy held while it is read and removed, so that the program cannot be saving into it.
    Diary held(codec);
    bool opened = false;
    if (DiaryError e = held.Open(copyPath, opened)) {
      left(copy, e.Report());
      continue;
    }
    if (!opened) {
      left(copy, "it is in use");
      continue;
    }
    // The diary put right first, as its open does, so that a killed save's partial record is
    // not taken for an entry.
    {
      Diary target(codec);
      std::vector<std::string> named;
      DiaryError e = target.Open(diaryPath, opened);
      if (!e && opened) e = target.CutInterruptedAppend(named);
      for (const std::string& line : target.IgnoredJournals())
        std::fprintf(io.err, "penwick: %s\n", line.c_str());
      if (e) {
        left(copy, e.Report());
        continue;
      }
      if (!opened) {
        left(copy, diary + " is in use");
        continue;
      }
    }
    const MergeOutcome outcome = AddMissingEntries(diaryPath, copyPath, SealCostOf(settings));
    if (outcome.status != 0) {
      left(copy, outcome.message);
      continue;
    }
    if (RemoveFile(copyPath) != 0) {
      std::fprintf(io.err, "penwick: '%s' merged into %s, but not removed: %s\n", copy.c_str(), diary.c_str(),
                   FatalMessage(errno).c_str());
      status = kExitFatal;
      continue;
    }
    if (outcome.added == 0)
      WriteOut(io, "penwick: no entries of '" + copy + "' to add to " + diary + "\n");
    else
      WriteOut(io, "penwick: " + std::to_string(outcome.added) +
                       (outcome.added == 1 ? " entry" : " entries") + " of '" + copy + "' added to " + diary +
                       "\n");
  }
  return status;
}

}  // namespace

int RunSyncMode(const ModeArguments& arguments, const Settings& settings, const CommandIo& io) {
  std::string folder = arguments.values.empty() ? "." : arguments.values[0];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat info;
  const int err = StatPath(folder, info) != 0 ? errno : S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  if (err != 0) {
    std::fprintf(io.err, "penwick: %s: %s\n", folder.c_str(), FatalMessage(err).c_str());
    return kExitFatal;
  }
  GitSync sync(folder, settings, io);
  ProgramRun where = sync.Git({"rev-parse", "--is-inside-work-tree"});
  if (where.startError == ENOENT) {
    std::fprintf(io.err, "penwick: --sync needs git\n");
    return kExitFatal;
  }
  if (where.Succeeded() && FirstLine(where.output) == "true") return sync.Run();
  if (where.Succeeded() || UnderRepository(folder)) {
    // In a repository's own folder, or one that git will not use here: git says why.
    std::fputs(where.output.c_str(), io.err);
    if (where.Succeeded()) std::fprintf(io.err, "penwick: %s is not in a git work tree\n", folder.c_str());
    return kExitFatal;
  }
  return MergeConflictCopies(folder, settings, io);
}

}  // namespace penwick
