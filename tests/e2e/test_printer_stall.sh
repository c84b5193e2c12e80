#!/usr/bin/env bash
# Printing to a FIFO whose reader reads nothing: once the pipe is full no byte goes through.
# The program must not hang: after its bound it tells the user the printer is not responding,
# goes back to the menu and runs on; the diary is not touched.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
w="$E2E_DIR/work"
mkdir -p "$w"
"$check" --make "$w/work.cat" pw 2
cp "$w/work.cat" "$E2E_DIR/work.before"
mkfifo "$w/printer"
# This shell is the reader that never reads: held open both ways, and filled to the brim.
exec 8<> "$w/printer"
head -c 65536 /dev/zero >&8

start_penwick PENWICK_PRINTER="$w/printer"
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step "Blank" Enter
step "Entry" Enter
text O; step "Select Entry" Enter
quiet; keys Enter
step "You have not saved this entry" Escape
text P; quiet; keys Enter
text D; quiet
started=$(date +%s)
keys Enter
wait_for "Printer is not responding properly" 200
waited=$(( $(date +%s) - started ))
[ "$waited" -ge 9 ] || fail "the printer was given up after $waited s"
# The message goes after its two seconds and the menu bar answers keys again.
for _ in $(seq 50); do screen | grep -qF "Printer is not responding" || break; sleep 0.1; done
screen | grep -qF "Printer is not responding" && fail "the message stayed"
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"
cmp -s "$w/work.cat" "$E2E_DIR/work.before" || fail "the diary changed"
echo "printer that stops reading: told after ${waited} s, the program went on"
