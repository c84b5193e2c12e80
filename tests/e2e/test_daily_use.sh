#!/usr/bin/env bash
# A new user's day at 80 x 24: lists whose highlight stays in view.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
work="$E2E_DIR/work"
mkdir -p "$work"

# Lists at 80 x 24: 19 diaries, the 13th chosen; its entry list on its last entry and on MORE.
for n in $(seq -w 1 19); do "$check" --make "$work/d$n.cat" pw 30 > /dev/null; done
E2E_ROWS=24 start_penwick
wait_for "SELECT DIARY"; quiet
for _ in $(seq 12); do keys Down; done
quiet
[[ "$(row 1)" != *"rows 3-24/50" ]] || fail "the band stayed at rows 3-24 with d12.cat highlighted"
screen | grep -qF "d12.cat" || fail "the highlighted d12.cat is not in view"
keys Enter
wait_for "Enter password for d12.cat"
text pw; step "Blank" Enter
text F; quiet; keys Enter; quiet; text O; quiet; keys Enter
wait_for "Select Entry"
text P; quiet
# The list's lines are screen rows 12 to 37: the 25th on row 36, MORE on 37.
band_end() { row 1 | sed -n 's/.*rows [0-9]*-\([0-9]*\)\/50.*/\1/p'; }
[ "$(band_end)" -ge 36 ] || fail "the 25th entry (row 36) is not in view: $(row 1)"
text Q; quiet
screen | grep -qF "*** MORE ***" || fail "MORE is not in view when highlighted"
[ "$(band_end)" -ge 37 ] || fail "MORE (row 37) is not in view: $(row 1)"
keys Escape; quiet
keys Enter; quiet; text E; quiet; keys Enter
[ "$(wait_exit)" = 0 ] || fail "Exit did not end with 0"
tmux -L "$E2E_SOCKET" kill-server
echo "daily use: ok"
