#!/usr/bin/env bash
# The network load benchmark: orvnet serve and orvnet load on loopback.
# A test of 30 questions with a 200 KB picture (incompressible) on every third
# question; first one client (the reference latency), then CLIENTS at once
# twice: saturated (each request follows the previous reply at once) and
# classroom-like (each test-taker thinks THINK ms, 0.5x to 1.5x, before
# logging in and before each answer), once all at once and once arriving over
# 30 s as in a classroom; then the classroom again beside a hostile peer (one
# client flooding requests without reading, then 5,000 idle connections;
# bench/net_hostile.py). Each phase runs on a fresh server, so
# that each reports its own CPU time and peak resident memory.
#   bench/net_load.sh BUILD_DIR [CLIENTS] [PORT] [THINK]
set -euo pipefail
build=${1:?build folder}
clients=${2:-1000}
port=${3:-17399}
think=${4:-2000}
orvnet="$build/src/orvnet/orvnet"
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/home/Tests" "$work/q"
head -c 204800 /dev/urandom > "$work/q/pic.jpg"
for i in $(seq 0 29); do
  attach=""
  if (( i % 3 == 0 )); then attach=', "AttachFile": "pic.jpg"'; fi
  printf '{"QuestType": 0, "Priority": 1, "Text": "Вопрос %d", "Answers": [{"Text": "да", "Prior": 1}, {"Text": "нет", "Prior": 0}]%s}\n' \
    "$((i + 1))" "$attach" > "$work/q/q$i.json"
done
test_file="$work/home/Tests/load.ts2"
"$orvnet" test new "$test_file" --title "Load" > /dev/null
for i in $(seq 0 29); do "$orvnet" test add "$test_file" "$work/q/q$i.json" > /dev/null; done
"$orvnet" options set QuestsCount=30 QuestsByOrder=1 "TmpDir=$work/tmp" "TestDir=$work/home/Tests" --home "$work/home" > /dev/null
mkdir -p "$work/tmp"

server=
records() { { "$orvnet" stat list --home "$work/home" 2> /dev/null || true; } | wc -l; }
# serve_and_load TITLE LOAD_ARGUMENTS...: a fresh server, one load run, its
# figures. With `hostile` set (a command), that command runs beside the load
# from two seconds before it until it ends.
hostile=
serve_and_load() {
  local title=$1
  shift
  local before
  before=$(records)
  rm -f "$work/serve.log"
  "$orvnet" serve --port "$port" --listen 127.0.0.1 --home "$work/home" > "$work/serve.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do grep -q "listening" "$work/serve.log" 2>/dev/null && break; sleep 0.1; done
  echo "== $title"
  local hostile_pid=
  if [ -n "$hostile" ]; then
    $hostile &
    hostile_pid=$!
    sleep 2
  fi
  TIMEFORMAT='load generator CPU seconds: %U user + %S system'
  time { "$orvnet" load --host 127.0.0.1 --port "$port" "$@" | grep -v progress || true; }
  if [ -n "$hostile_pid" ]; then kill "$hostile_pid" 2>/dev/null || true; wait "$hostile_pid" || true; fi
  echo "server CPU seconds: $(awk '{print ($14 + $15) / 100}' /proc/$server/stat)"
  echo "server peak resident memory: $(grep VmHWM /proc/$server/status | awk '{print $2 / 1024 " MB"}')"
  kill -INT "$server"
  wait "$server" || true
  tail -1 "$work/serve.log"
  echo "records stored by this run: $(($(records) - before))"
}

serve_and_load "1 client" --clients 1 --attempts 10
serve_and_load "$clients clients, saturated (no think time)" --clients "$clients"
serve_and_load "$clients clients, think time $think ms" --clients "$clients" --think "$think"
serve_and_load "$clients clients, think time $think ms, arriving over 30 s" \
  --clients "$clients" --think "$think" --ramp 30
hostile="python3 $(dirname "$0")/net_hostile.py flood 127.0.0.1 $port 3600"
serve_and_load "$clients clients as in a classroom, beside one client flooding without reading" \
  --clients "$clients" --think "$think" --ramp 30
hostile="python3 $(dirname "$0")/net_hostile.py idle 127.0.0.1 $port 5000 3600"
serve_and_load "$clients clients as in a classroom, beside 5000 idle connections" \
  --clients "$clients" --think "$think" --ramp 30
hostile=
