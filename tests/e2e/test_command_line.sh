#!/usr/bin/env bash
# --help and --version answer on standard output with status 0; anything else is refused with
# status 2 and two lines on standard error: the first argument not understood, named in one form
# for every mode, and where to look; a bad key setting ends before the screen is used.
set -euo pipefail
bin=$(readlink -f "$1")
out=$("$bin" --help) || { echo "FAIL: --help status $?"; exit 1; }
[ "$("$bin" -h)" = "$out" ] || { echo "FAIL: -h is not --help"; exit 1; }
for word in Usage PENWICK_KEY PENWICK_PRINTER HELP '*.cat' --seal --unseal --password-fd --sync --add --info \
  --on-this-day 'can be seen by other users (ps)'; do
  grep -qF -- "$word" <<< "$out" || { echo "FAIL: --help does not mention $word"; exit 1; }
done
"$bin" --version | grep -qE '^penwick [0-9]+\.[0-9]+\.[0-9]+$' || { echo "FAIL: --version"; exit 1; }
set +e
err=$("$bin" --bogus 2>&1 >/dev/null); status=$?
set -e
[ "$status" = 2 ] || { echo "FAIL: a bad argument gave status $status"; exit 1; }
[ "$err" = "penwick: unknown option '--bogus'"$'\n'"Try 'penwick --help'." ] ||
  { echo "FAIL: a bad argument said: $err"; exit 1; }
while IFS='|' read -r args first; do
  set +e
  # shellcheck disable=SC2086  # the arguments are split on purpose
  err=$("$bin" $args 2>&1 >/dev/null); status=$?
  set -e
  [ "$status" = 2 ] || { echo "FAIL: '$args' gave status $status"; exit 1; }
  [ "$err" = "$first"$'\n'"Try 'penwick --help'." ] || { echo "FAIL: '$args' said: $err"; exit 1; }
done <<'CASES'
--bogus|penwick: unknown option '--bogus'
diary.cat|penwick: unexpected argument 'diary.cat'
-x|penwick: unknown option '-x'
--exprot-diary|penwick: unknown option '--exprot-diary'; did you mean '--export-diary'?
--export-diary x.cat --fromat=json|penwick: unknown option '--fromat=json'; did you mean '--format'?
--format json|penwick: --format belongs to a mode: --export-diary or --import-diary
--unseal x.cat -- --format|penwick: unexpected argument '--format'
--help extra|penwick: unexpected argument 'extra'
--version --help|penwick: --help is not an option of --version
--seal garden.cat --bogus|penwick: unknown option '--bogus'
--seal|penwick: --seal needs a diary file
--seal x.cat --format json|penwick: --format is not an option of --seal
--unseal x.cat extra|penwick: unexpected argument 'extra'
--export-diary|penwick: --export-diary needs a diary file
--import-diary x.cat --format markdown|penwick: --import-diary reads jrnl or json, not markdown
--add|penwick: --add needs a diary file
--info x.cat --format json|penwick: --format is not an option of --info
--export-diary x.cat --on someday|penwick: --on takes YYYY-MM-DD, MM/DD/YY, today or yesterday
--export-diary x.cat -n 0|penwick: -n takes a whole number from 1
CASES
# The one-word forms, and a diary whose name begins with '-' after "--".
check="$(dirname "$bin")/../tests/diarycheck"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$check" --make "$dir/-x.cat" pw 1 > /dev/null
(cd "$dir" && "$bin" --export-diary --format=json --password-fd=3 -- -x.cat 3<<<pw > out.json) ||
  { echo "FAIL: the export of -x.cat ended with $?"; exit 1; }
grep -qF '"title":"Heading 1"' "$dir/out.json" || { echo "FAIL: the export of -x.cat: $(cat "$dir/out.json")"; exit 1; }
set +e
err=$(PENWICK_KEY=short "$bin" 2>&1 </dev/null); status=$?
set -e
[ "$status" = 2 ] || { echo "FAIL: a bad PENWICK_KEY gave status $status"; exit 1; }
grep -qF PENWICK_KEY <<< "$err" || { echo "FAIL: the message does not name PENWICK_KEY: $err"; exit 1; }
grep -qF short <<< "$err" && { echo "FAIL: the message shows the key"; exit 1; }
echo "command line: ok"
