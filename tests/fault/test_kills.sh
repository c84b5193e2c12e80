#!/usr/bin/env bash
# Kills the program with SIGKILL at random moments while it deletes entries from a large diary
# and while it saves, many times. After every kill the diary must hold whole records and
# exactly the entries it held before, less those deletions that had finished (or plus those
# saves that had finished): never a torn or half-replaced diary. The next start removes a
# scratch file that a killed deletion left.
# Usage: test_kills.sh BUILD_TESTS_DIR [KILLS] [ENTRIES]
set -euo pipefail
tools=$(readlink -f "$1"); kills=${2:-25}; entries=${3:-2000}
runner="$tools/penwick_script"; check="$tools/diarycheck"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export PENWICK_SCRIPT_CLOCK="1993-12-21 10:00:00"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
rounds=15

open_work='key Down
key Enter
text pw
key Enter'
{
  echo "$open_work"
  for _ in $(seq $rounds); do printf 'text E\nkey Enter\ntext D\nkey Enter\nkey Enter\n'; done
  printf 'text F\nkey Enter\ntext E\nkey Enter\n'
} > "$work/delete.keys"
{
  echo "$open_work"
  for i in $(seq $rounds); do printf 'text F\nkey Enter\ntext C\nkey Enter\nkey Enter\ntext saved %s\nkey Enter\ntext words of entry %s\nkey Esc\ntext F\nkey Enter\ntext S\nkey Enter\n' "$i" "$i"; done
  printf 'text F\nkey Enter\ntext E\nkey Enter\n'
} > "$work/save.keys"

mkdir -p "$work/template"
"$check" --make "$work/template/work.cat" pw "$entries"
"$check" "$work/template/work.cat" > "$work/old"

ms() { date +%s%3N; }
# Full runs: how long each takes (kills land anywhere in that span), and the state after all
# the saves.
t0=$(ms)
(cd "$work" && mkdir -p probe && cp template/work.cat probe/ && cd probe && "$runner" ../delete.keys 2>/dev/null) \
  || { echo "FAIL: the deletions did not run through"; exit 1; }
t1=$(ms)
(cd "$work" && rm -rf probe && mkdir probe && cp template/work.cat probe/ && cd probe && "$runner" ../save.keys 2>/dev/null) \
  || { echo "FAIL: the saves did not run through"; exit 1; }
t2=$(ms)
span_delete=$((t1 - t0)); span_save=$((t2 - t1))
saved_all=$("$check" "$work/probe/work.cat")

damaged=0; total=0
for kind in delete save; do
  for n in $(seq "$kills"); do
    rm -rf "$work/run"; mkdir "$work/run"; cp "$work/template/work.cat" "$work/run/"
    (cd "$work/run" && exec "$runner" "../$kind.keys" 2>/dev/null) &
    pid=$!
    span=$span_delete; [ "$kind" = save ] && span=$span_save
    at=$(( (RANDOM * 32768 + RANDOM) % span ))
    sleep "$((at / 1000)).$(printf '%03d' $((at % 1000)))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    total=$((total + 1))
    now=$("$check" "$work/run/work.cat")
    head=$(sed -n 1p <<< "$now")
    count=${head#records }
    ok=0
    if [ "$head" != "${head#records }" ]; then
      if [ "$kind" = delete ]; then
        # k finished deletions of the newest entry leave the first entries - k entries.
        k=$((entries + 1 - count))
        [ "$k" -ge 0 ] && [ "$k" -le $rounds ] &&
          [ "$now" = "$(printf 'records %s\n' "$count"; sed -n "2,$((count + 1))p" "$work/old")" ] && ok=1
      else
        k=$((count - entries - 1))
        [ "$k" -ge 0 ] && [ "$k" -le $rounds ] &&
          [ "$now" = "$(printf 'records %s\n' "$count"; echo "$saved_all" | sed -n "2,$((count + 1))p")" ] && ok=1
      fi
    fi
    if [ $ok = 0 ]; then
      damaged=$((damaged + 1))
      echo "DAMAGED after a kill during $kind ($n): $head"
    fi
    # The next start removes what a killed deletion left behind.
    printf 'key Esc\n' > "$work/escape.keys"
    (cd "$work/run" && "$runner" ../escape.keys 2>/dev/null) || true
    left=$(cd "$work/run" && ls -A | grep '^\.penwick-delete-' || true)
    [ -z "$left" ] || { damaged=$((damaged + 1)); echo "LEFT BEHIND after a kill during $kind and a new start: $left"; }
    # A diary file must be the only ".cat" left.
    extra=$(cd "$work/run" && ls -A | grep -iv '^work\.cat$' | grep -i '\.cat$' || true)
    [ -z "$extra" ] || { damaged=$((damaged + 1)); echo "STRAY diary after a kill during $kind: $extra"; }
  done
done
echo "kills: $total, diaries damaged: $damaged"
[ "$damaged" -eq 0 ]
