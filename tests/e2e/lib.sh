# Helpers for end-to-end tests: the built program in its own tmux server, 80 x 50, read back
# with capture-pane. Source this file; $1 of the test is the penwick binary.
set -euo pipefail

PENWICK_BIN=$(readlink -f "$1")
E2E_BASE="pw-e2e-$$-$RANDOM"
E2E_SOCKET="$E2E_BASE"
E2E_SOCKETS=("$E2E_SOCKET")
E2E_DIR=$(mktemp -d)
E2E_CONF="$E2E_DIR/tmux.conf"
cat > "$E2E_CONF" <<'CONF'
set -g status off
set -g remain-on-exit on
set -g extended-keys always
CONF

# new_server NAME: later commands talk to a tmux server of their own, named after NAME.
new_server() {
  E2E_SOCKET="$E2E_BASE-$1"
  E2E_SOCKETS+=("$E2E_SOCKET")
}

e2e_cleanup() {
  for s in "${E2E_SOCKETS[@]}"; do
    tmux -L "$s" kill-server 2>/dev/null || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$s"
  done
  rm -rf "$E2E_DIR"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  screen >&2 || true
  exit 1
}

# start_penwick [ENV=VALUE ...]: runs the program in $E2E_DIR/work; with PENWICK_FAKETIME set
# ("1993-12-21 10:00:00") under faketime, its clock starting at that moment. COLORTERM is
# left out unless given, so the colours are tmux's 256. E2E_ROWS sets the
# terminal's height (50).
start_penwick() {
  mkdir -p "$E2E_DIR/work"
  local wrap=()
  # The library itself rather than the faketime wrapper: the wrapper's named semaphores can
  # collide with ones a killed run left behind, and then it refuses to start the program.
  if [ -n "${PENWICK_FAKETIME:-}" ]; then
    local lib
    lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 | head -n 1)
    wrap=(LD_PRELOAD="$lib" FAKETIME="@$PENWICK_FAKETIME")
  fi
  tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y "${E2E_ROWS:-50}" -c "$E2E_DIR/work" \
    env -u LC_ALL -u COLORTERM LANG=C.UTF-8 ASAN_OPTIONS=verify_asan_link_order=0 "$@" "${wrap[@]}" "$PENWICK_BIN"
}

# step KEYS... then wait until the screen shows TEXT: "step TEXT key..."
step() {
  local want=$1; shift
  quiet
  keys "$@"
  wait_for "$want"
}

screen() { tmux -L "$E2E_SOCKET" capture-pane -p -t =main: ; }
screen_colours() { tmux -L "$E2E_SOCKET" capture-pane -p -e -t =main: ; }
row() { screen | sed -n "${1}p"; }
keys() { tmux -L "$E2E_SOCKET" send-keys -t =main: "$@"; }
text() { tmux -L "$E2E_SOCKET" send-keys -t =main: -l "$1"; }

# wait_for TEXT [TRIES]: until the screen shows TEXT (0.1 s between looks).
wait_for() {
  local tries=${2:-100}
  for _ in $(seq "$tries"); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  fail "screen never showed: $1"
}

# see_row ROW TEXT MESSAGE: until a capture shows TEXT on ROW, looking often, for what the
# program shows only for a moment (a notice that times out). The capture that showed it stays
# in E2E_SEEN, so that seen_row reads its other rows from the same moment.
E2E_SEEN=""
see_row() {
  for _ in $(seq 400); do
    E2E_SEEN=$(screen)
    if sed -n "${1}p" <<< "$E2E_SEEN" | grep -qF -- "$2"; then return 0; fi
    sleep 0.02
  done
  fail "$3"
}
seen_row() { sed -n "${1}p" <<< "$E2E_SEEN"; }

# keep_last_frame: what the program draws last stays on the pane after it ends, for a screen it
# shows just before it ends (the credits): tmux leaves its alternate screen alone, so the
# program's frame is not replaced by the shell's screen. Once the program has ended, tmux's
# "Pane is dead" line has moved that frame up one row: last_frame_row N reads its row N.
keep_last_frame() { tmux -L "$E2E_SOCKET" set-option -p -t =main: alternate-screen off; }
last_frame_row() { screen | sed -n "$(($1 - 1))p"; }

# program_pid [ROOT]: the pid of the program in the pane (or below process ROOT, a terminal
# emulator): the first process of that tree that runs $PENWICK_BIN. Shell builtins only, as
# quiet asks often.
program_pid() {
  local pids next p kids
  pids=${1:-$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{?pane_dead,,#{pane_pid}}' 2>/dev/null)} || return 1
  for _ in 1 2 3 4; do
    next=""
    for p in $pids; do
      if [ "/proc/$p/exe" -ef "$PENWICK_BIN" ]; then
        echo "$p"
        return 0
      fi
      kids=""
      read -r kids 2>/dev/null < "/proc/$p/task/$p/children" || true
      next+=" $kids"
    done
    pids=$next
  done
  return 1
}

# program_state [ROOT]: how the program (see program_pid) stands. While it sleeps in poll,
# waiting for a key or its next tick, or is stopped as a job (it changes nothing until it is
# continued): its counts of context switches, which grow each time it runs. "busy" while it
# runs, waits to run or is blocked elsewhere (in a write the terminal has not taken yet).
# Nothing when there is no such program.
program_state() {
  local pid stat wchan="" key value counts=""
  pid=$(program_pid "$@") || return 0
  read -r stat 2>/dev/null < "/proc/$pid/stat" || return 0
  stat=${stat##*) }
  case ${stat%% *} in
    S)
      # Without the kernel's symbols the wait channel reads 0: then sleeping is taken as resting.
      read -r wchan 2>/dev/null < "/proc/$pid/wchan" || true
      case $wchan in *poll* | 0 | "") ;; *) echo busy; return 0 ;; esac
      ;;
    T | t) ;;
    *) echo busy; return 0 ;;
  esac
  while read -r key value; do
    case $key in *ctxt_switches:) counts+="$value " ;; esac
  done 2>/dev/null < "/proc/$pid/status"
  echo "$counts"
}

# quiet: until the program has taken every key sent and tmux shows all it wrote, so that the
# next key is not thrown away and the screen read is the settled one. Two captures alike are
# not enough alone: a program the machine's load keeps off the processor for a while, keys
# unread or a frame half written, leaves the screen still too. So the program must also rest
# at both captures without having run in between. Where the pane's program is not ours (a
# shell, another terminal program), the captures alone decide.
quiet() {
  local a b before after
  for _ in $(seq 60); do
    before=$(program_state)
    a=$(screen)
    sleep 0.15
    b=$(screen)
    after=$(program_state)
    [ "$a" = "$b" ] && [ "$before" != busy ] && [ "$before" = "$after" ] && return 0
  done
}

pane_dead() {
  # On a busy machine this round trip has been seen to hang for minutes: it only lets the
  # server catch up, so it may give up.
  timeout 5 tmux -L "$E2E_SOCKET" run-shell true 2>/dev/null || true
  [ "$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_dead}')" = 1 ]
}

# wait_exit: until the program has ended; prints its exit status.
# A pane can show as dead before tmux has reaped the child and knows its status: ask again.
wait_exit() {
  local status
  for _ in $(seq 100); do
    if pane_dead; then
      status=$(tmux -L "$E2E_SOCKET" display -p -t =main: '#{pane_dead_status}')
      if [ -n "$status" ]; then
        echo "$status"
        return 0
      fi
    fi
    sleep 0.1
  done
  fail "program did not end"
}
