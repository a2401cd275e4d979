#!/usr/bin/env bash
# The match screen on the window shapes it must fit whole, from today's tallest phones to 3:4:
# docs/screenshots/match-9x21.png, match-9x19.5.png, match-9x16.png and match-3x4.png.
# Usage: scripts/screenshots/shapes.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for shape in 9x21:450x1050 9x19.5:450x975 9x16:540x960 3x4:720x960; do
  name=${shape%%:*}
  size=${shape#*:}
  printf '%s\n' '{"frames": 90}' "{\"screenshot\": \"docs/screenshots/match-$name.png\"}" |
    "$bin/kelvara" --headless --size "$size" --scene CarromOffline --seed 1 --prefs "$work/shots.db" --script - \
      >/dev/null
done
