#!/usr/bin/env bash
# On a terminal whose locale is not UTF-8 the screen is still drawn with line-drawing
# characters (tmux keeps them as the VT100 line-drawing set, which capture-pane shows as the
# letters l q k x m j), and typed ASCII works.
source "$(dirname "$0")/lib.sh"
mkdir -p "$E2E_DIR/work"
"$(dirname "$PENWICK_BIN")/../tests/diarycheck" --make "$E2E_DIR/work/work.cat" pw 1
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$E2E_DIR/work" \
  env LANG=C LC_ALL=C "$PENWICK_BIN"
wait_for "SELECT DIARY"
quiet
[[ "$(row 15)" =~ ^\ {29}lq{16}k$ ]] || fail "top frame not in line drawing: '$(row 15)'"
[[ "$(row 16)" == "                             x  SELECT DIARY  x" ]] || fail "title row: '$(row 16)'"
[[ "$(row 20)" =~ ^\ {29}mq{16}j$ ]] || fail "bottom frame: '$(row 20)'"
step "Enter password for work.cat" Down Enter
text pw; step Blank Enter
step Entry Enter
text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces): ?" Enter
text "plain ASCII"; step "Press Escape to exit edit mode" Enter
text "typed in the C locale"
wait_for "typed in the C locale"
echo "plain locale: ok"
