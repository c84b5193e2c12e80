#!/usr/bin/env python3
"""Bytes a program wrote to its terminal, from a pipe-pane recording, with and without the
on-screen clock's own writes. A write of the clock: the way to its place on row 2 (moves, or a
return to a cursor saved there), the colours set for it and the saving of the cursor there,
its digits and letters, the moves back to where the cursor stood, and the colours set again for
the next character (the clock's colours stand in its way). The cursor is followed through the
moves of the whole recording, 80 columns wide.

Usage: termbytes.py FILE KEYS           prints "ALL_PER_KEY LESS_CLOCK_PER_KEY" (bytes per key)
       termbytes.py --kinds FILE [KEYS] prints the bytes by kind (per key when KEYS is given):
                                        clock, moves, sgr, text, scroll, other
"""
import re
import sys

# One token of terminal output: an escape sequence, a control byte, or a run of text.
TOKEN = re.compile(rb"\x1b\[[?]?[0-9;]*[ ]?[@-~]|\x1b[78MH]|\x1b\([0B]|[\x00-\x1f]|[^\x00-\x1f]+")
CLOCK_TEXT = re.compile(rb"[0-9:apm]+")
MOVE = re.compile(rb"\x1b\[[0-9;]*[HABCDGd]|[\b\r\n\t]|\x1bM|\x1b8")
SGR = re.compile(rb"\x1b\[[0-9;]*m")


class Cursor:
    """Where the terminal's cursor goes, from the moves in the bytes (80 columns)."""

    def __init__(self):
        self.row = self.col = 0
        self.top, self.bottom = 0, None
        self.saved = (0, 0, False)
        self.wrap = False
        self.known = False  # where the recording began, the cursor stood where it did
        # The tab stops. Penwick clears them all when it first draws, before a recording begins,
        # so that a tab goes to the last column; stops set or cleared later are followed.
        self.stops = set()

    def take(self, t):
        m = re.fullmatch(rb"\x1b\[([0-9;]*)([HABCDGdr])", t)
        if m:
            n = [int(x) if x else 0 for x in m.group(1).split(b";")] if m.group(1) else []
            arg = lambda k, d: n[k] if k < len(n) and n[k] > 0 else d
            f = m.group(2)
            if f == b"H":
                self.row, self.col = arg(0, 1) - 1, arg(1, 1) - 1
                self.known = True
            elif f == b"A":
                self.row -= arg(0, 1)
            elif f == b"B":
                self.row += arg(0, 1)
            elif f == b"C":
                self.col += arg(0, 1)
            elif f == b"D":
                self.col -= arg(0, 1)
            elif f == b"G":
                self.col = arg(0, 1) - 1
            elif f == b"d":
                self.row = arg(0, 1) - 1
            else:
                self.top, self.bottom = arg(0, 1) - 1, (arg(1, 0) - 1) if len(n) > 1 else None
                self.row = self.col = 0
                self.known = True
            self.wrap = False
        elif t == b"\x1b[3g":
            self.stops = set()
        elif t in (b"\x1b[g", b"\x1b[0g"):
            self.stops.discard(self.col)
        elif t == b"\x1bH":
            self.stops.add(self.col)
        elif t == b"\t":
            self.col = min([c for c in self.stops if c > self.col] + [79])
            self.wrap = False
        elif t == b"\x1b7":
            self.saved = (self.row, self.col, self.known)
        elif t == b"\x1b8":
            self.row, self.col, self.known = self.saved
            self.wrap = False
        elif t == b"\x1bM":
            self.row = self.row if self.row == self.top else self.row - 1
            self.wrap = False
        elif t == b"\n":
            self.row = self.row if self.row == self.bottom else self.row + 1
            self.wrap = False
        elif t == b"\r":
            self.col, self.wrap = 0, False
        elif t == b"\b":
            self.col, self.wrap = max(self.col - 1, 0), False
        elif not t.startswith(b"\x1b") and t[0] >= 0x20:
            for _ in t.decode("utf-8", "replace"):
                if self.wrap:
                    self.row, self.col, self.wrap = self.row + 1, 0, False
                if self.col == 79:
                    self.wrap = True
                else:
                    self.col += 1

    def at(self):
        return (self.row, self.col, self.wrap) if self.known else None


def clock_spans(tokens):
    """The indexes of the tokens that are the clock's writes: on row 2, from column 60 on."""
    # Where the cursor stands before each token.
    cursor = Cursor()
    at = []
    for t in tokens:
        at.append(cursor.at())
        cursor.take(t)
    at.append(cursor.at())
    lead = lambda t: MOVE.fullmatch(t) or SGR.fullmatch(t) or t == b"\x1b7"
    spans = set()
    row_of = lambda k: at[k][0] if at[k] else None
    cup = lambda t: re.fullmatch(rb"\x1b\[[0-9;]*H", t)
    for j, t in enumerate(tokens):
        if not CLOCK_TEXT.fullmatch(t) or j in spans:
            continue
        if not at[j]:
            # A return to a cursor saved before the recording began: the clock's, when its
            # digits are followed by a move back.
            i = j
            while i > 0 and (tokens[i - 1] == b"\b" or re.fullmatch(rb"\x1b\[\d*D", tokens[i - 1])):
                i -= 1
            if not (i > 0 and tokens[i - 1] == b"\x1b8" and j + 1 < len(tokens) and cup(tokens[j + 1])):
                continue
        elif at[j][0] != 1 or at[j][1] < 59:
            continue
        # Back to the move that came to row 2, through the colours, the saving of the cursor
        # and the moves along the row.
        start = j
        while start > 0 and lead(tokens[start - 1]):
            start -= 1
            if row_of(start) != 1:
                break
        if row_of(start) == 1 and start < j and not lead(tokens[start]):
            start += 1
        # A return to the saved cursor just for its colours, a move to the clock after it.
        if start > 0 and tokens[start - 1] == b"\x1b8" and cup(tokens[start]):
            start -= 1
        before = at[start]
        end = j + 1
        # The way back: moves until the cursor stands where it stood (where that is not known,
        # one move that says where it goes), then the colours set again for what follows.
        if before is None or before[0] != 1:
            k = end
            if before is None:
                if k < len(tokens) and re.fullmatch(rb"\x1b\[[0-9;]*H", tokens[k]):
                    k += 1
                back = k > end
            else:
                while k < len(tokens) and MOVE.fullmatch(tokens[k]) and at[k] != before:
                    k += 1
                back = at[k] == before and k > end
            if back:
                end = k
                # The colours set again before the next character, past the moves of keys
                # that write nothing (a typed blank over a blank moves the cursor).
                m = end
                while m < len(tokens) and MOVE.fullmatch(tokens[m]) and tokens[m] != b"\x1b8":
                    m += 1
                if m < len(tokens) and SGR.fullmatch(tokens[m]):
                    spans.add(m)
        spans.update(range(start, end))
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
        elif t in (b"\x1b7", b"\x1b8", b"\x1bM", b"\n", b"\r", b"\b", b"\t"):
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
