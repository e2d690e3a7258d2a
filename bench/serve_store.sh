#!/usr/bin/env bash
# The server's event loop while it stores records: orvnet serve over a
# statistics store of RECORDS records (bench_statistics writes it, volumes
# and all) serves CLIENTS simulated test-takers at once on loopback (each
# thinks THINK ms, 0.5x to 1.5x, before each answer, arriving over 10 s);
# every finished attempt is stored by the server's one thread. The server
# reports, when it stops, the longest pause of its event loop (the longest
# gap between two ticks of a 5 ms timer, less 5 ms) and its longest single
# addition to the store.
#   bench/serve_store.sh BUILD_DIR [RECORDS] [CLIENTS] [PORT] [THINK]
set -euo pipefail
build=${1:?build folder}
records=${2:-50000}
clients=${3:-1000}
port=${4:-17411}
think=${5:-1000}
orvnet="$build/src/orvnet/orvnet"
work=$(mktemp -d)
server=
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/home/Tests" "$work/tmp"
"$build/bench/bench_statistics" --write-store "$records" "$work/home/Statistic.dat"
rm -f "$work/home/Statistic.dat.zip"
test_file="$work/home/Tests/store.ts2"
"$orvnet" test new "$test_file" --title "Store" > /dev/null
for i in 1 2 3 4 5; do
  printf '{"QuestType": 0, "Priority": 1, "Text": "Вопрос %d", "Answers": [{"Text": "да", "Prior": 1}, {"Text": "нет", "Prior": 0}]}\n' "$i" > "$work/q.json"
  "$orvnet" test add "$test_file" "$work/q.json" > /dev/null
done
"$orvnet" options set QuestsCount=5 QuestsByOrder=1 "TmpDir=$work/tmp" "TestDir=$work/home/Tests" --home "$work/home" > /dev/null

"$orvnet" serve --port "$port" --listen 127.0.0.1 --home "$work/home" > "$work/serve.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q "listening" "$work/serve.log" 2>/dev/null && break; sleep 0.1; done
echo "store: $records records; $clients clients, think time $think ms, arriving over 10 s"
"$orvnet" load --host 127.0.0.1 --port "$port" --clients "$clients" --think "$think" --ramp 10 |
  grep -v progress || true
kill -INT "$server"
wait "$server" || true
server=
grep -E "longest pause|stopped;" "$work/serve.log"
