#!/usr/bin/env python3
"""End-to-end cases of the desktop program on a private X server.

Each case starts its own Xvfb (on a free display number), openbox, usually
the xcompmgr compositor, a click-recorder window and the program with its
user folders in a temporary directory; it drives the desktop with xdotool
and checks root-window screenshots taken with xwd.

    e2e.py --program PATH --recorder PATH --case NAME
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SCREEN_W, SCREEN_H = 1280, 800
RED = (0xFF, 0x41, 0x55)
TOOLBAR_FACE = (23, 28, 37)
# The click recorder sits below the path that is drawn on.
RECORDER = (700, 450, 400, 250)
PATH = [(300, 300), (360, 320), (420, 340), (480, 360), (540, 380)]


class Failure(Exception):
    pass


# ---- the X session ----

class Desktop:
    def __init__(self, work, compositor):
        self.work = work
        self.procs = []
        self.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER"):
            self.env.pop(name, None)
        self.env.update({
            "XDG_DATA_HOME": os.path.join(work, "data"),
            "XDG_CONFIG_HOME": os.path.join(work, "config"),
            "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
            "XDG_CACHE_HOME": os.path.join(work, "cache"),
            "HOME": work,
        })
        for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME"):
            os.makedirs(self.env[key], mode=0o700, exist_ok=True)
        self.display = self._start_xvfb()
        self.env["DISPLAY"] = self.display
        self.spawn(["openbox", "--sm-disable"], "openbox")
        wait_for(lambda: self.has_window_manager(), 10, "openbox did not start")
        if compositor:
            proc = self.spawn(["xcompmgr"], "xcompmgr")
            # xcompmgr exits at once when it cannot take the screen; alive a
            # moment later means it composites.
            time.sleep(0.5)
            if proc.poll() is not None:
                raise Failure("xcompmgr did not start")

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        # -wr: a white root window, so that a black overlay cannot pass for
        # the desktop.
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
             "-nolisten", "tcp", "-wr", "+extension", "Composite"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.work, "xvfb.log"), "w"))
        os.close(write_end)
        self.procs.append(("Xvfb", proc))
        number = b""
        deadline = time.time() + 15
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise Failure("Xvfb did not report a display number")
        return ":" + number.decode().strip()

    def spawn(self, argv, name, extra_env=None):
        env = dict(self.env)
        env.update(extra_env or {})
        log = open(os.path.join(self.work, name + ".log"), "w")
        proc = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT)
        self.procs.append((name, proc))
        return proc

    def run(self, argv, timeout=20):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)

    def has_window_manager(self):
        out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).stdout
        return "window id" in out

    def xdotool(self, *args):
        result = self.run(["xdotool", *[str(a) for a in args]])
        if result.returncode != 0:
            raise Failure(f"xdotool {' '.join(map(str, args))}: {result.stderr.strip()}")
        return result.stdout

    def find_windows(self, name):
        result = self.run(["xdotool", "search", "--onlyvisible", "--name", name])
        return result.stdout.split()

    def screenshot(self, label):
        path = os.path.join(self.work, label + ".xwd")
        with open(path, "wb") as out:
            subprocess.run(["xwd", "-root", "-silent", "-display", self.display], stdout=out, check=True,
                           timeout=20)
        image = read_xwd(path)
        image.save_png(os.path.join(self.work, label + ".png"))
        return image

    def close(self):
        for name, proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


def wait_for(condition, seconds, message):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.1)
    raise Failure(message)


# ---- screenshots ----

class Image:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        return self.rows[y][x]

    def save_png(self, path):
        raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in self.rows)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 1)))
            out.write(chunk(b"IEND", b""))


def read_xwd(path):
    data = open(path, "rb").read()
    fields = struct.unpack(">25I", data[:100])
    header_size, _, _, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise Failure(f"screenshot with {bits_per_pixel} bits per pixel")
    step = bits_per_pixel // 8
    offset = header_size + ncolors * 12
    fmt = "<" if byte_order == 0 else ">"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    rs, gs, bs = shift(red_mask), shift(green_mask), shift(blue_mask)
    rows = []
    for y in range(height):
        start = offset + y * bytes_per_line
        line = data[start:start + width * step]
        order = "little" if fmt == "<" else "big"
        words = [int.from_bytes(line[i:i + step], order) for i in range(0, width * step, step)]
        rows.append([((w & red_mask) >> rs, (w & green_mask) >> gs, (w & blue_mask) >> bs) for w in words])
    return Image(width, height, rows)


def close_to(a, b, tolerance=40):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def red_near(image, x, y, radius=6):
    return sum(1 for yy in range(y - radius, y + radius + 1) for xx in range(x - radius, x + radius + 1)
               if close_to(image.pixel(xx, yy), RED))


def path_samples():
    samples = []
    for (x0, y0), (x1, y1) in zip(PATH, PATH[1:]):
        for i in range(4):
            samples.append((x0 + (x1 - x0) * i // 4, y0 + (y1 - y0) * i // 4))
    return samples


# ---- the program ----

class Program:
    def __init__(self, desktop, program, recorder):
        self.desktop = desktop
        self.program = program
        self.clicks = os.path.join(desktop.work, "clicks.txt")
        open(self.clicks, "w").close()
        desktop.spawn([recorder, self.clicks, *map(str, RECORDER)], "recorder")
        wait_for(lambda: desktop.find_windows("^click recorder$"), 15, "the click recorder did not appear")
        self.proc = desktop.spawn([program], "program")
        wait_for(lambda: desktop.find_windows("disegni sullo schermo"), 20, "the overlay did not appear")
        wait_for(self.toolbar_shown, 10, "the toolbar did not appear")

    def toolbar_point(self):
        # Bar background below the logo and left of the buttons.
        x = SCREEN_W // 2 - 370
        return x + 20, 50 + 70

    def toolbar_shown(self):
        image = self.desktop.screenshot("toolbar")
        return image.pixel(*self.toolbar_point()) == TOOLBAR_FACE

    def key(self, keys):
        self.desktop.xdotool("key", "--clearmodifiers", keys)
        time.sleep(0.4)

    def drag(self, points):
        d = self.desktop
        d.xdotool("mousemove", *points[0])
        time.sleep(0.2)
        d.xdotool("mousedown", 1)
        for x0y0, x1y1 in zip(points, points[1:]):
            for i in range(1, 6):
                x = x0y0[0] + (x1y1[0] - x0y0[0]) * i // 5
                y = x0y0[1] + (x1y1[1] - x0y0[1]) * i // 5
                d.xdotool("mousemove", x, y)
                time.sleep(0.02)
        d.xdotool("mouseup", 1)
        time.sleep(0.5)

    def clicks_recorded(self):
        return open(self.clicks).read().split("\n")[:-1]


def expect_ink(image, present=True):
    samples = path_samples()
    hits = [p for p in samples if red_near(image, *p) >= 4]
    if present and len(hits) < len(samples) * 0.8:
        raise Failure(f"red ink found at {len(hits)} of {len(samples)} points along the path")
    if not present and hits:
        raise Failure(f"red ink still at {hits[:5]}")


def expect_no_black(image):
    # Points away from the ink, the toolbar and the recorder: the desktop.
    for x, y in [(50, 700), (1200, 100), (100, 400), (640, 250), (1240, 760)]:
        if image.pixel(x, y) == (0, 0, 0):
            raise Failure(f"black screen at {x},{y}")


# ---- cases ----

def case_draw(p):
    p.key("ctrl+alt+1")
    p.drag(PATH)
    image = p.desktop.screenshot("drawn")
    expect_ink(image)
    expect_no_black(image)


def case_mouse_click_through(p):
    p.key("ctrl+alt+1")
    p.drag(PATH)
    p.key("Escape")
    x, y = RECORDER[0] + 50, RECORDER[1] + 50
    p.desktop.xdotool("mousemove", x, y, "click", 1)
    wait_for(lambda: p.clicks_recorded(), 5, "the click did not reach the window below the overlay")
    if p.clicks_recorded() != [f"press {x} {y}"]:
        raise Failure(f"recorded {p.clicks_recorded()}")
    expect_ink(p.desktop.screenshot("after-click"))


def case_undo(p):
    p.key("ctrl+alt+1")
    p.drag(PATH)
    expect_ink(p.desktop.screenshot("drawn"))
    p.key("ctrl+alt+z")
    expect_ink(p.desktop.screenshot("undone"), present=False)


def case_toolbar_toggle(p):
    p.key("ctrl+alt+1")
    p.drag(PATH)
    p.key("Escape")
    p.key("ctrl+alt+g")
    wait_for(lambda: not p.toolbar_shown(), 5, "Ctrl+Alt+G did not hide the toolbar")
    expect_ink(p.desktop.screenshot("hidden"))
    p.key("ctrl+alt+g")
    wait_for(p.toolbar_shown, 5, "Ctrl+Alt+G did not show the toolbar again")
    expect_ink(p.desktop.screenshot("shown"))


def case_quit_saves_position(p):
    x, y = p.toolbar_point()
    start = (x - 20, y - 70)
    p.drag([(x, y), (x + 45, y + 50), (x + 90, y + 100)])
    result = p.desktop.run([p.program, "--quit"])
    if result.returncode != 0:
        raise Failure(f"--quit ended with {result.returncode}: {result.stderr}")
    try:
        p.proc.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("the running copy did not end after --quit")
    path = os.path.join(p.desktop.env["XDG_DATA_HOME"], "ScriboltaBeta", "settings.json")
    settings = json.load(open(path))
    if (settings.get("X"), settings.get("Y"), settings.get("Positioned")) != (start[0] + 90, start[1] + 100, True):
        raise Failure(f"settings.json holds {settings}, expected the toolbar at {start[0] + 90},{start[1] + 100}")


def case_draw_without_compositor(p):
    case_draw(p)
    p.key("Escape")
    image = p.desktop.screenshot("mouse-mode")
    expect_ink(image)
    expect_no_black(image)


CASES = {
    "draw": (case_draw, True),
    "mouse_click_through": (case_mouse_click_through, True),
    "undo": (case_undo, True),
    "toolbar_toggle": (case_toolbar_toggle, True),
    "quit_saves_position": (case_quit_saves_position, True),
    "draw_without_compositor": (case_draw_without_compositor, False),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--keep", action="store_true", help="keep the screenshots and logs")
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xcompmgr", "xdotool", "xwd", "xprop"):
        if not shutil.which(tool):
            print(f"missing tool: {tool} (scripts/setup.sh installs it)")
            return 1
    work = tempfile.mkdtemp(prefix="scribolta-e2e-")
    run, compositor = CASES[args.case]
    desktop = None
    ok = False
    try:
        desktop = Desktop(work, compositor)
        run(Program(desktop, os.path.abspath(args.program), os.path.abspath(args.recorder)))
        ok = True
        print(f"e2e {args.case}: passed")
    except Failure as failure:
        print(f"e2e {args.case}: FAILED: {failure}")
        for name in ("program", "recorder", "openbox", "xcompmgr", "xvfb"):
            log = os.path.join(work, name + ".log")
            if os.path.exists(log):
                text = open(log).read().strip()
                if text:
                    print(f"--- {name}.log\n{text[-2000:]}")
    finally:
        if desktop:
            desktop.close()
        if ok and not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"screenshots and logs in {work}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
