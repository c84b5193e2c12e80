#!/usr/bin/env python3
"""What saving a new entry costs the disk in the real program: Penwick runs under strace on a
pseudo-terminal of 80 x 50 in a folder holding the diary "work.cat" (password "pw"); the diary is
opened, one new entry is typed and saved, and the program ends. Counted from the trace, on files
only (the terminal left out): the flushes (fsync, fdatasync, sync_file_range) and the bytes the
write calls put into files, those into the diary apart. Opening and ending write no file, so
every count is the save's. Beside it, the floor: dd appending one record of 2,650 bytes to a copy
of the diary with one fdatasync, traced the same way.

Usage: saving.py PENWICK DIR
Prints the rows of bench/run_all.sh ("ROW ...").
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import keytime  # noqa: E402

TRACED = "trace=write,writev,pwrite64,pwritev,pwritev2,fsync,fdatasync,sync_file_range,syncfs,sync"
FLUSHES = {"fsync", "fdatasync", "sync_file_range", "syncfs", "sync"}
CALL = re.compile(r"^(?:\d+\s+)?(\w+)\((\d+)<([^>]*)>.*\)\s+=\s+(-?\d+)")


def counts(log):
    """(flushes, bytes into files, bytes into work.cat) of a trace made with -y."""
    flushes = written = diary = 0
    with open(log, errors="replace") as trace:
        for line in trace:
            m = CALL.match(line)
            if not m:
                continue
            call, path, result = m.group(1), m.group(3), int(m.group(4))
            if path.startswith(("/dev/", "pipe:", "socket:", "anon_inode:")):
                continue
            if call in FLUSHES:
                flushes += 1
            elif result > 0:
                written += result
                if path.endswith("/work.cat"):
                    diary += result
    return flushes, written, diary


def strace(log):
    return ["/usr/bin/strace", "-f", "-qq", "-y", "-o", log, "-e", TRACED]


def save_entry(penwick, directory, log):
    term = keytime.Terminal(penwick, directory, strace(log) + [penwick])
    term.wait_for(b"SELECT")
    term.quiet()
    for keys in (keytime.DOWN, keytime.ENTER, b"pw", keytime.ENTER,
                 b"F", keytime.ENTER, b"C", keytime.ENTER, keytime.ENTER,  # File, Entry; today's date
                 b"A day out", keytime.ENTER, b"We walked to the lake and back.", keytime.ESCAPE,
                 b"F", keytime.ENTER, b"S", keytime.ENTER,  # File, Save
                 b"F", keytime.ENTER, b"E"):  # File, Exit
        term.step(keys)
    term.send(keytime.ENTER)
    # The credits, then the end: read until the terminal closes.
    while True:
        try:
            if not os.read(term.fd, 65536):
                break
        except OSError:
            break
    _, status = os.waitpid(term.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("saving.py: the program did not end well")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    penwick, directory = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    diary = os.path.join(directory, "work.cat")
    before = os.path.getsize(diary)
    with tempfile.TemporaryDirectory(prefix="penwick-saving-") as work:
        log = os.path.join(work, "trace")
        save_entry(penwick, directory, log)
        if os.path.getsize(diary) != before + 2650:
            sys.exit("saving.py: the entry was not saved")
        flushes, written, into = counts(log)
        # The floor: one record appended to a copy, one fdatasync.
        copy = os.path.join(work, "work.cat")
        record = os.path.join(work, "record")
        with open(diary, "rb") as f, open(copy, "wb") as c, open(record, "wb") as r:
            data = f.read()
            c.write(data[:before])
            r.write(data[before:])
        subprocess.run(strace(log + ".dd") + ["dd", "if=" + record, "of=" + copy, "bs=2650", "count=1",
                                              "oflag=append", "conv=notrunc,fdatasync", "status=none"],
                       check=True)
        dd_flushes, dd_written, _ = counts(log + ".dd")
    print("ROW Saving a new entry: flushes of files|%d|-|dd append + fdatasync %d|-|%.2f|1 fdatasync|%s"
          % (flushes, dd_flushes, flushes / dd_flushes, "yes" if flushes <= 1 else "NO"))
    print("ROW Saving a new entry: bytes written to files (into the diary: %d)|%d|-|dd append %d|-|%.2f|"
          "2650 into the diary, nothing else flushed|%s"
          % (into, written, dd_written, written / dd_written, "yes" if into == 2650 and flushes <= 1 else "NO"))


if __name__ == "__main__":
    main()
