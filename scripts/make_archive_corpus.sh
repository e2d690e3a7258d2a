#!/usr/bin/env bash
# Regenerates the archive fuzz target's starting corpus (fuzz/corpus/archive)
# with the orvnet tool: small real tests, without a password, at several pack
# levels, with attachments and a disabled question.
# Usage: scripts/make_archive_corpus.sh path/to/orvnet
set -euo pipefail
orvnet=$(realpath "$1")
out=$(realpath "$(dirname "$0")/../fuzz/corpus/archive")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p "$out"
printf 'BM small picture' > p.bmp
printf 'RIFF sound' > s.wav
cat > q1.json <<'JSON'
{"QuestType":0,"Priority":2,"Text":"Один?","AttachFile":"p.bmp","Answers":[{"Prior":10,"Text":"да"},{"Prior":0,"Text":"нет","AttachFile":"s.wav"}]}
JSON
cat > q2.json <<'JSON'
{"QuestType":1,"Text":"Ввод","Answers":[{"Prior":10,"Text":"a¦b"}],"Enabled":false}
JSON
"$orvnet" test new "$out/empty.ts2" --title "Пустой" --force >/dev/null
"$orvnet" test new "$out/two.ts2" --title "Два" --comment "c" --force >/dev/null
"$orvnet" test add "$out/two.ts2" q1.json >/dev/null
"$orvnet" test add "$out/two.ts2" q2.json >/dev/null
"$orvnet" test settings "$out/two.ts2" QuestsCount=2 >/dev/null
cp "$out/two.ts2" "$out/stored.ts2"
"$orvnet" test repack "$out/stored.ts2" --level 0 >/dev/null
cp "$out/two.ts2" "$out/best.ts2"
"$orvnet" test repack "$out/best.ts2" --level 9 >/dev/null
