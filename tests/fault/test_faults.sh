#!/usr/bin/env bash
# Makes each file system call of Create, Save, Delete, Export, Import and Print fail in turn,
# one call at a time, at every position, with ENOSPC, EIO and EACCES. After every run the diary
# holds its old or its new content as whole records, the other diary is unchanged, and no
# stray file is left (a record write's journal included). A failure of the diary ends the program with the fatal error that names
# it. A failure of an export or import file is told at the prompt, which asks again: the script
# then gives the name once more, and the run must end as the run without a fault did, the
# entry in memory intact. A failing printer ends the program, or, when it cannot be opened,
# does not answer; what it printed is the start of the whole printout. An entry in memory that
# a fatal end would lose is kept in a recovery file, which the end report names.
# The whole-diary import (import-diary) ends with a message and status 1 or 2 and leaves the
# diary exactly as it was, or ends with 0 and the import done.
# --seal and --unseal (seal, unseal) end with the fatal report or a message and status 1, the
# diary as it was (or, after the rename, whole in its new form); save-sealed and delete-sealed
# are save and delete on a sealed diary. delete removes the second newest entry, which copies the
# diary to a scratch file; delete-newest the newest, which cuts the file back in place. save (a new entry) appends by an append marker;
# overwrite writes an opened entry anew through the journal. save-userdir and overwrite-userdir
# are the two with the diary's folder refusing the marker's and the journal's files: they go to
# the user's own folder, whose calls fail in turn too; where that folder takes none either, the
# save goes on without one.
# git's merge driver (merge-driver) and the merge of a sync tool's conflict copy (merge) end
# with status 0 and the merge done, or with a message and status 1 and every file as it was.
# Usage: test_faults.sh BUILD_TESTS_DIR [SCENARIO...]
set -euo pipefail
tools=$(readlink -f "$1"); shift
runner="$tools/penwick_script"; check="$tools/diarycheck"; injector="$tools/libpw_faultfs.so"
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] ||
  scenarios=(create save delete export import print import-diary seal unseal save-sealed delete-sealed save-userdir
    overwrite overwrite-userdir merge-driver merge delete-newest delete-newest-sealed)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export PENWICK_SCRIPT_CLOCK="1993-12-21 10:00:00"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0:detect_leaks=0"
# A relative path, so that the injector counts the printer's open as well as its writes.
export PENWICK_PRINTER=printer.out
# Sealed diaries with the smallest key derivation, so that each run does not pay half a second.
export PENWICK_SCRIPT_SMALL_SEAL=1
export HOME="$work/home" XDG_STATE_HOME=
mkdir -p "$HOME"

open_work='key Down 2
key Enter
text pw
key Enter'
exit_menu='text F
key Enter
text E
key Enter'
new_entry='text F
key Enter
text C
key Enter
key Enter
text hello
key Enter
text abc def
key Esc'

script_for() {
  case $1 in
    create) printf 'key Enter\ntext new\nkey Enter\ntext pw\nkey Enter\ntext pw\nkey Enter\ntext desc\nkey Enter\n%s\n' "$exit_menu" ;;
    save | save-sealed | save-userdir) printf '%s\n%s\ntext F\nkey Enter\ntext S\nkey Enter\n%s\n' "$open_work" "$new_entry" "$exit_menu" ;;
    overwrite | overwrite-userdir)
      # The newest entry opened, text typed at its start, saved over itself.
      printf '%s\ntext F\nkey Enter\ntext O\nkey Enter\nkey Enter\ntext new \nkey Esc\n' "$open_work"
      printf 'text F\nkey Enter\ntext S\nkey Enter\nkey Enter\nkey Enter\ntext Y\nkey Enter\n%s\n' "$exit_menu" ;;
    delete | delete-sealed) printf '%s\ntext E\nkey Enter\ntext D\nkey Enter\nkey Down\nkey Enter\n%s\n' "$open_work" "$exit_menu" ;;
    delete-newest | delete-newest-sealed)
      printf '%s\ntext E\nkey Enter\ntext D\nkey Enter\nkey Enter\n%s\n' "$open_work" "$exit_menu" ;;
    export)
      printf '%s\n%s\ntext A\nkey Enter\ntext E\nkey Enter\ntext out.txt\nkey Enter\n' "$open_work" "$new_entry"
      printf 'if-screen Enter filename to save as\ntext out.txt\nkey Enter\nend\n%s\n' "$exit_menu" ;;
    import)
      printf '%s\ntext A\nkey Enter\ntext I\nkey Enter\ntext in.txt\nkey Enter\n' "$open_work"
      printf 'if-screen enter filename to import\ntext in.txt\nkey Enter\nend\n'
      printf 'key Enter\ntext imp\nkey Enter\nkey Esc\ntext F\nkey Enter\ntext S\nkey Enter\n%s\n' "$exit_menu" ;;
    print)
      # The key that ends the printer's message early goes with the key flush of the menu bar.
      printf '%s\ntext P\nkey Enter\ntext D\nkey Enter\n' "$open_work"
      printf 'if-screen Printer is not responding properly\nkey Esc\nend\n%s\n' "$exit_menu" ;;
  esac
}

fresh_dir() {
  rm -rf "$work/run"; mkdir -p "$work/run"
  "$check" --make "$work/run/work.cat" pw 3
  "$check" --make "$work/run/other.cat" xy 1
  printf 'first line\r\nsecond line\r\n' > "$work/run/in.txt"
  printf '[2024-01-01 00:00] One\nfirst text\n\n[2024-01-02 00:00] Two\nsecond text\n\n' > "$work/run/in.jrnl"
  printf 'pw\n' > "$work/run/pw.txt"
  case $scenario in
    unseal | *-sealed) (cd "$work/run" && "$runner" --seal work.cat --password-fd 3 3< pw.txt > /dev/null) ;;
    merge-driver)
      # git's three scratch files: the base, ours with two more entries, theirs with two others.
      cp "$work/run/work.cat" "$work/run/.merge_file_base"
      "$check" --make "$work/run/.merge_file_ours" pw 5
      cp "$work/run/work.cat" "$work/run/.merge_file_theirs"
      (cd "$work/run" && "$runner" --import-diary .merge_file_theirs --password-fd 3 3< pw.txt < in.jrnl) ;;
    merge) "$check" --make "$work/run/work.sync-conflict-20261225-101010-ABCDEFG.cat" pw 5 ;;
  esac
}

# run SCENARIO: the program on the scenario, in the run directory, under the injector as the
# environment sets it.
run() {
  if [ "$1" = import-diary ]; then
    (cd "$work/run" && "$runner" --import-diary work.cat --password-fd 3 3< pw.txt < in.jrnl)
  elif [ "$1" = merge-driver ]; then
    (cd "$work/run" && "$runner" --merge-driver .merge_file_base .merge_file_ours .merge_file_theirs)
  elif [ "$1" = merge ]; then
    (cd "$work/run" && "$runner" --merge work.cat work.sync-conflict-20261225-101010-ABCDEFG.cat > /dev/null)
  elif [ "$1" = seal ] || [ "$1" = unseal ]; then
    (cd "$work/run" && "$runner" "--$1" work.cat --password-fd 3 3< pw.txt > /dev/null)
  elif [ "$1" = save-userdir ] || [ "$1" = overwrite-userdir ]; then
    (cd "$work/run" && PW_FAULT_DENY=.penwick-journal-,.penwick-append- PW_FAULT_TREE="$HOME" "$runner" "$work/$1.keys")
  else
    (cd "$work/run" && "$runner" "$work/$1.keys")
  fi
}
userdir="$HOME/.local/state/penwick"

# The state of the directory as the checks compare it: every file, diaries decoded. The
# printout is compared on its own.
state() {
  local f
  for f in $(ls -A "$work/run" | sort); do
    case $f in
      printer.out | penwick-unsaved-*) ;;
      *.cat) echo "== $f"; "$check" "$work/run/$f" ;;
      *) echo "== $f"; cksum < "$work/run/$f" ;;
    esac
  done
}

# The entry in memory when the script's diary command comes.
unsaved_text() {
  case $1 in
    save | save-userdir | export) printf 'abc def\r\n' ;;
    import) printf 'first line second line\r\n' ;;
    overwrite*) printf 'new Text of entry 3 with some words\r\n' ;;
  esac
}

# check_kept SCENARIO: every recovery file is named by the end report, holds the entry in
# memory, and is the owner's alone; every file the report names is there.
check_kept() {
  local f named
  # A sealed diary keeps the entry in itself, sealed, as a new entry (checked with the diary).
  named=$(sed -n 's/^Unsaved entry kept in //p' "$work/err" | grep -v ' as entry [0-9]*, headed (recovered)$' || true)
  for f in "$work"/run/penwick-unsaved-*; do
    [ -e "$f" ] || continue
    [ "$(readlink -f "$f")" = "$named" ] || { echo "UNNAMED recovery file: $f"; return 1; }
    case $1 in *sealed | seal | unseal) echo "A SEALED ENTRY IN THE CLEAR: $f"; return 1 ;; esac
    cmp -s "$f" <(unsaved_text "$1") || { echo "WRONG recovery file: $(od -c "$f" | head -3)"; return 1; }
    [ "$(stat -c %a "$f")" = 600 ] || { echo "recovery file not private: $f"; return 1; }
    kept=$((kept + 1))
  done
  [ -z "$named" ] || [ -f "$named" ] || { echo "MISSING recovery file: $named"; return 1; }
}

expected_message() {
  case $1 in ENOSPC) echo "Disk full" ;; EIO) echo "Device I/O error" ;; EACCES) echo "Permission denied" ;; esac
}

# Opens the diary written (the created one comes first in the list) and leaves: what the
# next start does with a journal left behind.
printf '%s\n%s\n' "$open_work" "$exit_menu" > "$work/reopen.keys"
printf '%s\n%s\n' "${open_work/Down 2/Down 1}" "$exit_menu" > "$work/reopen-create.keys"
injected=0; damaged=0; wrong=0; told=0; kept=0
for scenario in "${scenarios[@]}"; do
  script_for "$scenario" > "$work/$scenario.keys"
  fresh_dir; old=$(state)
  (PW_FAULT_REPORT="$work/count" LD_PRELOAD="$injector" run "$scenario" 2> "$work/err") \
    || { echo "FAIL: $scenario without a fault ended with $?: $(cat "$work/err")"; exit 1; }
  new=$(state)
  rm -f "$work/printout"
  [ -s "$work/run/printer.out" ] && cp "$work/run/printer.out" "$work/printout"
  [ "$old" != "$new" ] || [ -f "$work/printout" ] || { echo "FAIL: $scenario without a fault changed nothing"; exit 1; }
  calls=$(cut -d' ' -f1 "$work/count")
  for err in ENOSPC EIO EACCES; do
    for i in $(seq "$calls"); do
      fresh_dir
      rm -rf "$HOME"; mkdir -p "$HOME"
      set +e
      (PW_FAULT_CALL=$i PW_FAULT_ERRNO=$err PW_FAULT_REPORT="$work/count.$i" LD_PRELOAD="$injector" \
        run "$scenario" 2> "$work/err")
      status=$?
      set -e
      injected=$((injected + 1))
      call=$(cut -d' ' -f2 "$work/count.$i"); file=$(cut -d' ' -f3 "$work/count.$i")
      # A record write's journal, or an append's marker, outlives the run only when its own
      # removal was the call that failed (the diary already whole, the file emptied); the next
      # open of the diary then removes it.
      journals=$( (cd "$work/run" && ls -A; ls -A "$userdir" 2>/dev/null) | grep -E '^\.penwick-(journal|append)-' || true)
      if [ -n "$journals" ]; then
        if [ "$call" = unlink ] && [ "$journals" = "$file" ]; then
          reopen=$work/reopen.keys; [ "$scenario" = create ] && reopen=$work/reopen-create.keys
          (cd "$work/run" && "$runner" "$reopen" > /dev/null 2>&1) || true
        fi
        left=$( (cd "$work/run" && ls -A; ls -A "$userdir" 2>/dev/null) | grep -E '^\.penwick-(journal|append)-' || true)
        if [ -n "$left" ]; then
          damaged=$((damaged + 1))
          echo "STRAY JOURNAL OR MARKER: $scenario, call $i ($call on $file) failing with $err: $left"
          rm -f "$work/run/.penwick-journal-"* "$userdir/.penwick-journal-"* "$work/run/.penwick-append-"* "$userdir/.penwick-append-"*
        fi
      fi
      now=$(state)
      call="$call on $file"
      # The failed save of a sealed diary: the entry appended once more, sealed, as "(recovered)".
      recovered=$(sed 's/\thello               \tabc def$/\t(recovered)         \tabc def/' <<< "$new")
      sealed_kept=0
      grep -q '^Unsaved entry kept in work.cat as entry [0-9]*, headed (recovered)$' "$work/err" && sealed_kept=1
      if [ "$now" != "$old" ] && [ "$now" != "$new" ] && ! { [ $sealed_kept = 1 ] && [ "$now" = "$recovered" ]; }; then
        damaged=$((damaged + 1))
        echo "DAMAGED: $scenario, call $i ($call) failing with $err"
        diff <(echo "$new") <(echo "$now") | head -10 || true
      fi
      if [ -f "$work/run/printer.out" ] && ! cmp -s -n "$(stat -c %s "$work/run/printer.out")" \
          "$work/run/printer.out" "$work/printout"; then
        damaged=$((damaged + 1))
        echo "GARBLED PRINTOUT: $scenario, call $i ($call) failing with $err"
      fi
      message=$(head -n 1 "$work/err")
      # PW_FAULT_MESSAGES=FILE logs every run's whole standard error, to compare two builds' ends.
      [ -z "${PW_FAULT_MESSAGES:-}" ] ||
        { echo "== $scenario, call $i ($call) failing with $err: status $status"; cat "$work/err"; } >> "$PW_FAULT_MESSAGES"
      if [ "$scenario" = import-diary ] || [ "$scenario" = merge-driver ] || [ "$scenario" = merge ]; then
        if { [ "$status" = 0 ] && [ "$now" != "$new" ]; } || { [ "$status" != 0 ] && [ "$now" != "$old" ]; }; then
          damaged=$((damaged + 1))
          echo "NOT AS IT WAS: $scenario, call $i ($call) failing with $err: status $status"
        fi
        limit=2; [ "$scenario" = import-diary ] || limit=1
        if [ "$status" != 0 ] && { [ "$status" -gt $limit ] || [[ "$message" != "penwick: "* ]]; }; then
          wrong=$((wrong + 1))
          echo "WRONG END: $scenario, call $i ($call) failing with $err: status $status, '$message'"
        fi
        continue
      fi
      if [ "$scenario" = seal ] || [ "$scenario" = unseal ]; then
        # Refused before anything was written (the password could not be read), or the fatal
        # report of the failed call; a diary already renamed into place is whole and new.
        if [ "$status" != 0 ] && ! { [ "$status" = 1 ] &&
          { [[ "$message" == "$(expected_message "$err") in module PENWICK1 at address "* ]] ||
            [[ "$message" == "penwick: cannot read the password"* ]] ||
            { [ "$message" = "penwick: work.cat: converted, but the folder could not be flushed: $(expected_message "$err")" ] &&
              [ "$now" = "$new" ]; }; }; }; then
          wrong=$((wrong + 1))
          echo "WRONG END: $scenario, call $i ($call) failing with $err: status $status, '$message'"
        fi
        if [ "$status" = 0 ] && [ "$now" != "$new" ]; then
          damaged=$((damaged + 1))
          echo "NOT DONE: $scenario, call $i ($call) failing with $err ended with 0"
        fi
        continue
      fi
      ok=0
      if [ "$status" -eq 1 ]; then
        # Only the diary's own failures, and a printer's, end the program; the fatal report names
        # the failure, a printer reports its own fault.
        case $scenario:$file in
          export:*.cat | import:*.cat | print:*.cat | create:* | save:* | delete:* | delete-newest:* | *-sealed:* | \
            save-userdir:* | overwrite:* | overwrite-userdir:* | *:.penwick-journal-* | *:.penwick-append-*)
            [[ "$message" == "$(expected_message "$err") in module PENWICK1 at address "* ]] && ok=1 ;;
          # The flush of a journal's directory: a diary failure too.
          *:. | *:run | *:penwick)
            [[ "$message" == "$(expected_message "$err") in module PENWICK1 at address WriteRecord:"* ]] && ok=1 ;;
          print:printer.out) [[ "$message" == "Device I/O error in module PENWICK1 at address "* ]] && ok=1 ;;
        esac
      elif [ "$status" -eq 0 ] && [[ "$call" == "unlink on .penwick-"@(journal|append)-* ]]; then
        # A journal or marker that cannot be removed is emptied instead: the save stands.
        [ "$now" = "$new" ] && ok=1
      elif [ "$status" -eq 0 ] && [[ "$call" == "mkstemp on .penwick-"@(journal|append)-* ]] &&
        { [ "$err" = EACCES ] || [[ "$scenario" == *-userdir ]]; }; then
        # A folder that takes no journal: the user's own folder takes it, or, where that does
        # not either, the save goes on without one.
        [ "$now" = "$new" ] && ok=1
      elif [ "$status" -eq 0 ] && [[ "$scenario" == *-userdir ]] && [[ "$file" =~ ^(home|\.local|state)$ ]]; then
        # The user's folder could not be made (or its name flushed): no journal, the save stands.
        [ "$now" = "$new" ] && ok=1
      elif [ "$status" -eq 0 ]; then
        # Handled where the user can act: the prompt asked again, or the printer did not answer.
        case $scenario in
          export | import) [ "$now" = "$new" ] && ok=1 ;;
          print) [ "$now" = "$old" ] && [ "$file" = printer.out ] && ok=1 ;;
        esac
        told=$((told + ok))
      fi
      check_kept "$scenario" || ok=0
      # A save that failed writing the diary would have lost the entry typed before it.
      kept=$((kept + sealed_kept))
      if [[ "$scenario:$status:$file" == @(save|overwrite)*:1:work.cat ]] && ! grep -q '^Unsaved entry kept in ' "$work/err"; then
        case $call in pwrite* | fsync* | fdatasync*) echo "NOT KEPT: the entry of the failed save"; ok=0 ;; esac
      fi
      if [ $ok = 0 ]; then
        wrong=$((wrong + 1))
        echo "WRONG END: $scenario, call $i ($call) failing with $err: status $status, '$message'"
      fi
    done
  done
  echo "$scenario: $calls calls, each failed with ENOSPC, EIO and EACCES"
done
echo "faults injected: $injected, diaries damaged: $damaged, wrong ends: $wrong, told at the prompt or as a printer not answering: $told, unsaved entries kept: $kept"
[ "$damaged" -eq 0 ] && [ "$wrong" -eq 0 ]
