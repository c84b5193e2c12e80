#!/usr/bin/env bash
# The screen's colours as the terminal gets them, read back from tmux's cells: the exact
# text-mode values where the terminal takes direct colour (COLORTERM=truecolor), the colour
# cube's nearest on a 256-colour terminal (tmux's own), the terminal's palette with
# PENWICK_COLOURS=terminal and on an 8-colour terminal, and colours still there under GNU
# screen, which passes COLORTERM on but drops direct colour. The menu bar is blue on cyan.
source "$(dirname "$0")/lib.sh"

# bar SETTINGS...: a new diary in an empty folder, up to the menu bar; prints row 2's SGR.
bar() {
  rm -rf "$E2E_DIR/work"
  start_penwick "$@"
  to_bar
}
to_bar() {
  wait_for "SELECT DIARY"
  step "Enter name for catalog(8 letters or less):" Enter
  text work; step "Enter password for this catalog(enter for none):" Enter
  keys Enter; step "Enter short description:"
  text "colours"; step "Blank" Enter
  quiet
  screen_colours | sed -n 2p
}
# has ROW TEXT WHAT: the row's SGR holds TEXT.
has() { [[ "$1" == *"$2"* ]] || fail "$3: row 2 is '$1'"; }
lacks() { [[ "$1" != *"$2"* ]] || fail "$3: row 2 is '$1'"; }

row2=$(bar COLORTERM=truecolor)
has "$row2" "38;2;0;0;170" "direct colour: the bar's blue"
has "$row2" "48;2;0;170;170" "direct colour: the bar's cyan"
has "$row2" "38;2;255;255;255" "direct colour: the hotkeys' white"

new_server cube
row2=$(bar)
has "$row2" "38;5;19" "256 colours: the cube's 0000AF"
has "$row2" "48;5;37" "256 colours: the cube's 00AFAF"
lacks "$row2" "38;2;" "256 colours: no direct colour"

new_server palette
row2=$(bar COLORTERM=truecolor PENWICK_COLOURS=terminal)
has "$row2" "[34m" "the terminal's palette: blue"
has "$row2" "[46m" "the terminal's palette: cyan"
lacks "$row2" "38;5;" "the terminal's palette: no cube"
lacks "$row2" "38;2;" "the terminal's palette: no direct colour"

new_server eight
row2=$(bar TERM=xterm)
has "$row2" "[46m" "8 colours: cyan"
has "$row2" "[1m" "8 colours: bright white as bold"
lacks "$row2" "[97m" "8 colours: no bright foregrounds"

# GNU screen in the pane, COLORTERM passed on to the program inside it.
new_server screen
rm -rf "$E2E_DIR/work"
mkdir -p "$E2E_DIR/work" "$E2E_DIR/screendir"
chmod 700 "$E2E_DIR/screendir"
printf 'startup_message off\n' > "$E2E_DIR/screenrc"
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$E2E_DIR/work" \
  env -u LC_ALL LANG=C.UTF-8 COLORTERM=truecolor SCREENDIR="$E2E_DIR/screendir" ASAN_OPTIONS=verify_asan_link_order=0 \
  screen -c "$E2E_DIR/screenrc" -S "penwick-colours-$$" "$PENWICK_BIN"
row2=$(to_bar)
has "$row2" "46m" "under screen: the bar is cyan"
SCREENDIR="$E2E_DIR/screendir" screen -S "penwick-colours-$$" -X quit >/dev/null 2>&1 || true
echo "colours: ok"
