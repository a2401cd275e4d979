#!/usr/bin/env python3
"""The online match's chat: docs/screenshots/online-chat-panel.png and online-chat-bubbles.png.

Two `kelvara --headless` devices meet in a private room of a throw-away kelvara-rooms (the creator
makes it from the menu, his friend types its code). The friend, the room's joiner, whose board is
turned round, opens the chat and types a line: the panel with the presets and the typed line. Then
the creator sends a preset and the friend his typed line: both bubbles as the friend sees them.

Usage: scripts/screenshots/online-chat.py [BUILD_DIR]

The pictures are written only when the whole run went through; everything it started is stopped.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from online import Failure, run_both, run_script  # noqa: E402


def both_until(a, b, items, seconds):
    for d in (a, b):
        d.send({"until": items, "seconds": seconds})
    for d in (a, b):
        if not d.line(seconds + 20).get("until"):
            raise Failure(f"{d.name} never reached {items}")


def play(s):
    host = s.add("host", 31, None, {"name": "Meera", "show_help": 0, "coins": 100000})
    friend = s.add("friend", 32, None, {"name": "Kabir", "show_help": 0, "coins": 100000})
    host.send({"load": "menu"}, {"frames": 5}, {"tap": "OnPlayWithFriendsClicked"}, {"tap": "OnCreateRoomClicked"})
    friend.send({"load": "menu"}, {"frames": 5})
    code = host.until({"active:shareRoomIdPanel": True, "text:matchcode": "*"}, 15)["text:matchcode"]
    friend.send({"tap": "OnPlayWithFriendsClicked"}, {"tap": "OnJoinRoomClicked"},
                {"text": "roomNameField", "value": code}, {"tap": "OnJoinUserEnteredRoom"})
    both_until(host, friend, {"active:chatButton": True}, 20)
    run_both(host, friend, 1.5)

    # The friend opens the chat and types; a private match always offers the typed line.
    run_both(host, friend, 0.8, b_first=[{"tap": "OpenChatWindow"},
                                         {"text": "messageBox", "value": "Nice to meet you, good luck!"}])
    if not friend.dump("active:messageBox")["active:messageBox"]:
        raise Failure("the private match's chat has no typed line")
    s.shot(friend, "online-chat-panel.png")

    # The creator sends a preset, the friend his line: each shows beside its sender.
    run_both(host, friend, 0.2, a_first=[{"tap": "OpenChatWindow"}, {"tap": "sendChatMessage:2"}])
    run_both(host, friend, 0.9, b_first=[{"tap": "sendMessageButton"}])
    seen = friend.dump("text:leftChatText", "text:rightChatText")
    if seen["text:leftChatText"] != "Nice to meet you, good luck!" or seen["text:rightChatText"] != "Good shot!":
        raise Failure(f"the bubbles read {seen}")
    s.shot(friend, "online-chat-bubbles.png")


if __name__ == "__main__":
    sys.exit(run_script("online-chat", play))
