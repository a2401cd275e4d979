#!/usr/bin/env bash
# The sign-in, leaderboard and invite screenshots: starts kelvara-social and kelvara-backend on
# spare loopback ports with throw-away storage, signs in a few players with points of their own,
# then plays social.jsonl as a new player. Usage: scripts/screenshots/social.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/release}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

social_port=17712
backend_port=17711
key_public=$(sed -n 's/.*"backendPublicKey": *"\([0-9a-f]*\)".*/\1/p' config/kelvara.json)
export KELVARA_BACKEND_PRIVATE_KEY=$(sed -n 's/.*"backendPrivateKey": *"\([0-9a-f]*\)".*/\1/p' config/kelvara.json)
sed -e "s/\"port\": 7712/\"port\": $social_port/" config/kelvara-social.json >"$work/social.json"
sed -e "s/\"port\": 7711/\"port\": $backend_port/" -e "s/127.0.0.1:7712/127.0.0.1:$social_port/" \
  config/kelvara-backend.json >"$work/backend.json"
sed -e "s/127.0.0.1:7711/127.0.0.1:$backend_port/" -e "s/127.0.0.1:7712/127.0.0.1:$social_port/" \
  config/kelvara.json >"$work/kelvara.json"
(cd "$work" && exec "$OLDPWD/$bin/kelvara-social" --config social.json) >"$work/social.log" 2>&1 &
pids+=($!)
(cd "$work" && exec "$OLDPWD/$bin/kelvara-backend" --config backend.json) >"$work/backend.log" 2>&1 &
pids+=($!)
for port in $backend_port $social_port; do
  for _ in $(seq 50); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
done

# Players who were here before: each signs in with the social service and saves a record.
python3 - "$social_port" "$backend_port" "$key_public" <<'PY'
import hashlib, hmac, json, os, sys, time, urllib.request
social, backend, public = sys.argv[1], sys.argv[2], sys.argv[3]
private = os.environ["KELVARA_BACKEND_PRIVATE_KEY"]
def post(url, body, headers):
    req = urllib.request.Request(url, json.dumps(body).encode(), {"Content-Type": "application/json", **headers})
    return json.load(urllib.request.urlopen(req))
players = [("Meera Iyer", 48250, 2), ("Kabir Singh", 36900, 5), ("Lena Park", 29400, 1), ("Tomas Ruiz", 18750, 7),
           ("Ayo Bello", 12300, 3), ("Priya Nair", 8600, 4), ("Sam Cole", 4100, 6), ("Nia Brooks", 950, 0)]
for name, xp, avatar in players:
    who = post(f"http://127.0.0.1:{social}/login", {"name": name}, {})
    body = json.dumps({"table": "highscores", "playername": name.split()[0], "playerid": who["user_id"], "points": xp,
                       "source": "kelvara", "fields": {"coins": "5000", "avatar": str(avatar), "pointsDelta": xp // 10}})
    stamp, nonce = str(int(time.time())), os.urandom(16).hex()
    text = "\n".join(["POST", "/save", stamp, nonce, hashlib.sha256(body.encode()).hexdigest()])
    sig = hmac.new(private.encode(), text.encode(), hashlib.sha256).hexdigest()
    req = urllib.request.Request(f"http://127.0.0.1:{backend}/save", body.encode(), {
        "Content-Type": "application/json", "X-Kelvara-Key": public, "X-Kelvara-Timestamp": stamp,
        "X-Kelvara-Nonce": nonce, "X-Kelvara-Signature": sig, "X-Kelvara-Access-Token": who["access_token"]})
    assert json.load(urllib.request.urlopen(req))["success"], name
PY

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$bin/kelvara" --headless --size 1080x1920 --seed 3 --prefs "$work/prefs.db" \
  --config "$work/kelvara.json" --script scripts/screenshots/social.jsonl
