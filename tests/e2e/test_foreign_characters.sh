#!/usr/bin/env bash
# Characters the PC character set lacks, typed and imported: each becomes its nearest PC
# characters ("—" two hyphens, "€" EUR), as the C library transliterates them whatever the
# locale. Typed into the editor, one with none (an emoji) sounds the tone and stays out; in
# --import-diary (jrnl and JSON, under LANG=C as under a UTF-8 locale) it becomes '?', and the
# report on stderr names each entry changed.
source "$(dirname "$0")/lib.sh"
check="$(dirname "$PENWICK_BIN")/../tests/diarycheck"
work="$E2E_DIR/work"
mkdir -p "$work"
(umask 077 && printf 'pw\n' > "$E2E_DIR/pass")

# The table: typed or imported as the first column, stored as the second (code page 437).
typed=$'Montr\u00e9al \u2014 she said \u201chi\u201d \u2026 it\u2019s \u0141\u00f3d\u017a, 5 \u20ac and c\u0153ur'
stored=$'Montr\x82al -- she said "hi" ... it\'s L\xa2dz, 5 EUR and coeur'

# The editor, in a UTF-8 locale: the emoji rings the bell once and leaves nothing.
"$check" --make "$work/work.cat" pw 0 > /dev/null
start_penwick
tmux -L "$E2E_SOCKET" pipe-pane -t =main: -o "cat >> '$E2E_DIR/out.bytes'"
wait_for "SELECT DIARY"
step "Enter password for work.cat" Down Enter
text pw; step Blank Enter
text F; quiet; keys Enter
text C; step "Enter the entry date:" Enter
step "Enter Heading(10 spaces): ?" Enter
text typed; step "Press Escape to exit edit mode" Enter
quiet
: > "$E2E_DIR/out.bytes"
text "$typed"; quiet
text $' \U0001F600 end'
wait_for "coeur  end"; quiet
[ "$(tr -cd '\a' < "$E2E_DIR/out.bytes" | wc -c)" = 1 ] || fail "the emoji did not ring the bell once"
keys Escape
quiet; text F; quiet; keys Enter; quiet; text S; quiet; keys Enter    # File, Save
quiet; text F; quiet; keys Enter; quiet; text E; quiet; keys Enter    # File, Exit
[ "$(wait_exit)" = 0 ] || fail "Exit did not end with 0"
"$check" "$work/work.cat" | grep -qaF $'\t'"$stored end" || fail "the editor saved: $("$check" "$work/work.cat")"

# Both imports, under the C locale (a cron job's) and a UTF-8 one: the same diary, and the
# changed entry named.
printf '[2024-01-01 10:00] Plain\n%s \xf0\x9f\x98\x80\n\n[2024-01-02 10:00] Plain\nplain\n' "$typed" > "$E2E_DIR/in.jrnl"
printf '{"entries": [{"date": "2024-01-01", "title": "Plain", "body": "%s \xf0\x9f\x98\x80"},
  {"date": "2024-01-02", "title": "Plain", "body": "plain"}]}' "$typed" > "$E2E_DIR/in.json"
for format in jrnl json; do
  for locale in C C.UTF-8; do
    diary="$work/$format-$locale.cat"
    "$check" --make "$diary" pw 0 > /dev/null
    env -u LANGUAGE LANG="$locale" LC_ALL="$locale" ASAN_OPTIONS=verify_asan_link_order=0 \
      "$PENWICK_BIN" --import-diary "$diary" --format "$format" --password-fd 3 3< "$E2E_DIR/pass" \
      < "$E2E_DIR/in.$format" 2> "$E2E_DIR/said" || fail "$format under $locale: status $?: $(cat "$E2E_DIR/said")"
    grep -q "^penwick: entry 1 (line [0-9]*): characters without a code page 437 form in the text became the nearest ones, or '?'$" \
      "$E2E_DIR/said" || fail "$format under $locale did not name entry 1: $(cat "$E2E_DIR/said")"
    grep -q "entry 2" "$E2E_DIR/said" && fail "$format under $locale named entry 2: $(cat "$E2E_DIR/said")"
    "$check" "$diary" | grep -qaF $'\t'"$stored ?" || fail "$format under $locale stored: $("$check" "$diary")"
  done
  cmp -s <("$check" "$work/$format-C.cat") <("$check" "$work/$format-C.UTF-8.cat") ||
    fail "$format: the C locale's import differs from the UTF-8 one's"
done
echo "foreign characters: ok"
