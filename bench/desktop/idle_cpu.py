#!/usr/bin/env python3
"""desktop.idle_cpu: the program's CPU time over 10 s with nothing changing,
on a private X server with a compositor. Prints the share of one core in
per cent in place of the ratio.

    idle_cpu.py --program PATH
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import e2e  # noqa: E402


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="scribolta-idle-")
    desktop = None
    try:
        # No screenshots are taken here.
        desktop = e2e.Desktop(work, screenshot_tool=None, compositor=True)
        proc = desktop.spawn([os.path.abspath(args.program)], "program")
        e2e.wait_for(lambda: desktop.find_windows("disegni sullo schermo"), 20, "the overlay did not appear")
        time.sleep(2)  # let start-up settle
        before = cpu_seconds(proc.pid)
        time.sleep(args.seconds)
        used = cpu_seconds(proc.pid) - before
        share = 100 * used / args.seconds
        print(f"figure desktop.idle_cpu ratio {share:.3f} ours {used:.3f}s ref -")
    finally:
        if desktop:
            desktop.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
