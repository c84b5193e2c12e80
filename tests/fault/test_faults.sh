#!/usr/bin/env bash
# Makes each file system call of Create, Save, Delete, Export and Import fail in turn, one call
# at a time, at every position, with ENOSPC, EIO and EACCES. After every run: the program
# ended with the fatal error that names the failure, the diary holds its old or its new
# content as whole records, the other diary is unchanged, and no stray file is left.
# The whole-diary import (import-diary) ends with a message and status 1 or 2 and leaves the
# diary exactly as it was, or ends with 0 and the import done.
# Usage: test_faults.sh BUILD_TESTS_DIR [SCENARIO...]
set -euo pipefail
tools=$(readlink -f "$1"); shift
runner="$tools/penwick_script"; check="$tools/diarycheck"; injector="$tools/libpw_faultfs.so"
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(create save delete export import import-diary)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export PENWICK_SCRIPT_CLOCK="1993-12-21 10:00:00"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"

open_work='key Down 2
key Enter
text pw
key Enter'
exit_menu='text F
key Enter
text E
key Enter'

script_for() {
  case $1 in
    create) printf 'key Enter\ntext new\nkey Enter\ntext pw\nkey Enter\ntext desc\nkey Enter\n%s\n' "$exit_menu" ;;
    save) printf '%s\nkey Enter\ntext C\nkey Enter\nkey Enter\ntext hello\nkey Enter\ntext abc def\nkey Esc\ntext F\nkey Enter\ntext S\nkey Enter\n%s\n' "$open_work" "$exit_menu" ;;
    delete) printf '%s\ntext E\nkey Enter\ntext D\nkey Enter\nkey Enter\n%s\n' "$open_work" "$exit_menu" ;;
    export) printf '%s\ntext A\nkey Enter\ntext E\nkey Enter\ntext out.txt\nkey Enter\n%s\n' "$open_work" "$exit_menu" ;;
    import) printf '%s\ntext A\nkey Enter\ntext I\nkey Enter\ntext in.txt\nkey Enter\nkey Enter\ntext imp\nkey Enter\nkey Esc\ntext F\nkey Enter\ntext S\nkey Enter\n%s\n' "$open_work" "$exit_menu" ;;
  esac
}

fresh_dir() {
  rm -rf "$work/run"; mkdir -p "$work/run"
  "$check" --make "$work/run/work.cat" pw 3
  "$check" --make "$work/run/other.cat" xy 1
  printf 'first line\r\nsecond line\r\n' > "$work/run/in.txt"
  printf '[2024-01-01 00:00] One\nfirst text\n\n[2024-01-02 00:00] Two\nsecond text\n\n' > "$work/run/in.jrnl"
  printf 'pw\n' > "$work/run/pw.txt"
}

# run SCENARIO: the program on the scenario, in the run directory, under the injector as the
# environment sets it.
run() {
  if [ "$1" = import-diary ]; then
    (cd "$work/run" && "$runner" --import-diary work.cat --password-fd 3 3< pw.txt < in.jrnl)
  else
    (cd "$work/run" && "$runner" "$work/$1.keys")
  fi
}

# The state of the directory as the checks compare it: every file, diaries decoded.
state() {
  local f
  for f in $(ls -A "$work/run" | sort); do
    case $f in
      *.cat) echo "== $f"; "$check" "$work/run/$f" ;;
      *) echo "== $f"; cksum < "$work/run/$f" ;;
    esac
  done
}

expected_message() {
  case $1 in ENOSPC) echo "Disk full" ;; EIO) echo "Device I/O error" ;; EACCES) echo "Permission denied" ;; esac
}

injected=0; damaged=0; wrong=0
for scenario in "${scenarios[@]}"; do
  script_for "$scenario" > "$work/$scenario.keys"
  fresh_dir; old=$(state)
  (PW_FAULT_REPORT="$work/count" LD_PRELOAD="$injector" run "$scenario" 2> "$work/err") \
    || { echo "FAIL: $scenario without a fault ended with $?: $(cat "$work/err")"; exit 1; }
  new=$(state)
  [ "$old" != "$new" ] || { echo "FAIL: $scenario without a fault changed nothing"; exit 1; }
  calls=$(cut -d' ' -f1 "$work/count")
  for err in ENOSPC EIO EACCES; do
    for i in $(seq "$calls"); do
      fresh_dir
      set +e
      (PW_FAULT_CALL=$i PW_FAULT_ERRNO=$err PW_FAULT_REPORT="$work/count.$i" LD_PRELOAD="$injector" \
        run "$scenario" 2> "$work/err")
      status=$?
      set -e
      injected=$((injected + 1))
      now=$(state)
      call=$(cut -d' ' -f2 "$work/count.$i")
      if [ "$now" != "$old" ] && [ "$now" != "$new" ]; then
        damaged=$((damaged + 1))
        echo "DAMAGED: $scenario, call $i ($call) failing with $err"
        diff <(echo "$new") <(echo "$now") | head -10 || true
      fi
      message=$(tail -n 1 "$work/err")
      if [ "$scenario" = import-diary ]; then
        if { [ "$status" = 0 ] && [ "$now" != "$new" ]; } || { [ "$status" != 0 ] && [ "$now" != "$old" ]; }; then
          damaged=$((damaged + 1))
          echo "NOT AS IT WAS: import-diary, call $i ($call) failing with $err: status $status"
        fi
        if [ "$status" != 0 ] && { [ "$status" -gt 2 ] || [[ "$message" != "penwick: "* ]]; }; then
          wrong=$((wrong + 1))
          echo "WRONG END: import-diary, call $i ($call) failing with $err: status $status, '$message'"
        fi
        continue
      fi
      if [ "$status" -ne 1 ] || [[ "$message" != "$(expected_message "$err") in module PENWICK1 at address "* ]]; then
        wrong=$((wrong + 1))
        echo "WRONG END: $scenario, call $i ($call) failing with $err: status $status, '$message'"
      fi
    done
  done
  echo "$scenario: $calls calls, each failed with ENOSPC, EIO and EACCES"
done
echo "faults injected: $injected, diaries damaged: $damaged, wrong ends: $wrong"
[ "$damaged" -eq 0 ] && [ "$wrong" -eq 0 ]
