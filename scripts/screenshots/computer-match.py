#!/usr/bin/env python3
"""The match against the computer: docs/screenshots/computer-aim.png and computer-won.png.

Two headless runs, each on a throw-away profile:
  - the tournament board against the Hard computer: Player 1 breaks gently, and the picture is
    taken while the computer holds its pull (the power marker and the dotted path showing);
  - the short board against the Hard computer, won by Player 1 in three shots (the queen, her
    cover, the last white): the game-over screen with his card crowned.

Usage: scripts/screenshots/computer-match.py [BUILD_DIR]

The pictures are written only when both runs went through and each showed what it should.
"""

import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SHOTS = os.path.join(ROOT, "docs", "screenshots")
SIZE = "540x960"

# The board's geometry, in world units (src/sim/BoardTunables.h): the baselines, the rows of the
# slider handles, the pockets, the pieces and the striker.
BASELINE = 1.741
HANDLE = 3.17
POCKET = 2.397
PIECE_R = 0.110
STRIKER_R = 0.142


class Failure(Exception):
    pass


def slide(x, frm=0.0):
    """Player 1's handle dragged from `frm` to x."""
    return [
        {"pointer": "down", "world": [frm, -HANDLE]},
        {"frames": 2},
        {"pointer": "move", "world": [(frm + x) / 2, -HANDLE]},
        {"frames": 2},
        {"pointer": "move", "world": [x, -HANDLE]},
        {"frames": 2},
        {"pointer": "up", "world": [x, -HANDLE]},
        {"frames": 2},
    ]


def aim(x, target, pull):
    """Player 1's striker at (x, baseline) pulled back `pull` away from `target` and let go."""
    at = (x, -BASELINE)
    dx, dy = target[0] - at[0], target[1] - at[1]
    n = math.hypot(dx, dy)
    finger = (at[0] - dx / n * pull, at[1] - dy / n * pull)
    mid = ((at[0] + finger[0]) / 2, (at[1] + finger[1]) / 2)
    return [
        {"pointer": "down", "world": list(at)},
        {"frames": 2},
        {"pointer": "move", "world": list(mid)},
        {"frames": 2},
        {"pointer": "move", "world": list(finger)},
        {"frames": 3},
        {"pointer": "up", "world": list(finger)},
        {"frames": 2},
    ]


def run(bin_dir, work, name, scene, commands):
    script = os.path.join(work, name + ".jsonl")
    with open(script, "w") as f:
        for c in commands:
            f.write(json.dumps(c) + "\n")
    argv = [os.path.join(bin_dir, "kelvara"), "--headless", "--size", SIZE, "--seed", "7",
            "--now", "2026-12-22T10:00:00", "--prefs", os.path.join(work, name + ".db"),
            "--scene", scene, "--computers", "hard", "--script", script]
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    done = subprocess.run(argv, cwd=ROOT, env=env, capture_output=True, text=True, timeout=300)
    if done.returncode != 0 or "script line " in done.stderr:
        raise Failure(f"{name}: kelvara failed:\n{done.stderr[-3000:]}")
    return [json.loads(line) for line in done.stdout.splitlines() if line.strip()]


def aim_shot(bin_dir, work):
    out = os.path.join(work, "computer-aim.png")
    dumps = run(bin_dir, work, "aim", "CarromOffline", [
        {"prefs": {"show_help": 0}},
        {"frames": 90},
        # A gentle break straight up the middle: it hands the turn over.
        *aim(0.0, (0.0, 0.0), 0.55),
        # The computer's dots appear once its pull arms the aim; it holds a moment after.
        {"until": {"active:trajectoryDots": True}, "seconds": 60},
        {"seconds": 0.3},
        {"dump": ["active:trajectoryDots", "text:opponentNameView"]},
        {"screenshot": out},
    ])
    last = dumps[-1]
    if not dumps[0].get("until") or not last["active:trajectoryDots"]:
        raise Failure(f"the computer's aim never showed: {dumps}")
    if last["text:opponentNameView"] != "Computer (Hard)":
        raise Failure(f"the computer is not named: {last}")
    return out


def won_shot(bin_dir, work):
    out = os.path.join(work, "computer-won.png")
    # The short board's pieces (src/sim/BoardLayout.cpp QuickLayout).
    px = 1 + 0.7 * (POCKET - 1)
    py = -BASELINE + 0.7 * (POCKET + BASELINE)
    queen, white, last = (px, py), (-px, py), (0.0, -0.9)
    # The last white goes into the top-left pocket from a thin cut.
    ux, uy = -POCKET - last[0], POCKET - last[1]
    n = math.hypot(ux, uy)
    ghost = (last[0] - ux / n * (PIECE_R + STRIKER_R), last[1] - uy / n * (PIECE_R + STRIKER_R))
    dumps = run(bin_dir, work, "won", "CarromOfflineQuick", [
        {"prefs": {"show_help": 0}},
        {"frames": 90},
        *slide(1.0), *aim(1.0, queen, 0.5), {"seconds": 8},
        *slide(-1.0), *aim(-1.0, white, 0.5), {"seconds": 8},
        *slide(0.45), *aim(0.45, ghost, 1.0), {"seconds": 8},
        {"dump": ["active:OfflineGameManager.gameOverPanel", "text:leftScoreView", "pref:computer_hard_wins"]},
        {"screenshot": out},
    ])
    end = dumps[-1]
    if not end["active:OfflineGameManager.gameOverPanel"] or end["pref:computer_hard_wins"] != 1:
        raise Failure(f"Player 1 did not win: {end}")
    return out


def main():
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
    work = tempfile.mkdtemp(prefix="kelvara-computer-shots-")
    try:
        pictures = [aim_shot(bin_dir, work), won_shot(bin_dir, work)]
        os.makedirs(SHOTS, exist_ok=True)
        for p in pictures:
            shutil.copy(p, os.path.join(SHOTS, os.path.basename(p)))
            print(os.path.join("docs", "screenshots", os.path.basename(p)))
    except (Failure, subprocess.TimeoutExpired) as e:
        print(f"computer-match: {e}", file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
