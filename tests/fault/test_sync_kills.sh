#!/usr/bin/env bash
# Kills one penwick --sync at every step: before each git command it runs and as each starts
# to run (git then goes on alone), and at each of its own file system calls (the diary's lock and repair, the set-up's files, the modes); and kills
# git's pull with it at each file system call of the merge driver that the pull runs, and as
# the pull is about to commit its merge. The sync is one of a machine whose folder still needs
# its set-up (a line missing from .gitignore, no driver defined), with a new entry of its own
# to send and one of the other machine's to merge.
# After every kill the diary must be as it was or wholly merged, never damaged; the next sync
# must then finish the work, or stop at what git left with the one line that says what to do
# (an unfinished merge: git merge --abort; git's index lock: remove it), after which the
# following sync does. Every run ends with the merged entries, exactly once each, on both
# machines, and no scratch file left.
# Usage: test_sync_kills.sh BUILD_TESTS_DIR
set -euo pipefail
tools=$(readlink -f "$1")
runner="$tools/penwick_script"; check="$tools/diarycheck"; faultfs="$tools/libpw_faultfs.so"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
export GIT_CONFIG_GLOBAL="$work/gitconfig" GIT_CONFIG_NOSYSTEM=1 HOME="$work/home" XDG_STATE_HOME=
mkdir -p "$HOME"
git config --global user.name Test
git config --global user.email test@example.invalid
git config --global init.defaultBranch main
run="$work/run"

# git as the sync meets it: every command counted; with SYNC_KILL=git the sync is killed as it
# starts command SYNC_KILL_AT, with SYNC_KILL=during as that command starts to run; with
# SYNC_KILL=driver the pull's merge driver carries the fault
# injector, which kills the whole pull at the driver's call SYNC_KILL_AT.
real_git=$(command -v git)
mkdir -p "$work/bin"
cat > "$work/bin/git" <<EOF
#!/usr/bin/env bash
n=\$(( \$(cat "$work/count" 2>/dev/null || echo 0) + 1 ))
echo \$n > "$work/count"
if [ "\${SYNC_KILL:-}" = git ] && [ "\$n" = "\$SYNC_KILL_AT" ]; then kill -KILL \$PPID; exit 137; fi
# Killed while the command runs: git goes on alone, its output going nowhere.
if [ "\${SYNC_KILL:-}" = during ] && [ "\$n" = "\$SYNC_KILL_AT" ]; then echo \$\$ > "$work/alone"; kill -KILL \$PPID; fi
if [ "\${SYNC_KILL:-}" = driver ] && [[ " \$* " == *" pull "* ]]; then
  exec env LD_PRELOAD="$faultfs" PW_FAULT_CALL="\$SYNC_KILL_AT" PW_FAULT_KILL=group PW_FAULT_REPORT="$work/driver-calls" "$real_git" "\$@"
fi
exec env -u LD_PRELOAD -u PW_FAULT_CALL -u PW_FAULT_KILL -u PW_FAULT_REPORT "$real_git" "\$@"
EOF
chmod +x "$work/bin/git"
export PATH="$work/bin:$PATH"

# The two machines: b has sent an entry; a has one of its own, and its folder lacks a line of
# .gitignore and the driver.
printf 'pw\n' > "$work/pw"
mkdir -p "$run/a" "$run/b/home"
git init -q --bare -b main "$run/remote.git"
cd "$run/a"
git init -q -b main
git remote add origin "$run/remote.git"
"$check" --make work.cat pw 300
"$runner" --sync > /dev/null || { echo "FAIL: the first sync did not run"; exit 1; }
git clone -q "$run/remote.git" "$run/b/diaries"
(cd "$run/b/diaries" && "$runner" --sync && printf '[2026-12-21 09:00] Pears\nfrom b\n' |
  "$runner" --import-diary work.cat --password-fd 3 3< "$work/pw" 2> /dev/null && "$runner" --sync) > /dev/null ||
  { echo "FAIL: b's syncs did not run"; exit 1; }
printf '[2026-12-20 09:00] Apples\nfrom a\n' | "$runner" --import-diary work.cat --password-fd 3 3< "$work/pw" 2> /dev/null
printf '*.o\n.penwick-*\n' > .gitignore
git commit -qam "a line less" && git config --unset merge.penwick.driver
cd "$work"
cp -a "$run" "$work/template"
before=$("$check" "$run/a/work.cat")

# One whole sync, counted: its git commands, its own calls and the driver's.
sync_a() { (cd "$run/a" && setsid -w "$runner" --sync > /dev/null 2>&1); }
rm -f "$work/count"
(cd "$run/a" && SYNC_KILL=driver SYNC_KILL_AT=0 LD_PRELOAD="$faultfs" PW_FAULT_REPORT="$work/calls" "$runner" --sync > /dev/null) ||
  { echo "FAIL: the sync to be killed did not run through"; exit 1; }
steps=$(cat "$work/count"); calls=$(cut -d' ' -f1 "$work/calls"); driver_calls=$(cut -d' ' -f1 "$work/driver-calls")
merged=$("$check" "$run/a/work.cat")
[ "$(grep -c $'\tApples\|\tPears' <<< "$merged")" = 2 ] || { echo "FAIL: the sync did not merge: $merged"; exit 1; }
echo "one sync: $steps git commands, $calls calls of its own, $driver_calls calls of the merge driver"
# The pull about to commit its merge, git's merge state written: a hook kills it there.
hook="#!/bin/sh
[ -e '$run/kill-at-commit' ] && kill -KILL 0
exit 0"

damaged=0; total=0; refused=0
for kind in git during call driver commit; do
  case $kind in git | during) last=$steps ;; call) last=$calls ;; driver) last=$driver_calls ;; commit) last=1 ;; esac
  for n in $(seq "$last"); do
    rm -rf "$run"; cp -a "$work/template" "$run"; rm -f "$work/count"
    case $kind in
      git | during) { (cd "$run/a" && SYNC_KILL=$kind SYNC_KILL_AT=$n setsid -w "$runner" --sync > /dev/null 2>&1); } 2> /dev/null || true ;;
      call) { (cd "$run/a" && LD_PRELOAD="$faultfs" PW_FAULT_CALL=$n PW_FAULT_KILL=1 setsid -w "$runner" --sync > /dev/null 2>&1); } 2> /dev/null || true ;;
      driver) { (cd "$run/a" && SYNC_KILL=driver SYNC_KILL_AT=$n setsid -w "$runner" --sync > /dev/null 2>&1); } 2> /dev/null || true ;;
      commit)
        printf '%s\n' "$hook" > "$run/a/.git/hooks/prepare-commit-msg"
        chmod +x "$run/a/.git/hooks/prepare-commit-msg"
        touch "$run/kill-at-commit"
        { sync_a; } 2> /dev/null || true
        rm "$run/kill-at-commit" ;;
    esac
    # A git command left alone is let finish first.
    if [ -e "$work/alone" ]; then
      while kill -0 "$(cat "$work/alone")" 2> /dev/null; do sleep 0.05; done
      rm "$work/alone"
    fi
    total=$((total + 1))
    now=$("$check" "$run/a/work.cat")
    if [ "$now" != "$before" ] && [ "$now" != "$merged" ]; then
      damaged=$((damaged + 1)); echo "DAMAGED by a kill at $kind $n: $(head -1 <<< "$now")"; continue
    fi
    # The next syncs finish the work, after the way out of what git was left holding.
    out=""
    for _ in 1 2 3; do
      out=$(cd "$run/a" && "$runner" --sync 2>&1) && break
      case $out in
        *"git holds an unfinished merge"*) refused=$((refused + 1)); git -C "$run/a" merge --abort ;;
        *"git's index is locked"*) refused=$((refused + 1)); rm "$run/a/.git/index.lock" ;;
        *) break ;;
      esac
    done
    [ -z "$(cd "$run/a" && git status --porcelain --untracked-files=no)" ] ||
      { damaged=$((damaged + 1)); echo "NOT FINISHED after a kill at $kind $n: $out"; continue; }
    for copy in "$run/a/work.cat" <(git -C "$run/remote.git" show main:work.cat); do
      [ "$("$check" "$copy")" = "$merged" ] ||
        { damaged=$((damaged + 1)); echo "NOT MERGED ONCE after a kill at $kind $n: $("$check" "$copy" | head -1)"; }
    done
    left=$(ls -A "$run/a" | grep '^\.penwick-' || true)
    [ -z "$left" ] || { damaged=$((damaged + 1)); echo "LEFT BEHIND after a kill at $kind $n: $left"; }
  done
done
echo "kills: $total, diaries damaged or not finished: $damaged, syncs refused until git's state was put right: $refused"
[ "$damaged" -eq 0 ]
