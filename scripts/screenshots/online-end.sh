#!/usr/bin/env bash
# The online match's give-up dialog, the game-over screen with the doubled-reward offer and the
# reward panel: starts kelvara-rooms on a spare loopback port and two headless games in a random
# match; the second gives up, the first wins and doubles the reward.
# Usage: scripts/screenshots/online-end.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/release}
out=docs/screenshots
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo '{"listen": "127.0.0.1", "logLevel": "info"}' >"$work/rooms.json"
"$bin/kelvara-rooms" --config "$work/rooms.json" --port 0 2>"$work/rooms.log" &
pids+=($!)
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/rooms.log" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "kelvara-rooms did not start" >&2; cat "$work/rooms.log" >&2; exit 1; }
sed -e 's/"roomsHost": *"[^"]*"/"roomsHost": "127.0.0.1"/' -e "s/\"roomsPort\": *[0-9]*/\"roomsPort\": $port/" \
  -e 's/"backendEndpoint": *"[^"]*"/"backendEndpoint": ""/' -e 's/"socialEndpoint": *"[^"]*"/"socialEndpoint": ""/' \
  config/kelvara.json >"$work/kelvara.json"

cat >"$work/winner.jsonl" <<JSON
{"prefs": {"name": "Meera", "show_help": 0}}
{"clock": "2026-12-15T10:00:00"}
{"load": "CarromOnline"}
{"realtime": true}
{"until": {"text:playerPuckMessage": "*"}, "seconds": 30}
{"until": {"active:doubleCoins": true}, "seconds": 30}
{"seconds": 1.5}
{"screenshot": "$out/online-gameover-offer.png"}
{"tap": "OnDoubleCoinsClicked"}
{"until": {"active:adRewardedPanel": true}, "seconds": 20}
{"seconds": 0.6}
{"screenshot": "$out/online-reward-panel.png"}
JSON
cat >"$work/leaver.jsonl" <<JSON
{"prefs": {"name": "Kabir", "show_help": 0}}
{"load": "CarromOnline"}
{"realtime": true}
{"until": {"text:playerPuckMessage": "*"}, "seconds": 30}
{"seconds": 3}
{"tap": "ShowQuitDialog"}
{"seconds": 0.6}
{"screenshot": "$out/online-giveup-dialog.png"}
{"tap": "CarromGameManager.quitButton"}
{"seconds": 1}
JSON

run() {
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$bin/kelvara" --headless --size 1080x1920 --seed "$1" \
    --prefs "$work/$2.db" --config "$work/kelvara.json" --script "$work/$2.jsonl" >"$work/$2.out" 2>"$work/$2.log"
}
run 1 winner &
winner=$!
sleep 2  # the first one waits in a room of its own
run 2 leaver &
leaver=$!
status=0
wait "$leaver" || status=$?
wait "$winner" || status=$?
if [ "$status" -ne 0 ]; then tail -n 20 "$work"/*.log >&2; exit "$status"; fi
grep -q '"until":false' "$work"/*.out && { echo "a device timed out waiting" >&2; cat "$work"/*.out >&2; exit 1; }
ls -l "$out"/online-giveup-dialog.png "$out"/online-gameover-offer.png "$out"/online-reward-panel.png
