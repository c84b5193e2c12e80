#!/usr/bin/env bash
# --help and --version answer on standard output with status 0; anything else is refused, the
# first argument not understood named, with the usage on standard error and status 2; a bad key
# setting ends before the screen is used.
set -euo pipefail
bin=$1
out=$("$bin" --help) || { echo "FAIL: --help status $?"; exit 1; }
for word in Usage PENWICK_KEY PENWICK_PRINTER HELP '*.cat' --seal --unseal --password-fd; do
  grep -qF -- "$word" <<< "$out" || { echo "FAIL: --help does not mention $word"; exit 1; }
done
"$bin" --version | grep -qE '^penwick [0-9]+\.[0-9]+\.[0-9]+$' || { echo "FAIL: --version"; exit 1; }
set +e
err=$("$bin" --bogus 2>&1 >/dev/null); status=$?
set -e
[ "$status" = 2 ] || { echo "FAIL: a bad argument gave status $status"; exit 1; }
grep -qF Usage <<< "$err" || { echo "FAIL: no usage on standard error"; exit 1; }
while IFS='|' read -r args first; do
  set +e
  # shellcheck disable=SC2086  # the arguments are split on purpose
  err=$("$bin" $args 2>&1 >/dev/null); status=$?
  set -e
  [ "$status" = 2 ] || { echo "FAIL: '$args' gave status $status"; exit 1; }
  [ "$(head -1 <<< "$err")" = "$first" ] || { echo "FAIL: '$args' said: $err"; exit 1; }
done <<'CASES'
--bogus|penwick: unknown option '--bogus'
diary.cat|penwick: unknown option 'diary.cat'
-h|penwick: unknown option '-h'
--help extra|penwick: unexpected argument 'extra' after --help
--version --help|penwick: unexpected argument '--help' after --version
CASES
set +e
err=$(PENWICK_KEY=short "$bin" 2>&1 </dev/null); status=$?
set -e
[ "$status" = 2 ] || { echo "FAIL: a bad PENWICK_KEY gave status $status"; exit 1; }
grep -qF PENWICK_KEY <<< "$err" || { echo "FAIL: the message does not name PENWICK_KEY: $err"; exit 1; }
grep -qF short <<< "$err" && { echo "FAIL: the message shows the key"; exit 1; }
echo "command line: ok"
