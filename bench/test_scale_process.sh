#!/usr/bin/env bash
# Tests of many questions, as whole programs:
#  - orvnet test import of an Aiken file of 20,000, 40,000 and 60,000
#    questions (two answers each): the median wall time of RUNS imports and
#    the time per question, which stays flat when an import is linear; then
#    one of 70,000 questions, which the archive cannot hold (65,535 entries):
#    refused before the test is written, and how soon;
#  - the peak resident memory of orvnet test show (text and --json) and test
#    check (text and --json) on a test of 65,000 questions of 255 answers
#    each (bench_archive --write-wide-test), against the test's size on disk
#    and the size of its question files once read.
# The work folder is ORV_BENCH_DIR or the current folder.
#   bench/test_scale_process.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?build folder}
runs=${2:-3}
orvnet="$build/src/orvnet/orvnet"
work=$(mktemp -d "${ORV_BENCH_DIR:-.}/orv-bench-scale-XXXXXX")
work=$(cd "$work" && pwd)
trap 'rm -rf "$work"' EXIT

median() {
  printf '%s\n' "$@" | sort -g | awk -v n="$#" 'NR == int((n + 1) / 2) { print $1 }'
}

# aiken N FILE: N questions of two answers.
aiken() {
  awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++) printf "Question %d?\nA. yes\nB. no\nANSWER: A\n\n", i }' > "$2"
}

echo "import (Aiken, two answers a question), median of $runs:"
for n in 20000 40000 60000; do
  aiken "$n" "$work/bank.txt"
  times=()
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e" -o "$work/time" "$orvnet" test import "$work/bank.txt" "$work/t.ts2" \
      --force > /dev/null 2> "$work/err" || {
      cat "$work/err" >&2
      exit 1
    }
    times+=("$(cat "$work/time")")
  done
  ms=$(median "${times[@]}" | awk '{ printf "%.0f", $1 * 1000 }')
  printf '  %6d questions %8s ms %8s us a question\n' "$n" "$ms" \
    "$(awk -v ms="$ms" -v n="$n" 'BEGIN { printf "%.1f", ms * 1000 / n }')"
done
aiken 70000 "$work/bank.txt"
rm -f "$work/t.ts2"
/usr/bin/time -f "%e" -o "$work/time" "$orvnet" test import "$work/bank.txt" "$work/t.ts2" \
  > /dev/null 2> "$work/err" && { echo "70,000 questions were imported" >&2; exit 1; }
printf '   70000 questions refused after %s ms: %s\n' \
  "$(tail -1 "$work/time" | awk '{ printf "%.0f", $1 * 1000 }')" "$(grep -m1 -v '^orvnet:' "$work/err" || true)"
[ -e "$work/t.ts2" ] && { echo "a refused import left a test behind" >&2; exit 1; }

echo "peak memory, 65,000 questions of 255 answers:"
wrote=$("$build/bench/bench_archive" --write-wide-test "$work/wide.ts2" 65000 255)
printf '  test on disk %d bytes, %s once read\n' "$(stat -c %s "$work/wide.ts2")" "$wrote"
for args in "show" "show --json" "check" "check --json"; do
  # shellcheck disable=SC2086
  /usr/bin/time -f "%e %M" -o "$work/time" "$orvnet" test $args "$work/wide.ts2" > /dev/null \
    2> "$work/err" || [ "$args" != "${args#check}" ] || {
    cat "$work/err" >&2
    exit 1
  }
  read -r seconds kib < "$work/time"
  printf '  orvnet test %-12s %8s KiB peak %8.0f ms\n' "$args" "$kib" \
    "$(awk -v s="$seconds" 'BEGIN { print s * 1000 }')"
done
