#!/usr/bin/env python3
"""The online match seen on both devices: docs/screenshots/online-*.png.

Starts a kelvara-rooms on a free loopback port and `kelvara --headless` devices, each with its own
throw-away profile and deployment file pointing at that room service, and drives them at the same
moments: a device searching, a creator's private room code, both boards as the match begins (the
joiner's turned round, his striker at the bottom), an armed aim as the shooter and his opponent see
it, and the game-over screen on both devices after a whole match on the short board.

Usage: scripts/screenshots/online.py [BUILD_DIR]

The pictures are written only when the whole run went through; everything it started is stopped
and its temporary folder removed, also when it fails or is interrupted.
"""

import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SHOTS = os.path.join(ROOT, "docs", "screenshots")
SIZE = "540x960"

# The board's geometry, in world units: the baselines and the rows of the slider handles.
BASELINE = 1.741
HANDLE = 3.17


class Failure(Exception):
    pass


class Device:
    """One game on a pipe: JSON lines in, JSON lines out, standard error in a file."""

    def __init__(self, name, argv, work):
        self.name = name
        self.stderr_path = os.path.join(work, name + "-stderr.txt")
        self.log = []  # every log line taken so far
        self.read = 0  # the log lines already looked at
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        with open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=err,
                                         env=env, cwd=work)
        self.buffer = b""

    def send(self, *commands):
        data = "".join(json.dumps(c) + "\n" for c in commands).encode()
        try:
            self.proc.stdin.write(data)
            self.proc.stdin.flush()
        except BrokenPipeError:
            raise Failure(f"{self.name} has stopped taking commands")

    def line(self, seconds):
        end = time.monotonic() + seconds
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0:
                raise Failure(f"{self.name} did not answer within {seconds:.0f} s")
            ready, _, _ = select.select([self.proc.stdout], [], [], left)
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 65536)
                if not chunk:
                    raise Failure(f"{self.name} has ended")
                self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(raw)

    def dump(self, *items):
        self.send({"dump": list(items)})
        answer = self.line(20)
        if "log" in answer:
            self.log.extend(answer["log"])
        return answer

    def until(self, items, seconds):
        self.send({"until": items, "seconds": seconds})
        answer = self.line(seconds + 20)
        if not answer.get("until"):
            raise Failure(f"{self.name} never reached {json.dumps(items)}: {json.dumps(answer)}")
        return answer

    def next_logged(self, text):
        """Whether a log line not looked at yet holds `text`; marks it and those before it read."""
        for i in range(self.read, len(self.log)):
            if text in self.log[i]:
                self.read = i + 1
                return True
        return False

    def tail(self, lines=25):
        try:
            with open(self.stderr_path, errors="replace") as f:
                return "".join(f.readlines()[-lines:])
        except OSError:
            return ""

    def stop(self):
        # The game ends when its script input ends; whatever does not is ended.
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.terminate()
            try:
                self.proc.wait(2)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Session:
    def __init__(self, bin_dir):
        self.bin = bin_dir
        self.work = tempfile.mkdtemp(prefix="kelvara-online-shots-")
        self.rooms = None
        self.rooms_err = os.path.join(self.work, "rooms-stderr.txt")
        self.devices = []
        self.port = 0
        self.made = []  # pictures taken, in the temporary folder

    # ---- the room service and the devices ----

    def start_rooms(self):
        config = os.path.join(self.work, "rooms.json")
        with open(config, "w") as f:
            json.dump({"listen": "127.0.0.1", "logLevel": "info"}, f)
        with open(self.rooms_err, "wb") as err:
            # Port 0: the service takes a free one and names it on standard error.
            self.rooms = subprocess.Popen([os.path.join(self.bin, "kelvara-rooms"), "--config", config, "--port", "0"],
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                          cwd=self.work)
        end = time.monotonic() + 10
        while time.monotonic() < end:
            with open(self.rooms_err, errors="replace") as f:
                m = re.search(r"listening on 127\.0\.0\.1:(\d+)\n", f.read())
            if m:
                self.port = int(m.group(1))
                return
            if self.rooms.poll() is not None:
                break
            time.sleep(0.05)
        raise Failure("kelvara-rooms did not start")

    def add(self, name, seed, scene, profile):
        # The shipped deployment settings with this room service and no web services: a guest's game.
        with open(os.path.join(ROOT, "config", "kelvara.json")) as f:
            config = json.load(f)
        config.update(roomsHost="127.0.0.1", roomsPort=self.port, backendEndpoint="", socialEndpoint="")
        config_path = os.path.join(self.work, name + "-config.json")
        with open(config_path, "w") as f:
            json.dump(config, f, indent=2)
        argv = [os.path.join(self.bin, "kelvara"), "--headless", "--script", "-", "--size", SIZE, "--seed", str(seed),
                "--prefs", os.path.join(self.work, name + "-prefs.db"), "--config", config_path]
        if scene:
            argv += ["--scene", scene]
        d = Device(name, argv, self.work)
        self.devices.append(d)
        d.send({"prefs": profile}, {"realtime": True})
        return d

    def close(self):
        for d in self.devices:
            d.stop()
        if self.rooms and self.rooms.poll() is None:
            self.rooms.terminate()
            try:
                self.rooms.wait(5)
            except subprocess.TimeoutExpired:
                self.rooms.kill()
                self.rooms.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def tails(self):
        out = []
        try:
            with open(self.rooms_err, errors="replace") as f:
                out.append("--- kelvara-rooms:\n" + "".join(f.readlines()[-15:]))
        except OSError:
            pass
        for d in self.devices:
            out.append(f"--- {d.name}, last lines of stderr:\n" + d.tail())
            out.append(f"--- {d.name}, last lines of its log:\n" + "\n".join(d.log[-15:]))
        return "\n".join(out)

    # ---- pictures ----

    def shot(self, d, name):
        path = os.path.join(self.work, name)
        d.send({"screenshot": path})
        d.dump("scene")  # the picture is written once this answers
        if not os.path.exists(path):
            raise Failure(f"{d.name} wrote no {name}")
        self.made.append(name)

    def keep(self):
        os.makedirs(SHOTS, exist_ok=True)
        for name in self.made:
            shutil.move(os.path.join(self.work, name), os.path.join(SHOTS, name))
            print("online: docs/screenshots/" + name)


# ---- the match ----

def run_both(a, b, seconds, a_first=(), b_first=()):
    """Both devices run `seconds` of real time, after their own commands; their logs are taken.

    A headless device runs frames only while it has a command, so the one that only watches gets the
    same stretch of time as the one that plays."""
    a.send(*a_first, {"seconds": seconds})
    b.send(*b_first, {"seconds": seconds})
    a.dump("log")
    b.dump("log")


def await_turn(master, joiner, who, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        run_both(master, joiner, 0.25)
        for d in (master, joiner):
            if d.next_logged("CarromGameManager: this player's turn"):
                if d is not who:
                    raise Failure(f"{d.name}'s turn began, {who.name}'s was expected")
                return
    raise Failure(f"{who.name}'s turn never began")


def slide(x, y):
    """Pointer commands that take the slider's handle from the centre to `x` on the baseline row `y`."""
    return [{"pointer": "down", "world": [0, y]}, {"frames": 2},
            {"pointer": "move", "world": [x / 2, y]}, {"frames": 2},
            {"pointer": "move", "world": [x, y]}, {"frames": 2},
            {"pointer": "up", "world": [x, y]}, {"frames": 2}]


def pull(at, to):
    """Press on the striker at `at` and pull it back to `to` in two moves, holding on."""
    mid = [(at[0] + to[0]) / 2, (at[1] + to[1]) / 2]
    return [{"pointer": "down", "world": list(at)}, {"frames": 2},
            {"pointer": "move", "world": mid}, {"frames": 2},
            {"pointer": "move", "world": list(to)}, {"frames": 3}]


def shoot(master, joiner, shooter, x, to, judged_by=20):
    """The shooter slides to `x`, pulls back to `to` and lets go; both run until the shot is judged."""
    watcher = joiner if shooter is master else master
    bottom = shooter is master
    y = -BASELINE if bottom else BASELINE
    commands = slide(x, -HANDLE if bottom else HANDLE) + pull((x, y), to) + [{"pointer": "up", "world": list(to)}]
    run_both(master, joiner, 0.5, *((commands, ()) if bottom else ((), commands)))
    end = time.monotonic() + judged_by
    while time.monotonic() < end:
        if any("board hash judged" in l for l in shooter.log[shooter.read:]) and \
                any("board hash watched" in l for l in watcher.log[watcher.read:]):
            shooter.next_logged("board hash judged")
            watcher.next_logged("board hash watched")
            return
        run_both(master, joiner, 0.25)
    raise Failure(f"{shooter.name}'s shot was never judged on both devices")


def scores(d):
    j = d.dump("text:leftScoreView", "text:rightScoreView")
    return j["text:leftScoreView"], j["text:rightScoreView"]


def expect_scores(master, joiner, mine, theirs, after):
    # Each device shows its own player's score on the left; the judge's announcements reach the
    # watcher a moment after the shooter has shown them.
    want = ((mine, theirs), (theirs, mine))
    for _ in range(12):
        got = (scores(master), scores(joiner))
        if got == want:
            return
        run_both(master, joiner, 0.25)
    raise Failure(f"after {after} the scores read {got}, not master {mine}:{theirs}")


def play(s):
    # A device searching, alone in its room.
    searcher = s.add("searcher", 5, "CarromOnline", {"name": "Meera", "show_help": 0})
    searcher.until({"text:MatchmakingManager.searchingText": "Searching...", "active:playerSearchingAnim": True}, 15)
    searcher.send({"seconds": 1.3})
    s.shot(searcher, "online-searching.png")
    searcher.stop()
    s.devices.remove(searcher)

    # A private room made from the menu: the code the creator hands his friend.
    creator = s.add("creator", 31, None, {"name": "Meera", "show_help": 0})
    creator.send({"load": "menu"}, {"frames": 5},
                 {"tap": "OnPlayWithFriendsClicked"}, {"tap": "OnCreateRoomClicked"})
    creator.until({"active:shareRoomIdPanel": True, "text:matchcode": "*"}, 15)
    creator.send({"seconds": 1.3})
    s.shot(creator, "online-private-code.png")
    creator.stop()
    s.devices.remove(creator)

    # A random match on the short board. The master makes the room and waits in it; the draw of his
    # seed lets him move first, so he is White at the bottom.
    master = s.add("master", 1, "CarromOnlineQuick", {"name": "Meera"})
    master.until({"text:MatchmakingManager.searchingText": "*"}, 15)
    master.send({"seconds": 0.5})
    joiner = s.add("joiner", 2, "CarromOnlineQuick", {"name": "Kabir"})
    for d in (master, joiner):
        d.send({"until": {"text:playerPuckMessage": "*"}, "seconds": 20})
    for d in (master, joiner):
        if not d.line(40).get("until"):
            raise Failure(f"{d.name}: the match never began")

    # 1. The master aims at the queen and holds the pull: the joiner's board shows the same path.
    await_turn(master, joiner, master)
    run_both(master, joiner, 1.6)
    aim = (1.0, -BASELINE)
    to = (0.8401, -2.2147)
    run_both(master, joiner, 0.8, slide(aim[0], -HANDLE) + pull(aim, to))
    s.shot(master, "online-aim-shooter.png")
    s.shot(joiner, "online-aim-watcher.png")
    run_both(master, joiner, 0.5, [{"pointer": "up", "world": list(to)}])
    end = time.monotonic() + 20
    while not (master.next_logged("board hash judged") and joiner.next_logged("board hash watched")):
        if time.monotonic() > end:
            raise Failure("the queen shot was never judged on both devices")
        run_both(master, joiner, 0.25)
    expect_scores(master, joiner, "0", "0", "the queen")

    # 2. He keeps the turn (his striker glides back, with no new turn message) and covers her with a white.
    run_both(master, joiner, 2.0)
    shoot(master, joiner, master, -1.0, (-0.8401, -2.2147))
    expect_scores(master, joiner, "1", "0", "the cover")

    # 3. The striker straight into the bottom-right pocket: a foul, his white comes back.
    run_both(master, joiner, 2.0)
    shoot(master, joiner, master, 1.51, (1.0276, -1.3842))
    expect_scores(master, joiner, "0", "0", "the foul")

    # The turn has passed: both boards at the same moment, the joiner's turned round so that his
    # striker, gliding in now, lies at the bottom of his screen.
    await_turn(master, joiner, joiner)
    run_both(master, joiner, 1.6)
    s.shot(master, "online-master-board.png")
    s.shot(joiner, "online-joiner-board.png")

    # 4. and 5. The joiner pockets both blacks from the top and wins.
    shoot(master, joiner, joiner, -1.0, (-0.8401, 2.2147))
    expect_scores(master, joiner, "0", "1", "the first black")
    run_both(master, joiner, 2.0)
    shoot(master, joiner, joiner, 1.0, (0.8401, 2.2147))

    # The curtain closes over both boards.
    for d in (master, joiner):
        d.send({"until": {"active:gameOverPanel": True, "active:home": True}, "seconds": 20})
    for d in (master, joiner):
        if not d.line(40).get("until"):
            raise Failure(f"{d.name} never showed the game-over screen")
    run_both(master, joiner, 3)
    for d, outcome in ((master, "game over, lost"), (joiner, "game over, won")):
        if not d.next_logged(outcome):
            raise Failure(f"{d.name} did not log \"{outcome}\"")
    s.shot(master, "online-gameover-master.png")
    s.shot(joiner, "online-gameover-joiner.png")


def run_script(label, play):
    """Runs `play(session)` against a fresh room service; the pictures are kept only when it went
    through, and everything it started is stopped. The exit status."""
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release"))
    # An interrupt or a hang-up ends the run through the clean-up below.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda *_: sys.exit(130))
    s = Session(bin_dir)
    try:
        s.start_rooms()
        play(s)
        s.keep()
    except Failure as e:
        print(f"{label}: {e}\n{s.tails()}", file=sys.stderr)
        return 1
    finally:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(run_script("online", play))
