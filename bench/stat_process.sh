#!/usr/bin/env bash
# The statistics store measured as whole programs, on a store of RECORDS
# records (logs of about 2 KB) that bench_statistics writes as the suite
# leaves it (full volumes sealed, the newest records in the store file):
#  - orvnet take storing one attempt into it, the store's opening included,
#    against cp of the whole store (the file and its volumes), run in
#    alternation (take, cp, take, cp, ...) so that each pair meets the same
#    state of the machine; the median of the pairs' ratios is printed;
#  - orvnet stat list --json, against Info-ZIP "unzip -p -P" of the same
#    entries under ZIP's signatures (up to 65,534 records, what one ZIP
#    archive can hold), and its peak resident memory against the store's
#    size;
#  - 1,000 additions one after another by one store object (a server that
#    keeps the store open): the worst against the median.
# Each command runs RUNS times after one warm-up; the medians are printed.
# Every take adds a record, so the store grows by RUNS + 1 records.
#   [STORE=FOLDER] bench/stat_process.sh BUILD_DIR [RECORDS] [RUNS]
set -euo pipefail
build=${1:?build folder}
records=${2:-50000}
runs=${3:-9}
orvnet="$build/src/orvnet/orvnet"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home" "$work/tmp"

# A store written before (STORE=FOLDER holding Statistic.dat and its
# volumes, as --write-store leaves them) is copied instead: a store of a
# million records takes minutes to write.
if [ -n "${STORE:-}" ]; then
  cp -r "$STORE"/Statistic.dat* "$home/"
else
  "$build/bench/bench_statistics" --write-store "$records" "$home/Statistic.dat"
fi
if [ -f "$home/Statistic.dat.zip" ]; then mv "$home/Statistic.dat.zip" "$work/standard.zip"; fi
store=("$home/Statistic.dat")
[ -d "$home/Statistic.dat.volumes" ] && store+=("$home/Statistic.dat.volumes")
mkdir -p "$work/copy"
printf '{"QuestType": 0, "Priority": 1, "Text": "2+2?", "Answers": [{"Text": "4", "Prior": 1}, {"Text": "5", "Prior": 0}]}\n' > "$work/q.json"
"$orvnet" test new "$work/demo.ts2" --title "Demo" > /dev/null
"$orvnet" test add "$work/demo.ts2" "$work/q.json" > /dev/null
"$orvnet" options set "TmpDir=$work/tmp" --home "$home" > /dev/null
printf '{"FIO": "Иванов Иван", "OtherInf": "101", "actions": [{"wait": 3, "choose": [1]}]}\n' > "$work/answers.json"

# measure NAME COMMAND...: RUNS timed runs after a warm-up; prints the
# median wall time (ms) and peak resident memory (KiB).
measure() {
  local name=$1
  shift
  "$@" > /dev/null 2>&1
  local times=() peaks=() i
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" > /dev/null 2> "$work/err" || {
      cat "$work/err" >&2
      exit 1
    }
    read -r seconds kib < "$work/time"
    times+=("$seconds")
    peaks+=("$kib")
  done
  local ms kb
  ms=$(printf '%s\n' "${times[@]}" | sort -g | awk -v n="$runs" 'NR == int((n + 1) / 2) { printf "%.0f", $1 * 1000 }')
  kb=$(printf '%s\n' "${peaks[@]}" | sort -g | awk -v n="$runs" 'NR == int((n + 1) / 2) { print $1 }')
  printf '%-28s %8s ms %10s KiB peak\n' "$name" "$ms" "$kb"
}

# pairs NAME_A NAME_B: RUNS pairs of the commands in A_CMD and B_CMD run one
# after the other after a warm-up pair, a sync (not timed) before each;
# prints each one's median wall time and the median of the ratios A/B taken
# pair by pair.
pairs() {
  local a=$1 b=$2 i ta tb
  local as=() bs=() ratios=()
  "${A_CMD[@]}" > /dev/null 2>&1
  "${B_CMD[@]}" > /dev/null 2>&1
  for ((i = 0; i < runs; i++)); do
    # Each command starts with nothing of the other's left to write back:
    # a flush right after a copy of hundreds of megabytes waits for the
    # copy's data (the file system's journal), which is the copy's cost.
    sync
    ta=$(run_ms "${A_CMD[@]}")
    sync
    tb=$(run_ms "${B_CMD[@]}")
    as+=("$ta")
    bs+=("$tb")
    ratios+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.3f", x / y }')")
  done
  printf '%-28s %8s ms\n' "$a" "$(median "${as[@]}")"
  printf '%-28s %8s ms\n' "$b" "$(median "${bs[@]}")"
  printf '%-28s %8s (pair by pair, median)\n' "ratio" "$(median "${ratios[@]}")"
}

# run_ms COMMAND...: one run's wall time in milliseconds (fractional), read
# from the shell's own clock: a clock process inside the timed span would
# add its own start-up to both commands and pull the ratio towards 1.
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

size=$(du -sb "${store[@]}" | awk '{ s += $1 } END { print s }')
echo "store: $records records, $size bytes in $(find "${store[@]}" -type f | wc -l) file(s)"
A_CMD=("$orvnet" take "$work/demo.ts2" --answers "$work/answers.json" --home "$home")
B_CMD=(cp -r "${store[@]}" "$work/copy/")
pairs "orvnet take" "cp of the store"
measure "orvnet take (peak memory)" "${A_CMD[@]}"
measure "orvnet stat list --json" "$orvnet" stat list --json --home "$home"
if [ -f "$work/standard.zip" ]; then
  measure "unzip -p -P" unzip -p -P GreyOtterMoss "$work/standard.zip"
fi
"$build/bench/bench_statistics" --additions 1000 "$home/Statistic.dat"
