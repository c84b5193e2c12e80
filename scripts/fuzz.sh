#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Environment: FUZZ_BUILD_DIR (default build/fuzz), FUZZ_JOBS (build jobs, default 8),
# FUZZ_MERGE=1 to replace the committed corpus of each target by a minimal set from this run.
# A target stops at its first crash; the input is kept in the build directory and named below.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=${FUZZ_JOBS:-8}

case $seconds in
  ''|*[!0-9]*) echo "usage: $0 [seconds] [target ...]" >&2; exit 2 ;;
esac

# The longest input worth trying, per target.
declare -A max_len=(
  [lineinput_value]=512
  [lineinput_keys]=1024
  [fieldinput_keys]=256
  [editbox_keys]=4096
  [editbox_join]=600
  [import_bytes]=4096
  [diary_import]=4096
  [diary_file]=4096
  [sealed_file]=12000
  [keydecode]=128
  [keystream]=1024
  [merge_files]=12000
)

fuzzer_links() {
  local dir
  dir=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$dir/t.cpp"
  clang++ -fsanitize=fuzzer,address,undefined "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1
  local ok=$?
  rm -rf "$dir"
  return $ok
}

if ! command -v clang++ >/dev/null 2>&1 || ! fuzzer_links; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "clang++ with libFuzzer is missing; as root: apt-get install clang libclang-rt-14-dev libfuzzer-14-dev" >&2
    exit 1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y clang libclang-rt-14-dev libfuzzer-14-dev
  fuzzer_links || { echo "clang++ still cannot link a fuzzer" >&2; exit 1; }
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DPENWICK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$root"/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" _fuzz.cpp)
    targets+=("$name")
  done
fi

declare -A executions crashes
for target in "${targets[@]}"; do
  binary=$build/fuzz/fuzz_$target
  [ -x "$binary" ] || { echo "no fuzz target $target" >&2; exit 2; }
  work=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$work" "$artifacts"
  [ -d "$root/fuzz/corpus/$target" ] && cp -n "$root/fuzz/corpus/$target"/* "$work"/ 2>/dev/null || true
  log=$build/$target.log
  echo "== $target: $seconds s, inputs up to ${max_len[$target]:-4096} bytes"
  set +e
  "$binary" -max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" >"$log" 2>&1
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  executions[$target]=${runs:-?}
  crashes[$target]=0
  if grep -qE '^==[0-9]+== ?ERROR|Test unit written to' "$log"; then
    crashes[$target]=1
    echo "   CRASH: $(grep -m1 -E 'invariant broken|runtime error|ERROR: ' "$log")"
    echo "   input: $(sed -n "s/.*Test unit written to //p" "$log" | tail -1)   log: $log"
  else
    echo "   no crash"
  fi
  echo "   executions: ${executions[$target]}"

  if [ "${FUZZ_MERGE:-0}" = 1 ]; then
    fresh=$build/merged/$target
    rm -rf "$fresh"
    mkdir -p "$fresh"
    "$binary" -merge=1 -use_counters=0 -max_len="${max_len[$target]:-4096}" "$fresh" "$work" >/dev/null 2>&1
    rm -rf "$root/fuzz/corpus/$target"
    cp -r "$fresh" "$root/fuzz/corpus/$target"
    echo "   corpus: $(ls "$fresh" | wc -l) inputs merged into fuzz/corpus/$target"
  fi
done

echo
printf '%-18s %14s %8s\n' target executions crashes
total=0
for target in "${targets[@]}"; do
  printf '%-18s %14s %8s\n' "$target" "${executions[$target]}" "${crashes[$target]}"
  total=$((total + crashes[$target]))
done
[ "$total" -eq 0 ]
