#!/usr/bin/env python3
"""Key to screen in the real program: Penwick runs on a pseudo-terminal of 80 x 50 in the diary's
directory; the diary "work.cat" (password "pw") is opened, and one operation is done RUNS
times in the same run. Each time is from writing the operation's last key to the terminal until
the screen that answers it has arrived, known by a text of that screen. An operation that ends
on the menu bar as it was (delete, print) is done when the program answers a key again: Right
is typed every 2 ms from then on (the bar throws away keys typed ahead), and the time ends when
the bar's highlight has moved.

Usage: keytime.py PENWICK DIR OPERATION RUNS
  OPERATION: list, more (the second page of the list), search-none, search-hit (TEXT in
  PENWICK_SEARCH), search-half (a word in every second entry), search-all (the empty text), delete (the newest entry), print (the whole
  diary; PENWICK_PRINTER must be set), calendar (F2 on the bar to the month's line of entries)
Prints: "ms MEDIAN rss KIB" (the program's peak resident memory, VmHWM, in KiB).

Usage: keytime.py --reference RUNS COMMAND [ARG...]
  times COMMAND as a whole process, RUNS times after one run not counted; prints "MEDIAN_MS
  KIB", KIB its peak resident memory in one more run under GNU time (a forked Python's memory
  would count as the child's). A path in KEYTIME_REMOVE is removed before each run, outside the
  time.

"""
import os
import pty
import select
import statistics
import struct
import sys
import termios
import fcntl
import time

ENTER, ESCAPE, DOWN, RIGHT, LEFT, F2 = b"\r", b"\x1b", b"\x1b[B", b"\x1b[C", b"\x1b[D", b"\x1bOQ"


class Terminal:
    def __init__(self, penwick, directory, argv=None):
        """argv, when given, is run instead (the program under a tracer, say)."""
        env = {k: v for k, v in os.environ.items() if k != "LC_ALL"}
        env.update(LANG="C.UTF-8", TERM="xterm-256color", PENWICK_COLOURS="terminal")
        argv = argv or [penwick]
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 80, 0, 0))
            os.chdir(directory)
            os.execve(argv[0], argv, env)
        self.seen = b""

    def read_for(self, seconds):
        """Reads what arrives within seconds; returns the arrival time of the last chunk or None."""
        last = None
        end = time.perf_counter() + seconds
        while True:
            left = end - time.perf_counter()
            if left <= 0:
                return last
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                return last
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                sys.exit("keytime.py: the program ended")
            last = time.perf_counter()
            self.seen += chunk

    def quiet(self, seconds=0.2, limit=600):
        """Reads until nothing has come for seconds; returns when the last byte came."""
        last = None
        end = time.perf_counter() + limit
        while time.perf_counter() < end:
            got = self.read_for(seconds)
            if got is None:
                return last
            last = got
        sys.exit("keytime.py: the screen never went quiet")

    def wait_for(self, text, limit=600):
        """Reads until text has arrived since the last send; returns when it did."""
        end = time.perf_counter() + limit
        while text not in self.seen:
            if time.perf_counter() > end:
                sys.exit("keytime.py: the screen never showed %r" % text)
            ready, _, _ = select.select([self.fd], [], [], 1)
            if ready:
                self.seen += os.read(self.fd, 65536)
        return time.perf_counter()

    def send(self, keys):
        self.seen = b""
        start = time.perf_counter()
        os.write(self.fd, keys)
        return start

    def answered(self, text, every=0.002, limit=600):
        """Types Right every few milliseconds until text arrives; returns when it did."""
        os.set_blocking(self.fd, False)
        end = time.perf_counter() + limit
        while text not in self.seen:
            if time.perf_counter() > end:
                sys.exit("keytime.py: the program never answered")
            try:
                os.write(self.fd, RIGHT)
            except BlockingIOError:
                pass  # the terminal's input is full while the program is busy
            ready, _, _ = select.select([self.fd], [], [], every)
            if ready:
                try:
                    self.seen += os.read(self.fd, 65536)
                except BlockingIOError:
                    pass
        done = time.perf_counter()
        os.set_blocking(self.fd, True)
        return done

    def step(self, keys):
        self.send(keys)
        self.quiet()

    def peak_kib(self):
        with open("/proc/%d/status" % self.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0


def run_once(command, cwd=None):
    """Runs command to its end; returns the seconds it took."""
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        if cwd:
            os.chdir(cwd)
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        os.execvp(command[0], command)
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    return elapsed, os.waitstatus_to_exitcode(status)


def peak_kib(command, cwd=None):
    out = os.path.join("/tmp", "keytime-rss-%d" % os.getpid())
    run_once(["/usr/bin/time", "-f", "%M", "-o", out] + command, cwd)
    with open(out) as f:
        kib = int(f.read().split()[-1])
    os.remove(out)
    return kib


def reference(runs, command):
    remove = os.environ.get("KEYTIME_REMOVE")
    times = []

    def fresh():
        if remove and os.path.exists(remove):
            os.remove(remove)
            os.sync()

    for i in range(runs + 1):
        fresh()
        elapsed, code = run_once(command)
        if code not in (0, 1):  # grep -c answers 1 for no match
            sys.exit("keytime.py: %s failed" % command[0])
        if i > 0:
            times.append(elapsed)
    fresh()
    kib = peak_kib(command)
    fresh()
    print("%.1f %d" % (1000 * statistics.median(times), kib))


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "--reference":
        return reference(int(sys.argv[2]), sys.argv[3:])
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    penwick, directory, operation, runs = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    term = Terminal(penwick, directory)
    term.wait_for(b"SELECT")
    term.quiet()
    term.step(DOWN)
    term.step(ENTER)
    term.step(b"pw")
    term.step(ENTER)
    times = []
    for _ in range(runs):
        if operation in ("list", "more"):
            term.step(b"F")
            term.step(ENTER)
            term.step(b"O")  # a hotkey moves the highlight; Enter chooses
            start = term.send(ENTER)
            done = term.wait_for(b"MORE")
            if operation == "more":
                term.quiet()
                term.step(b"Q")
                start = term.send(ENTER)
                done = term.wait_for(b"Select")
            times.append(done - start)
            term.quiet()
            term.step(ESCAPE)
        elif operation.startswith("search"):
            term.step(b"E")
            term.step(ENTER)
            term.step(b"S")
            term.step(ENTER)
            term.wait_for(b"search for")
            what = {"search-none": b"haystack", "search-all": b"", "search-half": b"halfway"}.get(
                operation, os.environ.get("PENWICK_SEARCH", "needle").encode())
            term.step(what)
            start = term.send(ENTER)
            done = term.wait_for(b"No matches" if operation == "search-none" else b"Select")
            times.append(done - start)
            term.read_for(1.2)  # the notice stays a second
            term.quiet()
            if operation != "search-none":
                term.step(ESCAPE)
        elif operation == "delete":
            term.step(b"E")
            term.step(ENTER)
            term.step(b"D")
            term.step(ENTER)
            start = term.send(ENTER)  # the top line: the newest entry
            times.append(term.answered(b"ext") - start)  # Edit to Text
            term.quiet()
            term.step(LEFT)
        elif operation == "print":
            term.step(b"P")
            term.step(ENTER)
            term.step(b"D")
            start = term.send(ENTER)
            times.append(term.answered(b"lank") - start)  # Print to Blank
            term.quiet()
            term.step(LEFT)
        elif operation == "calendar":
            # Every date read and counted: the line below the grid comes last.
            start = term.send(F2)
            done = term.wait_for(b"entr")
            times.append(done - start)
            term.quiet()
            term.step(ESCAPE)
        else:
            sys.exit("keytime.py: unknown operation " + operation)
    print("ms %.1f rss %d" % (1000 * statistics.median(times), term.peak_kib()))
    os.kill(term.pid, 15)
    os.waitpid(term.pid, 0)


if __name__ == "__main__":
    main()
