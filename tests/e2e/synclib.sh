# Machines that carry a diary folder by git as "Keeping a diary on several machines" says, each
# line taken from the README itself: the bare repository, the first machine's line, the other
# machines' line and the cron line, with the README's host path and program path replaced by
# this test's. Source it after lib.sh. Each machine M has its home in $E2E_DIR/M, its diary
# folder in $E2E_DIR/M/diaries, and the program on its PATH as penwick.
export GIT_CONFIG_GLOBAL="$E2E_DIR/gitconfig" GIT_CONFIG_NOSYSTEM=1
export ASAN_OPTIONS=verify_asan_link_order=0
git config --global user.name "Test"
git config --global user.email "test@example.invalid"
git config --global advice.detachedHead false
mkdir -p "$E2E_DIR/bin"
ln -s "$PENWICK_BIN" "$E2E_DIR/bin/penwick"
readme="$PENWICK_SOURCE_DIR/README.md"
readme_remote='/srv/git/diaries.git'
remote="$E2E_DIR/remote.git"
# The line of the README that starts so, its indentation taken off.
readme_line() {
  local line
  line=$(awk -v s="$1" '{ t = $0; sub(/^ +/, "", t) } index(t, s) == 1 { print t; exit }' "$readme")
  [ -n "$line" ] || fail "the README has no line starting: $1"
  printf '%s' "$line"
}
remote_line=$(grep -m1 -o "git init --bare -b main $readme_remote" "$readme") || fail "the README makes no bare repository"
first_line=$(readme_line 'mkdir -p ~/diaries && cd ~/diaries && git init -b main && git remote add origin ')
clone_line=$(readme_line 'git clone ssh://host')
cron_line=$(readme_line '*/15 * * * * cd "$HOME/diaries" && ')
# The README's URL and paths, as this test has them.
for_test() {
  local text=${1//ssh:\/\/host$readme_remote/$remote}
  text=${text//$readme_remote/$remote}
  printf '%s' "${text//\/usr\/bin\/penwick/$E2E_DIR/bin/penwick}"
}
# on MACHINE COMMAND: runs the command in the machine's home, as that machine's user would.
on() {
  mkdir -p "$E2E_DIR/$1"
  (cd "$E2E_DIR/$1" && HOME="$E2E_DIR/$1" PATH="$E2E_DIR/bin:$PATH" bash -c "$2")
}
make_remote() { bash -c "$(for_test "$remote_line")" > /dev/null || fail "the README's bare repository was not made"; }
first_machine() { on "$1" "$(for_test "$first_line")"; }
other_machine() { on "$1" "$(for_test "$clone_line")" 2> >(grep -v -e "^Cloning into" -e "^done\.$" >&2); }
# sync MACHINE: the cron line's command, as cron runs it.
sync() { on "$1" "$(for_test "${cron_line#\*/15 \* \* \* \* }")"; }
