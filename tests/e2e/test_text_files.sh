#!/usr/bin/env bash
# Export and import in a real terminal, with every name a user can get wrong: a diary (the
# open one, through a link, one another program holds, any ".cat" name), a missing folder, a
# folder, a read-only file, a FIFO, and a file size limit that fills the "disk". Each is told
# in the prompt window and the prompt asks again; no diary changes, nothing is left behind,
# and the entry in memory is what finally reaches the file and comes back by Import.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
w="$E2E_DIR/work"
mkdir -p "$w/sub"
"$check" --make "$w/work.cat" pw 1
"$check" --make "$w/other.cat" xy 1
cp "$w/work.cat" "$E2E_DIR/work.before"; cp "$w/other.cat" "$E2E_DIR/other.before"
ln -s work.cat "$w/link.txt"
cp "$w/other.cat" "$w/held.bak"
echo keep > "$w/readonly.txt"; chmod 444 "$w/readonly.txt"
mkfifo "$w/fifo"
# Another program's diary: held with the same kind of lock as a running copy holds.
exec 9< "$w/held.bak"
flock -x 9

# A file size limit of 2 KiB: a longer export fails as on a full disk.
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$w" \
  "ulimit -f 2; exec env -u LC_ALL LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 '$PENWICK_BIN'"
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Down Enter
text pw; step "Blank" Enter
step "Entry" Enter
text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces):" Enter
text "kept"; step "Press Escape to exit edit mode" Enter
text "words in memory"
step "You have not saved this entry" Escape

# try NAME MESSAGE: at the export or import prompt, the name is refused with the message and
# the prompt comes back on an empty line.
try() {
  local prompt=$1 name=$2 message=$3
  text "$name"; quiet; keys Enter
  wait_for "$message"
  wait_for "$prompt"
  row 7 | grep -qF "$message" && fail "$name: the message stayed"
  row 7 | grep -qF "$name" && fail "$name: the prompt did not ask on an empty line"
  quiet
}
export_prompt="Enter filename to save as:"
text A; quiet; keys Enter
text E; step "$export_prompt" Enter
try "$export_prompt" work.cat "File already open"
try "$export_prompt" link.txt "File already open"
try "$export_prompt" held.bak "File already open"
try "$export_prompt" other.cat "Bad file name"
try "$export_prompt" NEW.CAT "Bad file name"
try "$export_prompt" nodir/x.txt "Path not found"
try "$export_prompt" sub "Path/File access error"
try "$export_prompt" readonly.txt "Permission denied"
text saved.txt; quiet; keys Enter
wait_for "You have not saved this entry"
quiet
screen | grep -qF "$export_prompt" && fail "the prompt stayed after a good name"

# An empty name leaves the export without writing anything.
keys Enter; quiet; text E; step "$export_prompt" Enter
keys Enter
quiet
screen | grep -qF "$export_prompt" && fail "an empty name did not leave the export"

import_prompt="enter filename to import:"
keys Enter; quiet; text I; step "$import_prompt" Enter
try "$import_prompt" sub "Path/File access error"
try "$import_prompt" fifo "Bad file mode"
text saved.txt; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces):" Enter
text "back"; step "words in memory" Enter

# Past the file size limit: "Disk full", and the export's scratch file is gone again.
text " $(printf 'x%.0s' $(seq 2100))"
quiet
step "You have not saved this entry" Escape
keys Enter; quiet; text E; step "$export_prompt" Enter
text big.txt; quiet; keys Enter
wait_for "Disk full"
wait_for "$export_prompt"
quiet; keys Enter
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter
status=$(wait_exit)
[ "$status" = 0 ] || fail "exit status $status"

cmp -s "$w/work.cat" "$E2E_DIR/work.before" || fail "the open diary changed"
cmp -s "$w/other.cat" "$E2E_DIR/other.before" || fail "another diary changed"
cmp -s "$w/held.bak" "$E2E_DIR/other.before" || fail "the held diary changed"
[ -L "$w/link.txt" ] || fail "the link to the diary is gone"
[ "$(cat "$w/readonly.txt")" = keep ] || fail "the read-only file changed"
cmp -s "$w/saved.txt" <(printf 'words in memory\r\n') || fail "saved.txt: $(od -c "$w/saved.txt")"
[ "$(stat -c %a "$w/saved.txt")" = 600 ] || fail "the export is not private: $(stat -c %a "$w/saved.txt")"
# The import replaced the unsaved entry, which was kept first (Exit's copy of the longer one
# could not be written past the size limit).
kept=$(ls "$w"/penwick-unsaved-*.txt 2> /dev/null) || fail "the entry the import replaced was not kept"
cmp -s "$kept" <(printf 'words in memory\r\n') || fail "the entry the import replaced: $(cat "$kept")"
left=$(ls -A "$w" | grep -v -x -e work.cat -e other.cat -e link.txt -e held.bak -e readonly.txt \
  -e fifo -e sub -e saved.txt -e "$(basename "$kept")" || true)
[ -z "$left" ] || fail "left behind: $left"
echo "export and import prompts: ok"
