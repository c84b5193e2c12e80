#!/usr/bin/env python3
"""Bytes a program wrote to its terminal, from a pipe-pane recording, with and without the
on-screen clock's own writes. A write of the clock: the way to row 2 (a move there, or a
return to a cursor saved on row 2), the colours set for it and the saving of the cursor there,
its digits and letters, the moves back to where the cursor was, and the colours set again for
what follows (the clock's colours stand in the way of the next character).

Usage: termbytes.py FILE KEYS           prints "ALL_PER_KEY LESS_CLOCK_PER_KEY" (bytes per key)
       termbytes.py --kinds FILE [KEYS] prints the bytes by kind (per key when KEYS is given):
                                        clock, moves, sgr, text, scroll, other
"""
import re
import sys

# One token of terminal output: an escape sequence, a control byte, or a run of text.
TOKEN = re.compile(rb"\x1b\[[?]?[0-9;]*[ ]?[@-~]|\x1b[78M]|\x1b\([0B]|[\x00-\x1f]|[^\x00-\x1f]+")
CLOCK_TEXT = re.compile(rb"[0-9:apm]+")
MOVE = re.compile(rb"\x1b\[[0-9;]*[HABCDGd]|[\b\r\n]|\x1bM|\x1b8")
SGR = re.compile(rb"\x1b\[[0-9;]*m")


def clock_spans(tokens):
    """The indexes of the tokens that are the clock's writes."""
    spans = set()
    saved_row = None  # the row of the cursor the terminal saved, where a move just before says
    last_row = None  # the row the last absolute move went to, when it is the token before
    i = 0
    while i < len(tokens):
        t = tokens[i]
        m = re.fullmatch(rb"\x1b\[(\d+)(?:;\d+)?H", t)
        if t == b"\x1b7":
            saved_row = last_row
        to_clock = (m and m.group(1) == b"2") or (t == b"\x1b8" and saved_row == 2)
        last_row = int(m.group(1)) if m else (last_row if SGR.fullmatch(t) else None)
        if not to_clock:
            i += 1
            continue
        j = i + 1
        while j < len(tokens) and (SGR.fullmatch(tokens[j]) or tokens[j] in (b"\x1b7", b"\b")
                                   or re.fullmatch(rb"\x1b\[\d*D", tokens[j])):
            if tokens[j] == b"\x1b7":
                saved_row = 2
            j += 1
        if j >= len(tokens) or not CLOCK_TEXT.fullmatch(tokens[j]):
            i += 1
            continue
        j += 1
        while j < len(tokens) and MOVE.fullmatch(tokens[j]):
            j += 1
        if j < len(tokens) and SGR.fullmatch(tokens[j]):
            j += 1
        spans.update(range(i, j))
        last_row = None
        i = j
    return spans


def split(data):
    tokens = [m.group() for m in TOKEN.finditer(data)]
    return tokens, clock_spans(tokens)


def less_clock(data):
    tokens, clock = split(data)
    return b"".join(t for k, t in enumerate(tokens) if k not in clock)


def kinds(data):
    """Bytes by kind. A line feed or reverse index inside a scroll region counts as moving."""
    counts = dict(clock=0, moves=0, sgr=0, text=0, scroll=0, other=0)
    tokens, clock = split(data)
    for k, t in enumerate(tokens):
        if k in clock:
            kind = "clock"
        elif t.startswith(b"\x1b["):
            final = t[-1:]
            if final == b"m":
                kind = "sgr"
            elif final in b"HABCDGd" and not t.startswith(b"\x1b[?"):
                kind = "moves"
            elif final in b"rST":
                kind = "scroll"
            else:
                kind = "other"
        elif t in (b"\x1b7", b"\x1b8", b"\x1bM", b"\n", b"\r", b"\b"):
            kind = "moves"
        elif t.startswith(b"\x1b(") or t[0] < 0x20:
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
    print("%.2f %.2f" % (len(data) / keys, len(less_clock(data)) / keys))


main(sys.argv)
