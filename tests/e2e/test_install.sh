#!/usr/bin/env bash
# An install into a temporary prefix puts the program, its help, its manual page and its
# README in place, and the installed program finds its help with no HELP setting and no
# HELP folder in the current directory.
source "$(dirname "$0")/lib.sh"
build=$(cd "$(dirname "$PENWICK_BIN")/.." && pwd)
prefix="$E2E_DIR/prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/penwick share/penwick/help/FILE1.HLP share/penwick/help/PRINT42.HLP \
         share/man/man1/penwick.1.gz share/doc/penwick/README.md \
         share/doc/penwick/copyright share/doc/penwick/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ "$(ls "$prefix/share/penwick/help" | wc -l)" -ge 18 ] || fail "help files missing"
zcat "$prefix/share/man/man1/penwick.1.gz" | grep -q "not encryption" || fail "manual page lacks the warning"

PENWICK_BIN="$prefix/bin/penwick"
mkdir -p "$E2E_DIR/work"
"$build/tests/diarycheck" --make "$E2E_DIR/work/work.cat" pw 1
tmux -L "$E2E_SOCKET" -f "$E2E_CONF" new-session -d -s main -x 80 -y 50 -c "$E2E_DIR/work" \
  env -u HELP -u LC_ALL LANG=C.UTF-8 "$PENWICK_BIN"
step "Enter password for work.cat" Down Enter
text pw; step Blank Enter
# F1 on the bar's File title asks for FILE1.HLP.
step "HELPMATE : On-line Help Facility" F1
screen | grep -qF "Can't read selected Help topic" && fail "the installed program did not find its help"
screen | grep -qF "$(head -n 1 "$prefix/share/penwick/help/FILE1.HLP" | tr -d '\r')" || fail "FILE1 is not shown"
echo "install: ok"
