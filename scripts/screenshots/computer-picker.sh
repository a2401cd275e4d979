#!/usr/bin/env bash
# The home screen with its "Play vs Computer" button and the level picker opened over it, with a
# record stored against each level: docs/screenshots/menu-home.png and menu-computer.png.
# The home screen is taken as menu.jsonl takes it (fresh profile, seed 1), so the two agree.
# Usage: scripts/screenshots/computer-picker.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$bin/kelvara" --headless --size 1080x1920 --seed 1 \
  --prefs "$work/shots.db" --script - >/dev/null <<'SCRIPT'
{"frames": 30}
{"tap": "PlayAsGuest"}
{"frames": 40}
{"screenshot": "docs/screenshots/menu-home.png"}
{"prefs": {"computer_easy_wins": 5, "computer_easy_losses": 1, "computer_medium_wins": 3, "computer_medium_losses": 4, "computer_hard_wins": 1, "computer_hard_losses": 6}}
{"tap": "MenuManager.OnComputerClicked"}
{"frames": 30}
{"screenshot": "docs/screenshots/menu-computer.png"}
SCRIPT
