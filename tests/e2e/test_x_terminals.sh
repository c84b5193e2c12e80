#!/usr/bin/env bash
# xterm, urxvt, st and alacritty under a virtual X server, typed into with real X key events
# (xdotool), at 80 x 50 and at 80 x 24, where the band shows. Each run creates a diary (answers
# ended with the keypad's Enter), cuts the date with Ctrl+End, edits an entry with arrows,
# Ctrl+Left and Ctrl+Right, Home, End, Ins, Del, Backspace and Enter (at 80 x 24 down and back up
# through enough empty lines that the band scrolls, the window then as drawn afresh), opens the
# File list with a mouse click on its title, help with F1 in it and closes that with Escape,
# saves and leaves through the credits. The saved diary's bytes must hold the date and text
# those keys make in tmux; a screenshot shows the band's rows on row 1. alacritty draws with
# Mesa's software renderer. Then the colours xterm shows (a pixel of the menu bar's cyan):
# exactly 00AAAA as xterm-direct, the colour cube's 00AFAF as xterm-256color, and xterm's own
# cyan (00CDCD) as the 8-colour xterm. Then tmux in xterm (the keypad's Enter, an Escape glued
# to Home), GNU screen in xterm (Escape closes a drop-down within 1 s) and xterm with LANG=C
# (look-alike glyphs).
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
screen() { :; }  # no tmux pane here: failures say what they saw
for tool in Xvfb xterm urxvt st alacritty xdotool import tmux screen; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done

# A display of our own: Xvfb picks a free number and writes it once it is ready. A server that
# is just going away can still hold the number it picks: then try again.
xvfb=""
trap 'if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi; e2e_cleanup' EXIT
for attempt in 1 2 3; do
  : > "$E2E_DIR/display"
  exec 3> "$E2E_DIR/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$E2E_DIR/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$E2E_DIR/display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
    sleep 0.1
  done
  [ -s "$E2E_DIR/display" ] && kill -0 "$xvfb" 2>/dev/null && break
  kill "$xvfb" 2>/dev/null || true
  echo "Xvfb, attempt $attempt:" >&2; cat "$E2E_DIR/xvfb.log" >&2
  [ "$attempt" = 3 ] && fail "Xvfb did not start"
  sleep 1
done
export DISPLAY=":$(head -1 "$E2E_DIR/display")"

# The text the key script below leaves in the entry, as the same keys leave it in tmux.
expected="AoneE F G econd lineDHIJwo Cthree"

win=""
geometry() { xdotool getwindowgeometry "$win" | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }'; }
# shot_md5: a screenshot of the window below its first two rows (the clock), as a checksum.
shot_md5() {
  local w h
  read -r w h < <(geometry)
  import -window "$win" -crop "${w}x$((h - h / rows * 2))+0+$((h / rows * 2))" rgb:- 2>/dev/null | md5sum
}
# xquiet: until two screenshots 0.2 s apart agree and the program in the terminal (below
# $terminal_pid) rested all the while, as quiet does in tmux.
terminal_pid=""
xquiet() {
  local a b before after
  before=$(program_state "$terminal_pid")
  a=$(shot_md5)
  for _ in $(seq 50); do
    sleep 0.2
    b=$(shot_md5)
    after=$(program_state "$terminal_pid")
    [ "$a" = "$b" ] && [ "$before" != busy ] && [ "$before" = "$after" ] && return 0
    a=$b before=$after
  done
}
k() { xquiet; xdotool key --clearmodifiers "$@"; }
t() { xquiet; xdotool type --delay 40 -- "$1"; }
# yellow X Y W H: how many pixels of the title's yellow the window shows in that rectangle.
yellow() {
  import -window "$win" -crop "$3x$4+$1+$2" txt:- 2>/dev/null |
    awk -F'[(),:]' 'NR == 1 { split($0, head, ","); max = head[3] + 0 }
      NR > 1 { if ($4 > 0.7 * max && $5 > 0.7 * max && $6 < 0.45 * max) n++ } END { print n + 0 }'
}

# take_window TITLE WHAT: the window of that title in $win, with the focus for the keys (a
# window mapped a moment ago may refuse it once).
take_window() {
  win=$(xdotool search --sync --onlyvisible --name "^$1\$" | head -1)
  [ -n "$win" ] || fail "$2: no window"
  for _ in $(seq 20); do
    xdotool mousemove --window "$win" 20 20 windowfocus --sync "$win" 2>/dev/null && return 0
    sleep 0.2
  done
  fail "$2: the window never took the focus"
}

run() {  # run TERMINAL ROWS
  local terminal=$1 dir="$E2E_DIR/$1-$2" title="penwick-$1-$2-$$" pid
  rows=$2
  mkdir -p "$dir"
  local program=(sh -c 'echo $$ > shell; ASAN_OPTIONS=verify_asan_link_order=0 "$0"; echo $? > status' "$PENWICK_BIN")
  cd "$dir"
  case $terminal in
    xterm) env -u LC_ALL LANG=C.UTF-8 xterm -T "$title" -geometry "80x$rows" -fn fixed -e "${program[@]}" & ;;
    urxvt) env -u LC_ALL LANG=C.UTF-8 urxvt +sb -title "$title" -geometry "80x$rows" -fn fixed -e "${program[@]}" & ;;
    st) env -u LC_ALL LANG=C.UTF-8 st -t "$title" -g "80x$rows" -f "DejaVu Sans Mono:pixelsize=12" -e "${program[@]}" & ;;
    alacritty)
      env -u LC_ALL LANG=C.UTF-8 LIBGL_ALWAYS_SOFTWARE=1 alacritty --config-file /dev/null -t "$title" \
        -o window.dimensions.columns=80 -o "window.dimensions.lines=$rows" -o font.size=9 \
        -e "${program[@]}" > "$dir/alacritty.log" 2>&1 &
      ;;
  esac
  pid=$!
  terminal_pid=$pid
  cd - >/dev/null
  take_window "$title" "$terminal $rows"
  xquiet

  k Return; t work; k KP_Enter; t pw; k KP_Enter; t pw; k KP_Enter; t keys; k KP_Enter  # a new diary
  k Return; t C; k KP_Enter                                            # File, Entry
  k Home; k Right; k Right; k Right; k ctrl+End; t 01; k Return         # the date: MM/01
  t Keys; k KP_Enter                                                   # the heading
  t "one two three"
  k Home; t A; k End; t B
  k ctrl+Left; t C
  k ctrl+Left; k ctrl+Left; k ctrl+Right; t D
  k Left; k Left; t E; k Right; t F
  k KP_Enter; t "second line"
  k Up; t G; k Down; t H
  k Insert; t I; k Insert; t J
  k Home; k Delete; k End; k BackSpace
  if [ "$rows" -lt 50 ]; then
    # The band scrolled by the terminal down the entry's empty lines and back up as they go
    # again: the window shows what drawing it afresh (after a resize signal) shows.
    xquiet; xdotool key --clearmodifiers --delay 30 --repeat 26 Return
    xquiet; xdotool key --clearmodifiers --delay 30 --repeat 26 BackSpace
    xquiet
    local walked penwick
    walked=$(shot_md5)
    penwick=$(pgrep -P "$(cat "$dir/shell")")
    kill -WINCH "$penwick"
    sleep 0.5; xquiet
    [ "$(shot_md5)" = "$walked" ] || fail "$terminal $rows: the scrolled window differs from the one drawn afresh"
  fi
  xquiet
  local w h cw ch
  read -r w h < <(geometry)
  cw=$(( (w - 4) / 80 )); ch=$(( (h - 4) / rows ))
  [ "$(yellow $((2 + 33 * cw)) 2 $((11 * cw)) "$ch")" -gt 0 ] || fail "$terminal $rows: no yellow title on row 1"
  local band
  band=$(yellow $((2 + 68 * cw)) 2 $((12 * cw)) "$ch")
  if [ "$rows" -lt 50 ]; then
    [ "$band" -gt 0 ] || fail "$terminal $rows: row 1 does not show the band's rows"
  else
    [ "$band" -eq 0 ] || fail "$terminal $rows: row 1 shows band rows on a whole screen"
  fi
  [ -n "${PENWICK_SHOT:-}" ] && import -window "$win" "$PENWICK_SHOT-$terminal-$rows.png"
  k Escape                        # leaves the editor
  # The File list opened by a click on its title (row 2, columns 3 to 6); help over it, and
  # back to the list. Had the click not opened it, Save below would not be reached.
  xquiet; xdotool mousemove --window "$win" $((2 + 4 * cw + cw / 2)) $((2 + ch + ch / 2)) click 1
  k F1; k Escape
  t S; k Return                   # Save
  k Return; t E; k Return         # Exit, through the credits
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$terminal $rows: the program did not end"
  [ "$(cat "$dir/status" 2>/dev/null)" = 0 ] || fail "$terminal $rows: exit status $(cat "$dir/status" 2>/dev/null)"
  local got
  got=$("$check" "$dir/work.cat")
  echo "$got" | grep -qF "	$expected" || fail "$terminal $rows: the saved entry is not what the keys make: $got"
  echo "$got" | grep -qE "^[0-9]{2}/01   	Keys " || fail "$terminal $rows: the saved date is not what the keys make: $got"
  echo "$terminal at 80 x $rows: ok"
}

for terminal in xterm urxvt st alacritty; do
  for r in 50 24; do run "$terminal" "$r"; done
done

# colour TERM WANT: xterm started with that description, a new diary up to the menu bar; the
# pixel in the middle of row 2's first cell, a blank in the bar's colours, must be WANT.
colour() {
  local name=$1 want=$2 dir="$E2E_DIR/colour-$1" title="penwick-colour-$1-$$" pid got
  rows=24
  mkdir -p "$dir"
  cd "$dir"
  env -u LC_ALL -u COLORTERM LANG=C.UTF-8 xterm -tn "$name" -T "$title" -geometry 80x24 -fn fixed \
    -e sh -c 'ASAN_OPTIONS=verify_asan_link_order=0 "$0"' "$PENWICK_BIN" &
  pid=$!
  terminal_pid=$pid
  cd - >/dev/null
  take_window "$title" "xterm $name"
  k Return; t work; k Return; k Return; t colours; k Return
  xquiet
  local w h cw ch
  read -r w h < <(geometry)
  cw=$(( (w - 4) / 80 )); ch=$(( (h - 4) / rows ))
  # The bar is drawn on row 2 after the rest has settled: look until it is there (10 s at most).
  for _ in $(seq 50); do
    got=$(import -window "$win" -crop "1x1+$((2 + cw / 2))+$((2 + ch + ch / 2))" -depth 8 txt:- 2>/dev/null |
      grep -o '#[0-9A-Fa-f]\{6\}' | head -1)
    [ "$got" = "$want" ] && break
    sleep 0.2
  done
  [ -n "${PENWICK_SHOT:-}" ] && import -window "$win" "$PENWICK_SHOT-colour-$name.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ "$got" = "$want" ] || fail "xterm as $name: the menu bar's cyan is $got, not $want"
  echo "xterm as $name: the bar's cyan is $got"
}
colour xterm-direct "#00AAAA"
colour xterm-256color "#00AFAF"
colour xterm "#00CDCD"

# tmux (its own configuration but for the status line, so escape-time is 500 ms) in xterm.
glued() {
  local dir="$E2E_DIR/glued" sock="$E2E_BASE-glued" title="penwick-glued-$$" pid shown=""
  E2E_SOCKETS+=("$sock")
  rows=50
  mkdir -p "$dir"
  printf 'set -g status off\n' > "$dir/tmux.conf"
  cd "$dir"
  env -u LC_ALL -u COLORTERM LANG=C.UTF-8 xterm -T "$title" -geometry 80x50 -fn fixed \
    -e tmux -L "$sock" -f "$dir/tmux.conf" new-session \
    "ASAN_OPTIONS=verify_asan_link_order=0 '$PENWICK_BIN'" &
  pid=$!
  # The program runs under tmux's server, not below xterm: the screenshots alone decide.
  terminal_pid=""
  cd - >/dev/null
  take_window "$title" "tmux in xterm"
  # The name ended with the keypad's Enter, which tmux sends as a line feed.
  k Return; t work; k KP_Enter
  for _ in $(seq 50); do
    tmux -L "$sock" capture-pane -p | grep -qF "Enter password for this catalog" && { shown=1; break; }
    sleep 0.1
  done
  [ -n "$shown" ] || fail "tmux in xterm: the keypad's Enter did not end the name: $(tmux -L "$sock" capture-pane -p)"
  shown=""
  k Return; t glued; k Return                               # no password, a description
  k Return; t C; k Return; k Return; k Return             # File, Entry, date, heading
  t "typed"
  xquiet
  tmux -L "$sock" capture-pane -p | grep -qF "Press Escape to exit edit mode" ||
    fail "tmux in xterm: not in the editor: $(tmux -L "$sock" capture-pane -p)"
  xdotool key --clearmodifiers --delay 20 Escape Home
  for _ in $(seq 50); do
    tmux -L "$sock" capture-pane -p | grep -qF "You have not saved this entry" && { shown=1; break; }
    sleep 0.1
  done
  tmux -L "$sock" kill-server 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$shown" ] || fail "tmux in xterm: Escape glued to Home did not leave the editor"
  echo "tmux in xterm: the keypad's Enter ends a line, Escape then Home leaves the editor"
}
glued

# GNU screen in xterm: screen holds a lone Escape while mouse reports are on, so under screen
# none are asked for, and Escape closes the File drop-down as it comes (screen's own 300 ms).
# What screen shows is read with its hardcopy command.
under_screen() {
  local dir="$E2E_DIR/screen" title="penwick-screen-$$" session="penwick-$$" pid closed="" start elapsed
  rows=50
  mkdir -p "$dir/work" "$dir/sockets"
  chmod 700 "$dir/sockets"
  "$check" --make "$dir/work/work.cat" pw 0 > /dev/null
  printf 'startup_message off\n' > "$dir/screenrc"
  screen_shows() {
    SCREENDIR="$dir/sockets" command screen -S "$session" -X hardcopy "$dir/shown" 2>/dev/null
    grep -qF "$1" "$dir/shown" 2>/dev/null
  }
  cd "$dir/work"
  env -u LC_ALL -u STY LANG=C.UTF-8 SCREENDIR="$dir/sockets" xterm -T "$title" -geometry 80x50 -fn fixed \
    -e screen -c "$dir/screenrc" -S "$session" sh -c 'ASAN_OPTIONS=verify_asan_link_order=0 "$0"' "$PENWICK_BIN" &
  pid=$!
  # The program runs under screen's own server, not below xterm: the screenshots alone decide.
  terminal_pid=""
  cd - >/dev/null
  take_window "$title" "screen in xterm"
  k Down; k Return; t pw; k Return
  for _ in $(seq 50); do screen_shows "work.cat" && screen_shows "Blank" && break; sleep 0.1; done
  k Return  # the File drop-down
  for _ in $(seq 50); do screen_shows "Entry" && break; sleep 0.1; done
  screen_shows "Entry" || fail "screen in xterm: the File drop-down did not open: $(cat "$dir/shown")"
  xdotool key --clearmodifiers Escape
  start=$(date +%s%N)
  for _ in $(seq 30); do
    screen_shows "Entry" || { closed=1; break; }
    sleep 0.05
  done
  elapsed=$((($(date +%s%N) - start) / 1000000))
  SCREENDIR="$dir/sockets" command screen -S "$session" -X quit 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$closed" ] && [ "$elapsed" -le 1000 ] || fail "screen in xterm: Escape did not close the drop-down within 1 s"
  echo "screen in xterm: Escape closed the File drop-down after $elapsed ms"
}
under_screen

# xterm with LANG=C: the glyphs its description's acsc does not name (the light shade, the
# block) go out as '#', a fraction as '?'. xterm's own screen dump (dump-html, on F12 here) of
# an entry holding "PC chars ½° ░▒▓█ end" must show no letter or digit for them and none of the
# VT100 graphics xterm lacks (its ␤ for the alternate set's h). In the dump xterm writes its
# line-drawing cells as their codes: 7 the degree sign, 2 the checkerboard.
plain_glyphs() {
  local dir="$E2E_DIR/glyphs" title="penwick-glyphs-$$" pid dump="" got
  rows=50
  mkdir -p "$dir"
  "$check" --make "$dir/work.cat" pw 0 > /dev/null
  (umask 077 && printf 'pw\n' > "$dir/pass")
  printf '[2024-01-01 10:00] Glyphs\nPC chars \xc2\xbd\xc2\xb0 \xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88 end\n' |
    ASAN_OPTIONS=verify_asan_link_order=0 "$PENWICK_BIN" --import-diary "$dir/work.cat" --password-fd 3 3< "$dir/pass" \
      2> /dev/null || fail "glyphs: the import failed"
  cd "$dir"
  env -u LC_ALL LANG=C xterm -T "$title" -geometry 80x50 -fn fixed \
    -xrm 'XTerm*vt100.translations: #override <Key>F12: dump-html()' \
    -e sh -c 'ASAN_OPTIONS=verify_asan_link_order=0 "$0"' "$PENWICK_BIN" &
  pid=$!
  terminal_pid=$pid
  cd - >/dev/null
  take_window "$title" "xterm with LANG=C"
  k Down; k Return; t pw; k Return
  t F; k Return; t O; k Return; k Return  # File, Open, the entry
  xquiet; xdotool key F12
  for _ in $(seq 50); do
    dump=$(ls "$dir"/*.xhtml 2>/dev/null | head -1)
    [ -n "$dump" ] && grep -q "</html>" "$dump" && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$dump" ] || fail "xterm with LANG=C: no screen dump"
  got=$(sed -e 's/<[^>]*>//g' -e 's/\xc2\xa0/ /g' "$dump" | grep -a "PC chars" | sed 's/.*PC chars \(.*\) end.*/\1/')
  [ "$got" = $'?\x07 #\x02\x02#' ] || fail "xterm with LANG=C shows the glyphs as: $(printf '%s' "$got" | od -An -c)"
  echo "xterm with LANG=C: the shade and the block as #, the fraction as ?"
}
plain_glyphs
