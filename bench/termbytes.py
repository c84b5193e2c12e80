#!/usr/bin/env python3
"""Bytes a program wrote to its terminal, from a pipe-pane recording, with and without the
on-screen clock's own writes: a move to row 2, the clock's digits and letters with the SGR
around them, and the moves back to where the cursor was.

Usage: termbytes.py FILE KEYS   prints "ALL_PER_KEY LESS_CLOCK_PER_KEY" (bytes per key)
"""
import re
import sys

CLOCK = re.compile(rb"\x1b\[2;\d+H(?:\x1b\[[0-9;]*m)?[0-9:apm]+(?:\x1b\[[0-9;]*[HABCD])*(?:\x1b\[[0-9;]*m)?")

data = open(sys.argv[1], "rb").read()
keys = int(sys.argv[2])
print("%.2f %.2f" % (len(data) / keys, len(CLOCK.sub(b"", data)) / keys))
