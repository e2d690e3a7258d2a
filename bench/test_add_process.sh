#!/usr/bin/env bash
# orvnet test add measured as a whole program: one question with a 1 MB
# picture added to the large test of the archive benchmarks (2,000 questions,
# about 35 MB; bench/BigTest.h), against a copy of that test made durable
# (dd with conv=fsync: read, write and flush in one program), run in
# alternation (add, copy, add, copy, ...) so that each pair meets the same
# state of the machine; the medians and the median of the pairs' ratios are
# printed. Before each pair the test is put back as it was and flushed,
# outside the timed runs, so every add meets the same 35 MB test.
# The floor beneath an add is printed too: starting a program at all
# (/bin/true, orvnet --version), and appending the 1 MB picture to a copy of
# the test and flushing it (dd), which any durable addition must do.
# The work folder is ORV_BENCH_DIR or the current folder (the disk the build
# lives on, not a RAM disk).
#   bench/test_add_process.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?build folder}
runs=${2:-11}
orvnet="$build/src/orvnet/orvnet"
work=$(mktemp -d "${ORV_BENCH_DIR:-.}/orv-bench-add-XXXXXX")
work=$(cd "$work" && pwd)
trap 'rm -rf "$work"' EXIT

"$build/bench/bench_archive" --write-test "$work/pristine.ts2"
head -c 1048576 /dev/urandom > "$work/picture.jpg"
printf '{"QuestType": 0, "Text": "What is shown?", "AttachFile": "picture.jpg", "Answers": [{"Text": "a cat", "Prior": 10}, {"Text": "a dog", "Prior": 0}]}\n' > "$work/q.json"

# run_ms COMMAND...: one run's wall time in milliseconds (fractional). The
# clock is bash's own: a "date" started after the command would be timed too.
run_ms() {
  local start end
  start=$EPOCHREALTIME
  "$@" > /dev/null 2> "$work/err" || {
    cat "$work/err" >&2
    exit 1
  }
  end=$EPOCHREALTIME
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", (b - a) * 1000 }'
}

median() {
  printf '%s\n' "$@" | sort -g | awk -v n="$#" 'NR == int((n + 1) / 2) { print $1 }'
}

restore() {
  cp "$work/pristine.ts2" "$work/test.ts2"
  sync "$work/test.ts2"
  rm -f "$work/copy.ts2"
}

A_CMD=("$orvnet" test add "$work/test.ts2" "$work/q.json")
B_CMD=(dd if="$work/test.ts2" of="$work/copy.ts2" bs=1M conv=fsync status=none)
restore
"${A_CMD[@]}" > /dev/null
restore
"${B_CMD[@]}"
cp "$work/pristine.ts2" "$work/floor.ts2"
sync "$work/floor.ts2"
adds=() copies=() ratios=() trues=() starts=() writes=()
for ((i = 0; i < runs; i++)); do
  restore
  ta=$(run_ms "${A_CMD[@]}")
  tb=$(run_ms "${B_CMD[@]}")
  adds+=("$ta")
  copies+=("$tb")
  ratios+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.3f", x / y }')")
  trues+=("$(run_ms /bin/true)")
  starts+=("$(run_ms "$orvnet" --version)")
  writes+=("$(run_ms dd if="$work/picture.jpg" of="$work/floor.ts2" bs=1M oflag=append \
    conv=notrunc,fsync status=none)")
done
echo "test: $(stat -c %s "$work/pristine.ts2") bytes, picture 1048576 bytes"
printf '%-34s %8s ms\n' "orvnet test add" "$(median "${adds[@]}")"
printf '%-34s %8s ms\n' "copy of the test + fsync (dd)" "$(median "${copies[@]}")"
printf '%-34s %8s (pair by pair, median)\n' "ratio" "$(median "${ratios[@]}")"
printf '%-34s %8s ms\n' "floor: /bin/true" "$(median "${trues[@]}")"
printf '%-34s %8s ms\n' "floor: orvnet --version" "$(median "${starts[@]}")"
printf '%-34s %8s ms\n' "floor: 1 MB appended + fsync (dd)" "$(median "${writes[@]}")"
