#!/usr/bin/env python3
"""Bytes a program wrote to its terminal, from a pipe-pane recording, with and without the
on-screen clock's own writes: a move to row 2 (or a save of the cursor and then that move),
the clock's digits and letters with the SGR around them, and the moves back to where the
cursor was (or the restore of the saved cursor).

Usage: termbytes.py FILE KEYS           prints "ALL_PER_KEY LESS_CLOCK_PER_KEY" (bytes per key)
       termbytes.py --kinds FILE [KEYS] prints the bytes by kind (per key when KEYS is given):
                                        clock, moves, sgr, text, scroll, other
"""
import re
import sys

CLOCK = re.compile(
    rb"(?:\x1b7)?\x1b\[2;\d+H(?:\x1b\[[0-9;]*m)?[0-9:apm]+(?:\x1b\[[0-9;]*[HABCD])*(?:\x1b\[[0-9;]*m)?(?:\x1b8)?"
)
# One token of terminal output: an escape sequence, a control byte, or a run of text.
TOKEN = re.compile(rb"\x1b\[[?]?[0-9;]*[ ]?[@-~]|\x1b[78M]|\x1b\([0B]|[\x00-\x1f]|[^\x00-\x1f\x1b]+")


def kinds(data):
    """Bytes by kind. A line feed inside a scroll region counts as scrolling."""
    counts = dict(clock=0, moves=0, sgr=0, text=0, scroll=0, other=0)
    rest = CLOCK.sub(b"", data)
    counts["clock"] = len(data) - len(rest)
    region = False
    for m in TOKEN.finditer(rest):
        t = m.group()
        if t.startswith(b"\x1b["):
            final = t[-1:]
            if final == b"m":
                kind = "sgr"
            elif final in b"HABCDGdfEF" and not t.startswith(b"\x1b[?"):
                kind = "moves"
            elif final == b"r":
                kind, region = "scroll", t != b"\x1b[r"
            elif final in b"ST":
                kind = "scroll"
            else:
                kind = "other"
        elif t == b"\x1bM":
            kind = "scroll"
        elif t in (b"\x1b7", b"\x1b8"):
            kind = "moves"
        elif t.startswith(b"\x1b("):
            kind = "other"
        elif t == b"\n":
            kind = "scroll" if region else "moves"
        elif t in (b"\r", b"\b"):
            kind = "moves"
        elif t[0] < 0x20 or t[0] == 0x1b:
            kind = "other"
        else:
            kind = "text"
        counts[kind] += len(t)
    return counts


def main(argv):
    if argv[1:2] == ["--kinds"]:
        data = open(argv[2], "rb").read()
        keys = int(argv[3]) if len(argv) > 3 else 1
        print(" ".join("%s=%.2f" % (k, v / keys) for k, v in kinds(data).items()))
        return
    data = open(argv[1], "rb").read()
    keys = int(argv[2])
    print("%.2f %.2f" % (len(data) / keys, len(CLOCK.sub(b"", data)) / keys))


main(sys.argv)
