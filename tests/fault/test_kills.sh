#!/usr/bin/env bash
# Kills the program with SIGKILL at random moments while it deletes entries from a large diary
# (delete: the second newest, which copies the diary to a scratch file; delete-newest: the
# newest, which cuts the file back in place) and while it saves, on a scrambled and on a sealed diary, while --seal and --unseal
# convert it, while --change-password gives it a new password (password, password-sealed: it
# must then open with exactly one of the two), and while git's merge driver and --merge merge
# copies of it, many times. After
# every kill the diary must hold whole records and exactly the entries it held before, less those deletions that had finished (or plus those
# saves that had finished), after a conversion the same entries in either form, and after a
# merge the diary (git's ours, or --merge's FILE) as it was or wholly merged: never a
# torn or half-replaced diary, once the next start has opened it (which completes a record write
# the kill cut short). The next start removes a scratch file or journal that a kill left.
# The kill times come from a seed, printed with every kill time; the same seed, with the spans
# the run printed in PW_KILL_SPANS, kills at the same moments again. A new entry is appended
# with a marker and one flush, and the next start cuts a killed append back; overwrite writes an
# opened entry anew through the journal. save-userdir and overwrite-userdir do the same with the
# diary's folder refusing the marker's and the journal's files, so that they go to the user's
# own folder. save-tail-2000 and save-tail-1000 save into a diary of 4 records and 2,000 (or
# 1,000) bytes that the program did not write: those bytes are never cut, and stay byte for byte
# (the 1,000, which the count rounds away, until the first entry is written whole over them).
# save-each-call and overwrite-each-call save one entry (new, or over the newest) and are killed
# once at each of its file system calls in turn, a write two thirds done (the fault injector's
# PW_FAULT_KILL): a kill lands in the middle of the record's write every time, which a kill at
# a random moment seldom does; delete-newest-each-call does the same with one cut of the newest
# entry, killed before the cut and before its flush. KILLS does not apply to them.
# KINDS (comma-separated; all when empty) picks the kinds of run, so that ctest runs each kind
# as a test of its own, in parallel with the others; every kind is killed KILLS times whichever
# way it is run.
# Usage: test_kills.sh BUILD_TESTS_DIR [KILLS] [ENTRIES] [SEED] [KINDS]
set -euo pipefail
tools=$(readlink -f "$1"); kills=${2:-25}; entries=${3:-2000}
seed=${4:-$(( $(date +%s%N) % 1000000007 ))}
all_kinds=(delete save delete-sealed save-sealed seal unseal save-userdir overwrite overwrite-userdir save-tail-2000
  save-tail-1000 save-each-call overwrite-each-call merge-driver merge password password-sealed delete-newest
  delete-newest-sealed delete-newest-each-call)
if [ -n "${5:-}" ]; then IFS=, read -r -a kinds <<< "$5"; else kinds=("${all_kinds[@]}"); fi
for kind in "${kinds[@]}"; do
  [[ " ${all_kinds[*]} " == *" $kind "* ]] || { echo "unknown kind of run: $kind"; exit 2; }
done
RANDOM=$seed
runner="$tools/penwick_script"; check="$tools/diarycheck"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export PENWICK_SCRIPT_CLOCK="1993-12-21 10:00:00"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0"
export HOME="$work/home" XDG_STATE_HOME=
mkdir -p "$HOME"
userdir="$HOME/.local/state/penwick"
rounds=15

open_work='key Down
key Enter
text pw
key Enter'
# Deletions: of the second line of the list (the second newest entry), and of the top line.
for which in delete:'key Down\n' delete-newest:''; do
  {
    echo "$open_work"
    for _ in $(seq $rounds); do printf 'text E\nkey Enter\ntext D\nkey Enter\n%bkey Enter\n' "${which#*:}"; done
    printf 'text F\nkey Enter\ntext E\nkey Enter\n'
  } > "$work/${which%%:*}.keys"
done
{
  echo "$open_work"
  for i in $(seq $rounds); do printf 'text F\nkey Enter\ntext C\nkey Enter\nkey Enter\ntext saved %s\nkey Enter\ntext words of entry %s\nkey Esc\ntext F\nkey Enter\ntext S\nkey Enter\n' "$i" "$i"; done
  printf 'text F\nkey Enter\ntext E\nkey Enter\n'
} > "$work/save.keys"
# The newest entry opened and saved over itself, an x typed at its start each time.
{
  echo "$open_work"
  for _ in $(seq $rounds); do
    printf 'text F\nkey Enter\ntext O\nkey Enter\nkey Enter\ntext x\nkey Esc\n'
    printf 'text F\nkey Enter\ntext S\nkey Enter\nkey Enter\nkey Enter\ntext Y\nkey Enter\n'
  done
  printf 'text F\nkey Enter\ntext E\nkey Enter\n'
} > "$work/overwrite.keys"
# One round of each, for the kills at every call.
for keys in save:13 overwrite:15 delete-newest:5; do
  head -n $((4 + ${keys#*:})) "$work/${keys%:*}.keys" > "$work/${keys%:*}-once.keys"
  printf 'text F\nkey Enter\ntext E\nkey Enter\n' >> "$work/${keys%:*}-once.keys"
done

printf '%s\ntext F\nkey Enter\ntext E\nkey Enter\n' "$open_work" > "$work/reopen.keys"
mkdir -p "$work/template" "$work/template-sealed"
"$check" --make "$work/template/work.cat" pw "$entries"
"$check" "$work/template/work.cat" > "$work/old"
# The same diary sealed (with the smallest key derivation, as every run here opens it so).
export PENWICK_SCRIPT_SMALL_SEAL=1
printf 'pw\n' > "$work/pw"
printf 'pw\nnew\nnew\n' > "$work/pw-new"
cp "$work/template/work.cat" "$work/template-sealed/"
(cd "$work/template-sealed" && "$runner" --seal work.cat --password-fd 3 3< ../pw > /dev/null)

# Diaries of 4 records and a partial fifth that the program did not write.
for tail in 2000 1000; do
  [[ " ${kinds[*]} " == *" save-tail-$tail "* ]] || continue
  mkdir -p "$work/template-save-tail-$tail"
  "$check" --make "$work/template-save-tail-$tail/work.cat" pw 3
  head -c "$tail" /dev/urandom >> "$work/template-save-tail-$tail/work.cat"
  # An open and an exit change nothing of it.
  rm -rf "$work/look"; cp -a "$work/template-save-tail-$tail" "$work/look"
  (cd "$work/look" && "$runner" ../reopen.keys > /dev/null 2>&1) || { echo "FAIL: the tail diary did not open"; exit 1; }
  cmp -s "$work/look/work.cat" "$work/template-save-tail-$tail/work.cat" ||
    { echo "FAIL: an open changed a diary of 4 records and $tail bytes"; exit 1; }
done

# Merges: git's three scratch files (ours with 300 more entries, theirs with 300 others), and a
# sync tool's conflict copy with 500 more entries than the diary.
[[ " ${kinds[*]} " == *" merge"* ]] && mkdir -p "$work/template-merge-driver" "$work/template-merge" && (
  cd "$work/template-merge-driver"
  cp ../template/work.cat .; cp work.cat .merge_file_base; cp work.cat .merge_file_theirs
  "$check" --make .merge_file_ours pw $((entries + 300))
  for i in $(seq 300); do printf '[2026-12-%02d 09:00] Theirs %s\nwritten on the other machine\n\n' $((i % 28 + 1)) "$i"; done > theirs.jrnl
  "$runner" --import-diary .merge_file_theirs --password-fd 3 3< ../pw < theirs.jrnl
  rm theirs.jrnl
  cd ../template-merge
  cp ../template/work.cat .
  "$check" --make work.sync-conflict-20261225-101010-ABCDEFG.cat pw $((entries + 500))
)

# What a kind of run starts from and does: delete and save by keys, on the scrambled diary or
# (-sealed) the sealed one; seal and unseal by the command line; the two merges.
template_of() {
  case $1 in
    *-sealed | unseal) echo "$work/template-sealed" ;;
    merge* | save-tail-*) echo "$work/template-$1" ;;
    *) echo "$work/template" ;;
  esac
}
# The file a kind of run changes.
diary_of() { case $1 in merge-driver) echo .merge_file_ours ;; *) echo work.cat ;; esac; }
run_kind() {
  case $1 in
    seal | unseal) exec "$runner" "--$1" work.cat --password-fd 3 3< ../pw > /dev/null 2>&1 ;;
    password*) exec "$runner" --change-password work.cat --password-fd 3 3< ../pw-new > /dev/null 2>&1 ;;
    merge-driver) exec "$runner" --merge-driver .merge_file_base .merge_file_ours .merge_file_theirs 2>/dev/null ;;
    merge) exec "$runner" --merge work.cat work.sync-conflict-20261225-101010-ABCDEFG.cat > /dev/null 2>&1 ;;
    *-userdir)
      LD_PRELOAD="$tools/libpw_faultfs.so" PW_FAULT_DENY=.penwick-journal-,.penwick-append- \
        exec "$runner" "../${1%-userdir}.keys" 2>/dev/null ;;
    save-tail-*) exec "$runner" ../save.keys 2>/dev/null ;;
    *-each-call) LD_PRELOAD="$tools/libpw_faultfs.so" exec "$runner" "../${1%-each-call}-once.keys" 2>/dev/null ;;
    *) exec "$runner" "../${1%-sealed}.keys" 2>/dev/null ;;
  esac
}
# The diary as diarycheck tells it, sealed or not alike.
contents() { "$check" "$1" | sed '1s/ sealed$//'; }

ms() { date +%s%3N; }
# Full runs: how long each takes (kills land anywhere in that span), and the state after all
# the saves, which a save on the sealed diary is checked against too.
probes=("${kinds[@]}")
[[ " ${kinds[*]} " == *" save"* && " ${kinds[*]} " != *" save "* ]] && probes+=(save)
declare -A span merged_all
for kind in "${probes[@]}"; do
  rm -rf "$work/probe"; cp -a "$(template_of "$kind")" "$work/probe"
  t0=$(ms)
  (cd "$work/probe" && run_kind "$kind") || { echo "FAIL: $kind did not run through"; exit 1; }
  span[$kind]=$(( $(ms) - t0 ))
  [ "$kind" = save ] && saved_all=$(contents "$work/probe/work.cat")
  # Its bytes: the foreign part unscrambles to anything, line ends included.
  case $kind in save-tail-*) cp "$work/probe/work.cat" "$work/saved-$kind.cat" ;; esac
  case $kind in merge*) merged_all[$kind]=$(contents "$work/probe/$(diary_of "$kind")") ;; esac
done
# Spans given for a re-run replace the measured ones.
for pinned in ${PW_KILL_SPANS:-}; do span[${pinned%=*}]=${pinned#*=}; done
spans=$(for kind in "${kinds[@]}"; do printf '%s=%s ' "$kind" "${span[$kind]}"; done)
kind_list=$(IFS=,; echo "${kinds[*]}")
rerun="PW_KILL_SPANS='${spans% }' bash $0 $1 $kills $entries $seed $kind_list"
echo "seed $seed, spans in ms: ${spans% }"

printf '%s\ntext F\nkey Enter\ntext E\nkey Enter\n' "${open_work/text pw/text new}" > "$work/reopen-new.keys"
# Whether the program opens the diary with the password of these keys (then Exit ends with 0).
opens_with() { (cd "$work/run" && "$runner" "../$1" > /dev/null 2>&1); }
damaged=0; total=0; replayed=0; cut=0
for kind in "${kinds[@]}"; do
  times=$kills
  if [[ $kind == *-each-call ]]; then
    rm -rf "$work/run"; cp -a "$(template_of "$kind")" "$work/run"
    (cd "$work/run" && PW_FAULT_REPORT="$work/calls" run_kind "$kind") || { echo "FAIL: $kind did not run through"; exit 1; }
    times=$(cut -d' ' -f1 "$work/calls")
  fi
  for n in $(seq "$times"); do
    rm -rf "$work/run"; cp -a "$(template_of "$kind")" "$work/run"
    if [[ $kind == *-each-call ]]; then
      echo "kill $kind at call $n of $times"
      { (cd "$work/run" && PW_FAULT_CALL=$n PW_FAULT_KILL=1 run_kind "$kind"); } 2>/dev/null || true
    else
      (cd "$work/run" && run_kind "$kind") &
      pid=$!
      at=$(( (RANDOM * 32768 + RANDOM) % span[$kind] ))
      echo "kill $kind $n at $at ms (seed $seed)"
      sleep "$((at / 1000)).$(printf '%03d' $((at % 1000)))"
      kill -KILL "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
    total=$((total + 1))
    # The next start opens the diary, which writes again a record whose write the kill cut
    # short (from the journal it left), and removes what a killed deletion or sealing left.
    [ -n "$( (cd "$work/run" && ls -A; ls -A "$userdir" 2>/dev/null) | grep '^\.penwick-journal-' || true)" ] &&
      replayed=$((replayed + 1))
    # A killed append leaves its marker and, when the kill came during the write, a partial
    # record, which the next start cuts back once the password is given.
    marker=$( (cd "$work/run" && ls -A; ls -A "$userdir" 2>/dev/null) | grep '^\.penwick-append-' || true)
    size_before=$(stat -c %s "$work/run/$(diary_of "$kind")")
    (cd "$work/run" && "$runner" ../reopen.keys > /dev/null 2>&1) || true
    now=$(contents "$work/run/$(diary_of "$kind")")
    head=$(sed -n 1p <<< "$now")
    count=${head#records }
    ok=0
    [ -n "$marker" ] && [ "$(stat -c %s "$work/run/$(diary_of "$kind")")" != "$size_before" ] && cut=$((cut + 1))
    if [[ $kind == save-tail-* ]]; then
      tail=${kind#save-tail-}; base=$((4 * 2650)); template="$(template_of "$kind")/work.cat"
      if [ "$(stat -c %s "$work/run/work.cat")" = $((base + tail)) ]; then
        # No save finished: the file as it was, byte for byte.
        cmp -s "$work/run/work.cat" "$template" && ok=1
      else
        # A partial record of more than half a record counts, and the entries follow it; a
        # shorter one is rounded away, and the first entry is written whole over it. Either
        # way the file is the start of the one all the saves made, in whole records.
        kept=$base; [ $((2 * tail)) -gt 2650 ] && kept=$((base + tail))
        size=$(stat -c %s "$work/run/work.cat")
        k=$((size / 2650 - (kept + 2649) / 2650))
        [ $((size % 2650)) = 0 ] && [ "$k" -ge 1 ] && [ "$k" -le $rounds ] &&
          cmp -s -n "$kept" "$work/run/work.cat" "$template" &&
          cmp -s -n "$size" "$work/run/work.cat" "$work/saved-$kind.cat" && ok=1
      fi
    elif [ "$head" != "${head#records }" ]; then
      case $kind in
        delete-newest*)
          # k finished deletions of the newest entry leave the first entries - k entries.
          k=$((entries + 1 - count))
          [ "$k" -ge 0 ] && [ "$k" -le $rounds ] &&
            [ "$now" = "$(printf 'records %s\n' "$count"; sed -n "2,$((count + 1))p" "$work/old")" ] && ok=1 ;;
        delete*)
          # k finished deletions of the second newest entry leave the first entries - k - 1
          # entries and the newest.
          k=$((entries + 1 - count))
          [ "$k" -ge 0 ] && [ "$k" -le $rounds ] &&
            [ "$now" = "$(printf 'records %s\n' "$count"; sed -n "2,${count}p" "$work/old"; tail -n 1 "$work/old")" ] &&
            ok=1 ;;
        overwrite*)
          # The newest entry as it was or with one x more for each overwrite that finished.
          last=$(tail -n 1 "$work/old"); pre=${last%$'\t'*}; text=${last##*$'\t'}
          for k in $(seq 0 $rounds); do
            [ "$now" = "$(sed '$d' "$work/old"; printf '%s\t%s%s\n' "$pre" "$(printf "%${k}s" "" | tr ' ' x)" "$text")" ] &&
              ok=1 && break
          done ;;
        save*)
          k=$((count - entries - 1))
          [ "$k" -ge 0 ] && [ "$k" -le $rounds ] &&
            [ "$now" = "$(printf 'records %s\n' "$count"; echo "$saved_all" | sed -n "2,$((count + 1))p")" ] && ok=1 ;;
        seal | unseal) [ "$now" = "$(cat "$work/old")" ] && ok=1 ;;
        password*)
          # Exactly one of the two passwords opens it, and its entries are those it had.
          old_opens=0; new_opens=0
          opens_with reopen.keys && old_opens=1
          opens_with reopen-new.keys && new_opens=1
          [ $((old_opens + new_opens)) = 1 ] && [ "$now" = "$(cat "$work/old")" -o \
            "$(DIARYCHECK_PASSWORD=new contents "$work/run/work.cat")" = "$(cat "$work/old")" ] && ok=1 ;;
        merge*)
          { [ "$now" = "$(contents "$(template_of "$kind")/$(diary_of "$kind")")" ] ||
            [ "$now" = "${merged_all[$kind]}" ]; } && ok=1 ;;
      esac
    fi
    if [ $ok = 0 ]; then
      damaged=$((damaged + 1))
      echo "DAMAGED after a kill during $kind ($n): $head"
    fi
    left=$( (cd "$work/run" && ls -A; ls -A "$userdir" 2>/dev/null) | grep -E '^\.penwick-(delete|seal|journal|merge|append)-' || true)
    [ -z "$left" ] || { damaged=$((damaged + 1)); echo "LEFT BEHIND after a kill during $kind and a new start: $left"; }
    # A diary file must be the only ".cat" left (beside a merge's conflict copy).
    extra=$(cd "$work/run" && ls -A | grep -iv -e '^work\.cat$' -e '^work\.sync-conflict-' | grep -i '\.cat$' || true)
    [ -z "$extra" ] || { damaged=$((damaged + 1)); echo "STRAY diary after a kill during $kind: $extra"; }
  done
done
echo "kills: $total, diaries damaged: $damaged, records written again from a journal: $replayed, appends cut back from a marker: $cut (seed $seed)"
[ "$damaged" -eq 0 ] || echo "again with: $rerun"
[ "$damaged" -eq 0 ]
