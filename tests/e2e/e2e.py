#!/usr/bin/env python3
"""End-to-end cases of the desktop program on a private X server.

Each case starts its own Xvfb (on a free display number), usually openbox
and the xcompmgr compositor, a click-recorder window and the program with
its user folders in a temporary directory; it drives the desktop with
xdotool and checks root-window screenshots (e2e_screenshot; xwd reads
windows of other depths wrongly).

    e2e.py --program PATH --recorder PATH --screenshot PATH --case NAME
"""

import argparse
import json
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SCREEN_W, SCREEN_H = 1280, 800
RED = (0xFF, 0x41, 0x55)
TOOLBAR_FACE = (23, 28, 37)
PRESSED_FACE = (64, 76, 98)
CURRENT_FACE = (235, 241, 251)
RECORDER_FACE = (120, 160, 220)
# The classic bar at scale 1, where a first start places it: the buttons'
# client rectangles (x, y, width, height), open and folded.
TOOLBAR_AT = (SCREEN_W // 2 - 370, 50)
OPEN_SIZE, FOLDED_SIZE = (866, 92), (316, 56)


def _row(ids, xs, y, w, h):
    return {i: (x, y, w, h) for i, x in zip(ids, xs)}


BUTTONS = {
    **_row((100, 101, 102, 103, 118, 119), (162, 198, 234, 270, 306, 342), 10, 33, 36),
    **_row((120, 121, 122, 123), (389, 415, 441, 467), 10, 24, 36),
    **_row((110, 115, 111, 117, 113, 147, 148, 116, 112), (502, 541, 580, 619, 658, 697, 736, 775, 814), 10, 35, 36),
    **_row((140, 141, 142, 143, 144), (162, 198, 234, 270, 306), 51, 33, 31),
    **_row((145, 146, 150, 151, 114, 149), (365, 437, 490, 529, 778, 817), 51, 30, 31),
}
FOLDED_BUTTONS = _row((147, 116, 149, 112), (160, 198, 236, 274), 10, 32, 36)
# The pencil case (the other look), placed by its settings where a key-
# coloured corner of it lies over the click recorder: the buttons' client
# rectangles at scale 1 from the case layout table.
CASE_AT = (100, 445)
CASE_SETTINGS = {"X": CASE_AT[0], "Y": CASE_AT[1], "Positioned": True, "Color": 0, "Private": True,
                 "Theme": "case"}
CASE_BUTTONS = {
    149: (967, 165, 40, 29), 150: (589, 165, 37, 29), 151: (633, 165, 37, 29), 147: (53, 165, 37, 29),
    148: (97, 165, 37, 29), 140: (130, 0, 57, 154), 102: (188, 0, 59, 154), 141: (248, 0, 58, 154),
    101: (307, 0, 58, 154), 142: (366, 0, 58, 154), 143: (425, 0, 61, 154), 144: (487, 43, 83, 111),
    119: (588, 82, 54, 61), 100: (648, 82, 45, 61), 118: (700, 82, 45, 61), 110: (751, 82, 45, 61),
    115: (803, 82, 45, 61), 117: (854, 82, 45, 61), 113: (906, 82, 50, 61), 116: (965, 82, 45, 61),
    120: (151, 164, 37, 30), 121: (200, 164, 37, 30), 122: (248, 164, 37, 30), 123: (295, 164, 37, 30),
    145: (457, 165, 30, 29), 146: (542, 165, 30, 29), 103: (731, 43, 37, 29), 111: (776, 43, 37, 29),
    114: (821, 43, 37, 29), 112: (977, 43, 32, 29),
}
# The tools that stand in the case: no face, a golden outline when chosen.
CASE_STANDING = (101, 102, 140, 141, 142, 143, 144)
CASE_FACE = (8, 31, 55)
CASE_PRIVATE_FACE = (12, 156, 69)
GOLD = (255, 223, 36)
# Mouse and every drawing tool, each chosen with its button.
TOOL_BUTTONS = (100, 101, 102, 103, 118, 140, 141, 142, 143, 144)
# The click recorder sits below the path that is drawn on.
RECORDER = (700, 450, 400, 250)
PATH = [(300, 300), (360, 320), (420, 340), (480, 360), (540, 380)]


class Failure(Exception):
    pass


# ---- the X session ----

class Desktop:
    def __init__(self, work, screenshot_tool, compositor, window_manager=True):
        self.work = work
        self.screenshot_tool = screenshot_tool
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
        # The program's browser: a recorder of the addresses it is asked to open.
        self.browser_log = os.path.join(work, "browser.txt")
        browser = os.path.join(work, "browser.sh")
        with open(browser, "w") as out:
            out.write('#!/bin/sh\nprintf "%s\\n" "$1" >> "$(dirname "$0")/browser.txt"\n')
        os.chmod(browser, 0o700)
        self.env["BROWSER"] = browser
        self.compositor = None
        try:
            self.display = self._start_xvfb()
            self.env["DISPLAY"] = self.display
            if window_manager:
                self._start_window_manager()
            if compositor:
                self.start_compositor()
        except BaseException:
            # A session that could not start leaves no server behind.
            self.close()
            raise

    def _start_window_manager(self):
        # On a loaded machine openbox has been seen to find no display the
        # moment Xvfb reported it; one that gave up is started again.
        for attempt in range(3):
            openbox = self.spawn(["openbox", "--sm-disable"], "openbox")
            deadline = time.time() + 30
            while time.time() < deadline and openbox.poll() is None:
                if self.has_window_manager():
                    return
                time.sleep(0.05)
            if openbox.poll() is None:
                break
            time.sleep(0.5)
        raise Failure("openbox did not start")

    def start_compositor(self):
        self.compositor = self.spawn(["xcompmgr"], "xcompmgr")
        # xcompmgr exits at once when it cannot take the screen; alive a
        # moment later means it composites.
        time.sleep(0.5)
        if self.compositor.poll() is not None:
            raise Failure("xcompmgr did not start")

    def stop_compositor(self):
        self.compositor.terminate()
        self.compositor.wait(5)
        self.compositor = None

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        # -wr: a white root window, so that a black overlay cannot pass for
        # the desktop.
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
             "-nolisten", "tcp", "-noreset", "-wr", "+extension", "Composite"],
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

    def screenshot(self, label=None, window=None):
        """The screen (or one window, by id) now; kept as label.ppm when
        labelled, and turned into PNG files when the case fails or is kept."""
        args = [str(window)] if window else []
        data = subprocess.run([self.screenshot_tool, *args], env=self.env, capture_output=True, check=True,
                              timeout=20).stdout
        if label:
            with open(os.path.join(self.work, label + ".ppm"), "wb") as out:
                out.write(data)
        return parse_ppm(data)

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
    pause = 0.02
    while time.time() < deadline:
        if condition():
            return
        time.sleep(pause)
        pause = min(0.1, pause * 2)
    raise Failure(message() if callable(message) else message)


# ---- screenshots ----

class Image:
    """A screenshot as rows of RGB bytes (a binary PPM's body)."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self._rgb = width, height, rgb

    def pixel(self, x, y):
        start = (y * self.width + x) * 3
        return tuple(self._rgb[start:start + 3])

    def save_png(self, path):
        line = self.width * 3
        raw = b"".join(b"\x00" + self._rgb[y * line:(y + 1) * line] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 1)))
            out.write(chunk(b"IEND", b""))


def parse_ppm(data):
    magic, width, height, depth, body = data.split(maxsplit=4)
    if magic != b"P6" or depth != b"255":
        raise Failure("the screenshot is not a binary PPM image")
    return Image(int(width), int(height), body)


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
    def __init__(self, desktop, program, recorder, settings=None):
        self.desktop = desktop
        self.program = program
        self.case = bool(settings) and settings.get("Theme") == "case"
        if settings:
            folder = os.path.join(desktop.env["XDG_DATA_HOME"], "ScriboltaBeta")
            os.makedirs(folder, mode=0o700, exist_ok=True)
            with open(os.path.join(folder, "settings.json"), "w") as out:
                json.dump(settings, out, indent=2)
        self.clicks = os.path.join(desktop.work, "clicks.txt")
        open(self.clicks, "w").close()
        desktop.spawn([recorder, self.clicks, *map(str, RECORDER)], "recorder")
        wait_for(lambda: desktop.find_windows("^click recorder$"), 15, "the click recorder did not appear")
        self.proc = desktop.spawn([program], "program")
        wait_for(lambda: desktop.find_windows("disegni sullo schermo"), 20, "the overlay did not appear")
        wait_for(self.toolbar_shown, 10, "the toolbar did not appear")

    def toolbar_point(self):
        # Bar background below the logo and left of the buttons.
        return TOOLBAR_AT[0] + 20, TOOLBAR_AT[1] + 70

    def toolbar_shown(self):
        image = self.desktop.screenshot("toolbar")
        if self.case:
            x, y = self.case_face_point(116)
            return image.pixel(CASE_AT[0] + x, CASE_AT[1] + y) in (CASE_FACE, PRESSED_FACE)
        return image.pixel(*self.toolbar_point()) == TOOLBAR_FACE

    @staticmethod
    def case_face_point(button):
        # Inside the face, left of the icon in the middle.
        x, y, w, h = CASE_BUTTONS[button]
        return x + 3, y + h // 2

    def case_center(self, button):
        x, y, w, h = CASE_BUTTONS[button]
        return CASE_AT[0] + x + w // 2, CASE_AT[1] + y + h // 2

    def case_pixel(self, x, y):
        # A point of the case's client area, read from the toolbar window.
        return self.desktop.screenshot(window=self.toolbar_window()).pixel(x, y)

    @staticmethod
    def button_rect(button, folded=False):
        x, y, w, h = (FOLDED_BUTTONS if folded else BUTTONS)[button]
        return TOOLBAR_AT[0] + x, TOOLBAR_AT[1] + y, w, h

    def button_center(self, button, folded=False):
        x, y, w, h = self.button_rect(button, folded)
        return x + w // 2, y + h // 2

    def toolbar_window(self):
        if not getattr(self, "_toolbar", None):
            found = self.desktop.find_windows("^Scribolta · (Ctrl|Disegna)")
            if len(found) != 1:
                raise Failure(f"toolbar windows found: {found}")
            self._toolbar = found[0]
        return self._toolbar

    def button_face(self, button, folded=False):
        # A corner of the face, clear of the icon in the middle, read from
        # the toolbar window alone: a screenshot of it is much smaller.
        x, y, _, _ = (FOLDED_BUTTONS if folded else BUTTONS)[button]
        return self.desktop.screenshot(window=self.toolbar_window()).pixel(x + 2, y + 2)

    def wait_face(self, button, face, what, folded=False):
        wait_for(lambda: self.button_face(button, folded=folded) == face, 5,
                 lambda: f"button {button} {what}: its face is {self.button_face(button, folded=folded)}")

    def press_button(self, button):
        """Presses with the real mouse, checks that the button shows it is
        pressed, and lets go away from it, so that the press does nothing."""
        d = self.desktop
        d.xdotool("mousemove", *self.button_center(button), "mousedown", 1)
        try:
            self.wait_face(button, PRESSED_FACE, "did not take the press")
        finally:
            d.xdotool("mousemove", *self.toolbar_point(), "mouseup", 1)
        wait_for(lambda: self.button_face(button) != PRESSED_FACE, 5, f"button {button} stayed pressed")

    def click_button(self, button, folded=False):
        self.desktop.xdotool("mousemove", *self.button_center(button, folded), "click", 1)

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
    quit_running_copy(p, p.desktop.env)
    path = os.path.join(p.desktop.env["XDG_DATA_HOME"], "ScriboltaBeta", "settings.json")
    settings = json.load(open(path))
    if (settings.get("X"), settings.get("Y"), settings.get("Positioned")) != (start[0] + 90, start[1] + 100, True):
        raise Failure(f"settings.json holds {settings}, expected the toolbar at {start[0] + 90},{start[1] + 100}")


def quit_running_copy(p, env):
    began = time.time()
    result = subprocess.run([p.program, "--quit"], env=env, capture_output=True, text=True, timeout=20)
    if result.returncode != 0 or result.stderr:
        raise Failure(f"--quit ended with {result.returncode}: {result.stderr}")
    try:
        p.proc.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("the running copy did not end after --quit")
    took = time.time() - began
    if took > 1.5:
        raise Failure(f"the running copy took {took:.2f} s to end after --quit")


def case_quit_and_start_without_display(p):
    """Neither needs a display to do its job or say why it cannot: --quit
    reaches the running copy through its socket; a start says why."""
    no_display = {k: v for k, v in p.desktop.env.items() if k != "DISPLAY"}
    no_screen = dict(p.desktop.env, DISPLAY=p.desktop.display + ".7")
    for env, expected in [
        (no_display, "Impossibile avviare la barra: nessun display X11 (la variabile DISPLAY non è impostata)\n"),
        (no_screen, f'Impossibile avviare la barra: il display "{no_screen["DISPLAY"]}" non ha lo schermo richiesto\n'),
    ]:
        started = subprocess.run([p.program], env=env, capture_output=True, text=True, timeout=20)
        if started.returncode == 0 or started.stderr != expected:
            raise Failure(f"a start with DISPLAY={env.get('DISPLAY')} ended with {started.returncode}: "
                          f"{started.stderr!r}")
    quit_running_copy(p, no_display)


def toolbar_takes_every_click(p):
    """Every button takes the real mouse's press, with the Mouse tool and
    with each drawing tool, and each tool's button selects its tool."""
    for n, tool in enumerate(TOOL_BUTTONS):
        p.click_button(tool)
        p.wait_face(tool, CURRENT_FACE, "did not select its tool")
        if tool not in (100, 118):
            # A stroke first: a window manager may raise the window that
            # takes a click, here the overlay.
            x = 100 + 60 * n
            p.drag([(x, 600), (x + 40, 640)])
        for button in BUTTONS:
            p.press_button(button)
    # Colours and sizes apply on a click in a drawing mode as well.
    p.click_button(101)
    p.click_button(122)
    wait_for(lambda: has_ring(p, 122), 5, "the chosen colour got no ring")
    p.click_button(120)
    label = label_pixels(p)
    p.click_button(146)
    wait_for(lambda: label_pixels(p) != label, 5, "the thicker button did not change the ink size")
    expect_no_black(p.desktop.screenshot("after-clicks"))
    fold_and_unfold(p)


def fold_and_unfold(p):
    # Where the open bar was and the folded one is not: once folded, the
    # desktop shows there at once, with no trace of the open bar.
    gone = [(TOOLBAR_AT[0] + x, TOOLBAR_AT[1] + y) for x in (400, 600, 850) for y in (10, 45, 80)]

    def folded():
        image = p.desktop.screenshot()
        return all(image.pixel(*pt) != TOOLBAR_FACE for pt in gone)

    def why():
        # Tells a click the bar never took from a fold the screen never showed.
        p.desktop.screenshot("fold-failed")
        geometry = " ".join(p.desktop.xdotool("getwindowgeometry", "--shell", p.toolbar_window()).split())
        return f"the folded bar left the open one on screen (toolbar window: {geometry})"

    p.click_button(116)
    wait_for(folded, 10, why)
    p.desktop.screenshot("folded")
    p.click_button(116, folded=True)
    wait_for(lambda: not any(p.desktop.screenshot().pixel(*pt) != TOOLBAR_FACE for pt in gone[1::3]), 5,
             "the bar did not open again")


def has_ring(p, button):
    # The ring around the chosen colour passes 10 pixels left of its centre.
    x, y = p.button_center(button)
    image = p.desktop.screenshot()
    return any(close_to(image.pixel(x - 10 + dx, y), (235, 241, 251), 60) for dx in (-1, 0, 1))


def label_pixels(p):
    # The ink size label between the thinner and thicker buttons.
    image = p.desktop.screenshot()
    x, y = TOOLBAR_AT[0] + 397, TOOLBAR_AT[1] + 57
    return [image.pixel(x + dx, y + dy) for dx in range(0, 38, 2) for dy in range(0, 20, 2)]


def case_toolbar_clicks(p):
    toolbar_takes_every_click(p)


def case_desktop_usable_at_start(p):
    """Right after start and after the compositor comes back, the overlay
    lets clicks through, and no task bar or window switcher lists it."""
    d = p.desktop
    click_recorder(p, 1)
    overlay = d.find_windows("disegni sullo schermo")[0]
    props = d.run(["xprop", "-id", overlay, "_NET_WM_STATE", "WM_PROTOCOLS"]).stdout
    for wanted in ("_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"):
        if wanted not in props:
            raise Failure(f"the overlay lacks {wanted}: {props}")
    if "WM_TAKE_FOCUS" in props:
        raise Failure(f"the overlay offers to take the focus: {props}")
    d.stop_compositor()
    time.sleep(1)
    click_recorder(p, 2)
    d.start_compositor()
    time.sleep(1)
    click_recorder(p, 3)
    expect_no_black(d.screenshot("after-restart"))


def click_recorder(p, count):
    x, y = RECORDER[0] + 50 + count, RECORDER[1] + 50
    p.desktop.xdotool("mousemove", x, y, "click", 1)
    wait_for(lambda: len(p.clicks_recorded()) >= count, 5,
             f"click {count} did not reach the window below the overlay")
    if p.clicks_recorded()[-1] != f"press {x} {y}":
        raise Failure(f"recorded {p.clicks_recorded()}")


def stroke_cut_by_another_desktop(p):
    """The window manager shows another desktop in the middle of a stroke:
    the overlay loses the mouse, the stroke is dropped, and drawing goes on
    when the desktop comes back."""
    d = p.desktop
    p.key("ctrl+alt+1")
    d.xdotool("mousemove", *PATH[0], "mousedown", 1)
    for x, y in PATH[1:3]:
        d.xdotool("mousemove", x, y)
        time.sleep(0.05)
    time.sleep(0.3)
    d.xdotool("set_desktop", 1)
    time.sleep(0.5)
    d.xdotool("mousemove", *PATH[3], "mouseup", 1)
    d.xdotool("set_desktop", 0)
    time.sleep(0.8)
    image = d.screenshot("after-desktop-switch")
    left = [pt for pt in path_samples()[:6] if red_near(image, *pt)]
    if left:
        raise Failure(f"the cut stroke is still shown at {left}")
    p.drag(PATH)
    expect_ink(d.screenshot("drawn-again"))


def case_capture_lost(p):
    stroke_cut_by_another_desktop(p)


def case_capture_lost_without_compositor(p):
    stroke_cut_by_another_desktop(p)


def case_tooltip_while_another_program_is_active(p):
    d = p.desktop
    click_recorder(p, 1)
    x, y = p.button_center(144)
    below = [(x + dx, TOOLBAR_AT[1] + OPEN_SIZE[1] + dy) for dx in range(0, 60, 3) for dy in range(4, 16, 3)]
    before = d.screenshot()
    d.xdotool("mousemove", x, y)
    time.sleep(0.2)
    d.xdotool("mousemove", x + 1, y)

    def tip_shown():
        image = d.screenshot()
        return sum(1 for pt in below if image.pixel(*pt) != before.pixel(*pt)) > len(below) // 3

    wait_for(tip_shown, 5, "no tooltip appeared on hover while another program was active")
    d.screenshot("tooltip")


def case_highlighter_see_through_without_compositor(p):
    """Without a compositor nothing blends, yet the highlighter must not
    hide what lies below it: the band shows the window below between its
    lines."""
    p.key("ctrl+alt+2")
    y = RECORDER[1] + 100
    p.drag([(RECORDER[0] + 40, y), (RECORDER[0] + 200, y), (RECORDER[0] + 360, y)])
    image = p.desktop.screenshot("highlighted")
    band = [image.pixel(x, y + dy) for x in range(RECORDER[0] + 60, RECORDER[0] + 340, 7) for dy in range(-8, 9)]
    inked = sum(1 for px in band if close_to(px, RED, 10))
    below = sum(1 for px in band if px == RECORDER_FACE)
    if inked < len(band) // 10 or below < len(band) // 3:
        raise Failure(f"of {len(band)} pixels in the highlighted band {inked} show ink and {below} the window below")


def burst_strokes():
    # Short strokes on a grid clear of the toolbar and the click recorder,
    # each begun the moment its tool is chosen.
    strokes = []
    for row in range(4):
        for col in range(5):
            x, y = 60 + col * 120, 200 + row * 60
            strokes.append([(x, y), (x + 25, y + 14), (x + 50, y), (x + 75, y + 14)])
    return strokes


class Paused:
    """Stops the program while the X server queues input for it, as a
    loaded machine does for a moment: it then finds a whole burst waiting."""

    def __init__(self, proc):
        self.proc = proc

    def __enter__(self):
        os.kill(self.proc.pid, signal.SIGSTOP)

    def __exit__(self, *exc):
        os.kill(self.proc.pid, signal.SIGCONT)


def strokes_survive_load(p):
    """No press, move or release is lost or merged when the program falls
    behind: a stroke ended the moment before a hotkey is kept whole, strokes
    dragged in one burst keep each of their points, and no two strokes are
    joined."""
    d = p.desktop
    strokes = burst_strokes()

    def drag_args(stroke):
        moves = [arg for x, y in stroke[1:] for arg in ("sleep", 0.03, "mousemove", x, y)]
        return ["mousemove", *stroke[0], "mousedown", 1, *moves, "mouseup", 1]

    def chalk():
        p.key("ctrl+alt+1")
        p.wait_face(101, CURRENT_FACE, "did not show the chalk chosen by its hotkey")

    def check(label):
        time.sleep(1)
        image = d.screenshot(label)
        lost = [n for n, stroke in enumerate(strokes) if not all(red_near(image, x, y, 3) for x, y in stroke)]
        if lost:
            raise Failure(f"{label}: strokes {lost} of {len(strokes)} are missing or cut")
        joined = []
        for n in range(len(strokes) - 1):
            (x0, y0), (x1, y1) = strokes[n][-1], strokes[n + 1][0]
            if any(red_near(image, x0 + (x1 - x0) * i // 4, y0 + (y1 - y0) * i // 4, 2) for i in (1, 2, 3)):
                joined.append(n)
        if joined:
            raise Failure(f"{label}: strokes joined to the next one: {joined}")

    for stroke in strokes:
        chalk()
        # Back to the mouse the moment the stroke ends: the stroke stays.
        with Paused(p.proc):
            d.xdotool(*drag_args(stroke), "key", "Escape")
    check("before-hotkeys")
    p.key("ctrl+alt+c")
    chalk()
    with Paused(p.proc):
        d.xdotool(*[arg for stroke in strokes for arg in drag_args(stroke)])
    check("burst")


def stroke_ended_over_the_toolbar(p):
    """A stroke dragged up onto the toolbar and let go over a button ends
    there: it stays, the button does nothing, and the next stroke is a new
    one."""
    p.key("ctrl+alt+c")
    p.key("ctrl+alt+1")
    x, y = p.button_center(110)  # Undo
    p.drag([(x, 300), (x, 220), (x, y)])
    p.drag([(100, 600), (200, 650)])
    image = p.desktop.screenshot("over-the-toolbar")
    if not all(red_near(image, x, yy, 3) for yy in (300, 260, 220, 160)):
        raise Failure("the stroke let go over the toolbar was lost or undone")
    if not red_near(image, 150, 625, 3):
        raise Failure("the stroke after it did not appear")
    if red_near(image, (x + 100) // 2, (y + 600) // 2, 3):
        raise Failure("the stroke after it was joined to the one let go over the toolbar")


def case_strokes_under_load(p):
    strokes_survive_load(p)
    stroke_ended_over_the_toolbar(p)


def case_draw_without_compositor(p):
    case_draw(p)
    p.key("Escape")
    image = p.desktop.screenshot("mouse-mode")
    expect_ink(image)
    expect_no_black(image)


# ---- text notes and the ink clipboard ----

EDITOR_TITLE = "Text · Scribolta"
NOTE_AT = (300, 300)
# Where the note's lettering lies, seen from its corner.
NOTE_AREA = (0, 0, 260, 70)


def red_in(image, x, y, w, h, step=2):
    return sum(1 for yy in range(max(0, y), min(image.height, y + h), step)
               for xx in range(max(0, x), min(image.width, x + w), step)
               if close_to(image.pixel(xx, yy), RED))


def note_ink(image, corner):
    x, y, w, h = NOTE_AREA
    return red_in(image, corner[0] + x, corner[1] + y, w, h)


def open_editor(p, at):
    d = p.desktop
    p.key("ctrl+alt+t")
    d.xdotool("mousemove", *at, "click", 1)
    wait_for(lambda: d.find_windows(f"^{EDITOR_TITLE}$"), 10, "the text editor did not open")
    return d.find_windows(f"^{EDITOR_TITLE}$")[0]


def press_insert(p, editor):
    # "Insert" sits at 280, 180 of the editor's client area, 100 x 32.
    info = p.desktop.run(["xwininfo", "-id", editor]).stdout
    x = int(info.split("Absolute upper-left X:")[1].split()[0])
    y = int(info.split("Absolute upper-left Y:")[1].split()[0])
    p.desktop.xdotool("mousemove", x + 330, y + 196, "click", 1)
    wait_for(lambda: not p.desktop.find_windows(f"^{EDITOR_TITLE}$"), 10, "the editor stayed open after Insert")
    time.sleep(0.5)


def case_text_note(p):
    """A note typed in the editor (with accents, through the keyboard) shows
    in marker lettering where the click was; the Text tool drags it, and
    undo puts it back."""
    d = p.desktop
    editor = open_editor(p, NOTE_AT)
    d.screenshot("editor")
    d.run(["xdotool", "type", "--delay", "30", "Ciao è là"])
    time.sleep(0.3)
    press_insert(p, editor)
    image = d.screenshot("note")
    if note_ink(image, NOTE_AT) < 40:
        raise Failure(f"the note shows {note_ink(image, NOTE_AT)} red pixels where it was typed")
    moved = (NOTE_AT[0] + 200, NOTE_AT[1] + 150)
    p.drag([(NOTE_AT[0] + 20, NOTE_AT[1] + 20), (moved[0] + 20, moved[1] + 20)])
    image = d.screenshot("dragged")
    if note_ink(image, moved) < 40 or red_in(image, NOTE_AT[0], NOTE_AT[1], 150, 60) > 5:
        raise Failure(f"after the drag the note shows {note_ink(image, moved)} red pixels at its new place")
    p.key("ctrl+z")
    image = d.screenshot("undone")
    if note_ink(image, NOTE_AT) < 40 or red_in(image, moved[0], moved[1] + 70, 260, 60) > 5:
        raise Failure("undo did not put the note back")


def clipboard(p, target):
    result = p.desktop.run(["xclip", "-selection", "clipboard", "-t", target, "-o"], timeout=10)
    if result.returncode != 0:
        raise Failure(f"xclip could not read {target}: {result.stderr.strip()}")
    return result.stdout


def clipboard_bytes(p, target):
    result = subprocess.run(["xclip", "-selection", "clipboard", "-t", target, "-o"], env=p.desktop.env,
                            capture_output=True, timeout=10)
    if result.returncode != 0:
        raise Failure(f"xclip could not read {target}: {result.stderr.decode().strip()}")
    return result.stdout


def offer_text(p, text):
    """Another program owns the clipboard with a text (xclip stays to serve it)."""
    proc = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=p.desktop.env, stdin=subprocess.PIPE,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    proc.communicate(text.encode(), timeout=10)
    time.sleep(0.3)


def decode_png(data, what="the clipboard image"):
    """RGB(A) pixels of an 8-bit, non-interlaced PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{what} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise Failure(f"unexpected PNG layout {header}")
    bpp = 4 if colour == 6 else 3
    raw, line, rows, prev = zlib.decompress(idat), width * bpp, [], bytearray(width * bpp)
    for y in range(height):
        kind, row = raw[y * (line + 1)], bytearray(raw[y * (line + 1) + 1:(y + 1) * (line + 1)])
        for i in range(line):
            a = row[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(row)
        prev = row
    return width, height, [[tuple(r[x * bpp:x * bpp + 3]) for x in range(width)] for r in rows]


def case_clipboard_ink(p):
    """Copied ink is offered to other programs as the private format and as
    a PNG of the strokes on white, and pastes back as a selected copy at the
    pointer."""
    d = p.desktop
    p.key("ctrl+alt+1")
    p.drag(PATH)
    p.key("ctrl+c")
    targets = clipboard(p, "TARGETS").split()
    if "Scribolta.Ink.v1" not in targets or "image/png" not in targets:
        raise Failure(f"the clipboard offers {targets}")
    payload = clipboard_bytes(p, "Scribolta.Ink.v1")
    if not payload.endswith(b"}\x00") or json.loads(payload[:-1])["Version"] != 1:
        raise Failure(f"the private format holds {payload[:80]!r}...")
    width, height, pixels = decode_png(clipboard_bytes(p, "image/png"))
    span = (PATH[-1][0] - PATH[0][0], PATH[-1][1] - PATH[0][1])
    if not (span[0] + 8 <= width <= span[0] + 20 and span[1] + 8 <= height <= span[1] + 20):
        raise Failure(f"the picture is {width} x {height} for strokes spanning {span}")
    if pixels[0][0] != (255, 255, 255) or pixels[height - 1][width - 1] != (255, 255, 255):
        raise Failure("the picture's corners are not white")
    red = sum(1 for row in pixels for px in row if close_to(px, RED))
    if red < span[0]:
        raise Failure(f"the picture holds {red} red pixels")

    target = (760, 200)
    d.xdotool("mousemove", *target)
    time.sleep(0.2)
    p.key("ctrl+v")
    image = d.screenshot("pasted")
    expect_ink(image)  # the original stays
    copy = red_in(image, target[0], target[1], span[0] + 20, span[1] + 20)
    if copy < 40:
        raise Failure(f"the pasted copy shows {copy} red pixels at the pointer")
    frame = sum(1 for x in range(target[0] - 6, target[0] + span[0] + 20)
                if close_to(image.pixel(x, target[1] - 2), (101, 137, 232), 10))
    if frame < 10:
        raise Failure("the pasted copy is not shown selected")


def case_clipboard_text(p):
    """Text that another program copied pastes as a note at the pointer;
    more than 2000 characters are refused with the status text."""
    d = p.desktop
    p.key("ctrl+alt+1")
    toolbar = p.toolbar_window()  # found by its title, which the status changes
    offer_text(p, "Nota incollata")
    at = (400, 480)
    d.xdotool("mousemove", *at)
    time.sleep(0.2)
    p.key("ctrl+v")
    image = d.screenshot("text-pasted")
    if red_in(image, at[0], at[1], 300, 60) < 40:
        raise Failure("the pasted text shows no note at the pointer")
    offer_text(p, "a" * 2001)
    p.key("ctrl+v")
    title = d.xdotool("getwindowname", toolbar).strip()
    if title != "Scribolta · Il testo supera 2000 caratteri":
        raise Failure(f"the toolbar says {title!r} after pasting 2001 characters")


def case_clipboard_owner_never_answers(p):
    """A program that owns the clipboard and never answers costs a paste a
    moment, not the program: the status says the clipboard is busy and the
    overlay goes on drawing."""
    if not p.silent_owner:
        raise Failure("the case needs --silent-owner")
    d = p.desktop
    p.key("ctrl+alt+1")
    toolbar = p.toolbar_window()
    owner = d.spawn([p.silent_owner], "silent-owner")
    wait_for(lambda: "owner" in open(os.path.join(d.work, "silent-owner.log")).read(), 10,
             "the silent owner did not take the clipboard")
    began = time.time()
    d.xdotool("key", "--clearmodifiers", "ctrl+v")
    wait_for(lambda: d.xdotool("getwindowname", toolbar).strip() == "Scribolta · Appunti occupati: riprova", 10,
             lambda: f"the toolbar says {d.xdotool('getwindowname', toolbar).strip()!r}")
    took = time.time() - began
    if took > 4:
        raise Failure(f"the paste held the program for {took:.1f} s")
    p.drag(PATH)
    expect_ink(d.screenshot("drawn-after"))
    owner.terminate()
# ---- the pencil case ----

def window_geometry(p):
    out = p.desktop.xdotool("getwindowgeometry", p.toolbar_window())
    pos = out.split("Position: ")[1].split()[0].split(",")
    size = out.split("Geometry: ")[1].split()[0].split("x")
    return int(pos[0]), int(pos[1]), int(size[0]), int(size[1])


def wait_geometry(p, condition, what):
    wait_for(lambda: condition(window_geometry(p)), 5, lambda: f"{what}: the toolbar is at {window_geometry(p)}")


def case_pencil_case_shape(p):
    """The case look: the desktop shows around the case, and a click on a
    hole of its shape reaches the window below."""
    d = p.desktop
    image = d.screenshot("case")
    hole = (CASE_AT[0] + 800, CASE_AT[1] + 12)  # the paper above the tray, over the recorder
    desktop = image.pixel(50, 300)
    found = {"corner": image.pixel(CASE_AT[0] + 3, CASE_AT[1] + 3), "hole": image.pixel(*hole)}
    x, y = p.case_face_point(100)
    found["face"] = image.pixel(CASE_AT[0] + x, CASE_AT[1] + y)
    if found != {"corner": desktop, "hole": RECORDER_FACE, "face": CASE_FACE}:
        raise Failure(f"around and on the case: {found}")
    expect_no_black(image)
    d.xdotool("mousemove", *hole, "click", 1)
    wait_for(lambda: p.clicks_recorded(), 5, "the click on the case's hole did not reach the window below")
    if p.clicks_recorded() != [f"press {hole[0]} {hole[1]}"]:
        raise Failure(f"recorded {p.clicks_recorded()}")


def case_pencil_case_fold_and_drag(p):
    """Folding leaves the closed case; a drag moves it, a click opens it,
    and so does pulling its zip sideways."""
    d = p.desktop
    d.xdotool("mousemove", *p.case_center(116), "click", 1)
    wait_geometry(p, lambda g: g[2:] == (620, 139), "folding")
    x, y = CASE_AT[0] + 857, CASE_AT[1] + 112  # where the save button was
    def why():
        d.screenshot("fold-failed")  # the screen as it stayed, for the log
        return "the open case stayed on screen after the window folded"

    wait_for(lambda: d.screenshot().pixel(x, y) == RECORDER_FACE, 10, why)
    d.screenshot("folded")

    left, top, _, _ = window_geometry(p)
    p.drag([(left + 200, top + 70), (left + 275, top + 100), (left + 350, top + 130)])
    wait_geometry(p, lambda g: abs(g[0] - left - 150) <= 1 and abs(g[1] - top - 60) <= 1 and g[2] == 620,
                  "dragging the folded case")
    left, top, _, _ = window_geometry(p)
    d.xdotool("mousemove", left + 200, top + 70, "click", 1)
    wait_geometry(p, lambda g: g[2:] == (1040, 214), "a click on the folded case")
    d.screenshot("opened")

    left, top, _, _ = window_geometry(p)
    x, y, w, h = CASE_BUTTONS[116]
    d.xdotool("mousemove", left + x + w // 2, top + y + h // 2, "click", 1)
    wait_geometry(p, lambda g: g[2:] == (620, 139), "folding again")
    left, top, _, _ = window_geometry(p)
    d.xdotool("mousemove", left + 300, top + 8, "mousedown", 1)
    for dx in range(10, 61, 10):
        d.xdotool("mousemove", left + 300 + dx, top + 8)
        time.sleep(0.05)
    d.xdotool("mouseup", 1)
    wait_geometry(p, lambda g: g[2:] == (1040, 214), "pulling the zip")


def press_case_button(p, button):
    """Presses with the real mouse, checks that the face shows the press,
    and lets go on the case's cloth, so that the press does nothing."""
    d = p.desktop
    x, y = p.case_face_point(button)
    d.xdotool("mousemove", *p.case_center(button), "mousedown", 1)
    try:
        wait_for(lambda: p.case_pixel(x, y) == PRESSED_FACE, 5,
                 lambda: f"button {button} did not take the press: {p.case_pixel(x, y)}")
    finally:
        d.xdotool("mousemove", CASE_AT[0] + 15, CASE_AT[1] + 150, "mouseup", 1)
    wait_for(lambda: p.case_pixel(x, y) != PRESSED_FACE, 5, f"button {button} stayed pressed")


def case_tool_chosen(p, tool):
    x, y, w, h = CASE_BUTTONS[tool]
    if tool in CASE_STANDING:
        # The golden outline's top edge, 32 pixels down the button, below
        # the pencil tips.
        return p.case_pixel(x + w // 2, y + 34) == GOLD
    image = p.desktop.screenshot(window=p.toolbar_window())
    return any(close_to(image.pixel(x + dx, y + dy), (255, 231, 80), 30)
               for dx in range(4, w - 4) for dy in range(4, h - 4))


def case_pencil_case_clicks(p):
    """Every button of the case takes the real mouse's press with the Mouse
    tool and with drawing tools, and every tool's button selects its tool."""
    for n, tool in enumerate((100, 101, 103, 144)):
        d = p.desktop
        d.xdotool("mousemove", *p.case_center(tool), "click", 1)
        wait_for(lambda: case_tool_chosen(p, tool), 5, f"tool {tool} was not chosen")
        if tool != 100:
            x = 100 + 60 * n
            p.drag([(x, 150), (x + 40, 190)])
        for button in CASE_BUTTONS:
            if button not in CASE_STANDING:
                press_case_button(p, button)
    for tool in (*CASE_STANDING, 118, 100):
        p.desktop.xdotool("mousemove", *p.case_center(tool), "click", 1)
        wait_for(lambda: case_tool_chosen(p, tool), 5, f"tool {tool} was not chosen")
    p.desktop.xdotool("mousemove", *p.case_center(122), "click", 1)
    x, y, w, h = CASE_BUTTONS[122]
    wait_for(lambda: any(close_to(p.case_pixel(x + w // 2 - 10 + dx, y + h // 2), (235, 241, 251), 60)
                         for dx in (-1, 0, 1)), 5, "the chosen colour got no ring")
    size_label = [p.case_pixel(489 + dx, 168 + dy) for dx in range(0, 50, 2) for dy in range(0, 22, 2)]
    p.desktop.xdotool("mousemove", *p.case_center(146), "click", 1)
    wait_for(lambda: [p.case_pixel(489 + dx, 168 + dy) for dx in range(0, 50, 2) for dy in range(0, 22, 2)]
             != size_label, 5, "the thicker button did not change the ink size")
    expect_no_black(p.desktop.screenshot("after-clicks"))


# ---- screen capture and the notebook ----

def read_png(path):
    """An 8-bit RGB or RGBA PNG file without interlace, as an Image (RGB)."""
    width, height, pixels = decode_png(open(path, "rb").read(), path)
    return Image(width, height, bytes(v for row in pixels for pixel in row for v in pixel))


def start_again(p):
    """The program once more, in the same session and user folders."""
    p.proc = p.desktop.spawn([p.program], "program")
    wait_for(lambda: p.desktop.find_windows("disegni sullo schermo"), 20, "the overlay did not appear")
    wait_for(p.toolbar_shown, 10, "the toolbar did not appear")


def notebook_file(p):
    return os.path.join(p.desktop.env["XDG_DATA_HOME"], "ScriboltaBeta", "notebook.json")


def open_notebook(p, title="^Notebook · Page "):
    p.key("ctrl+alt+n")
    wait_for(lambda: p.desktop.find_windows(title), 10, "the notebook did not open")
    window = p.desktop.find_windows(title)[0]
    geometry = dict(line.split("=") for line in
                    p.desktop.xdotool("getwindowgeometry", "--shell", window).split())
    return int(geometry["X"]), int(geometry["Y"])


def notebook_ink(image, origin):
    """Pixels of pencil ink in the notebook's canvas (client 12, 54, 896 × 597)."""
    x0, y0 = origin[0] + 12, origin[1] + 54
    return sum(1 for y in range(y0 + 100, y0 + 420, 2) for x in range(x0 + 150, x0 + 650, 2)
               if close_to(image.pixel(x, y), RED, 70))


NOTE_PATH = [(200, 200), (300, 260), (400, 320), (500, 380), (600, 300)]


def case_save_png_while_drawing(p):
    d = p.desktop
    p.key("ctrl+alt+1")
    p.drag(PATH)
    # A second stroke is still being drawn when Ctrl+S comes.
    second = [(300, 200), (380, 200), (460, 200), (540, 200)]
    d.xdotool("mousemove", *second[0])
    time.sleep(0.2)
    d.xdotool("mousedown", 1)
    for x, y in second[1:]:
        d.xdotool("mousemove", x, y)
        time.sleep(0.05)
    d.xdotool("key", "--clearmodifiers", "ctrl+s")
    title = "^Salva schermo con i disegni$"
    wait_for(lambda: d.find_windows(title), 15, "the save dialog did not appear")
    time.sleep(0.5)
    d.screenshot("dialog")
    target = os.path.join(d.work, "saved screen.png")
    d.xdotool("windowactivate", "--sync", d.find_windows(title)[0])
    d.xdotool("key", "ctrl+a")
    d.xdotool("type", "--delay", "5", target)
    d.xdotool("key", "Return")
    wait_for(lambda: os.path.exists(target), 10, "no PNG was written")
    d.xdotool("mouseup", 1)
    if os.stat(target).st_mode & 0o777 != 0o600:
        raise Failure(f"the PNG has mode {oct(os.stat(target).st_mode & 0o777)}")
    saved = read_png(target)
    saved.save_png(os.path.join(d.work, "saved-copy.png"))
    if (saved.width, saved.height) != (SCREEN_W, SCREEN_H):
        raise Failure(f"the PNG is {saved.width} × {saved.height}")
    expect_ink(saved)
    if red_near(saved, 420, 200) < 4:
        raise Failure("the stroke in progress is not in the PNG")
    below = saved.pixel(RECORDER[0] + 200, RECORDER[1] + 200)
    if not close_to(below, RECORDER_FACE, 8):
        raise Failure(f"the window below shows {below} in the PNG")
    if saved.pixel(*p.toolbar_point()) == TOOLBAR_FACE:
        raise Failure("the toolbar is in the PNG")
    # The saved ink is cleared; one undo brings it back.
    wait_for(p.toolbar_shown, 5, "the toolbar did not come back")
    expect_ink(d.screenshot("cleared"), present=False)
    p.key("ctrl+alt+z")
    expect_ink(d.screenshot("undone"))


def case_notebook_survives_restart(p):
    d = p.desktop
    origin = open_notebook(p)
    p.drag([(origin[0] + x, origin[1] + y) for x, y in NOTE_PATH])
    wait_for(lambda: d.find_windows("^Notebook · Page 1 / 1 · Saved locally$"), 5,
             "the notebook did not save its page")
    drawn = notebook_ink(d.screenshot("notebook"), origin)
    if drawn < 40:
        raise Failure(f"{drawn} pixels of ink on the page")
    strokes = json.load(open(notebook_file(p)))["Pages"][0]
    if len(strokes) != 1 or strokes[0]["Tool"] != 4:
        raise Failure(f"notebook.json holds {strokes}")
    quit_running_copy(p, d.env)
    start_again(p)
    origin = open_notebook(p, "^Notebook · Page 1 / 1 · Saved locally$")
    again = notebook_ink(d.screenshot("notebook-again"), origin)
    if abs(again - drawn) > drawn // 10:
        raise Failure(f"{again} pixels of ink after the restart, {drawn} before")


def case_notebook_drops_stroke_when_deactivated(p):
    """Another window taking the activation in the middle of a stroke ends
    the notebook's hold on the mouse: the stroke is dropped, not kept."""
    d = p.desktop
    origin = open_notebook(p)
    points = [(origin[0] + x, origin[1] + y) for x, y in NOTE_PATH]
    d.xdotool("mousemove", *points[0])
    time.sleep(0.2)
    d.xdotool("mousedown", 1)
    for x, y in points[1:]:
        d.xdotool("mousemove", x, y)
        time.sleep(0.05)
    drawing = notebook_ink(d.screenshot("drawing"), origin)
    if drawing < 40:
        raise Failure(f"{drawing} pixels of the stroke in progress")
    d.xdotool("windowactivate", d.find_windows("^click recorder$")[0])
    time.sleep(0.5)
    d.xdotool("mousemove", points[-1][0] + 20, points[-1][1])
    d.xdotool("mouseup", 1)
    time.sleep(1.2)  # past the autosave delay
    left = notebook_ink(d.screenshot("dropped"), origin)
    if left > 0:
        raise Failure(f"{left} pixels of the dropped stroke stay on the page")
    if os.path.exists(notebook_file(p)) and json.load(open(notebook_file(p)))["Pages"][0]:
        raise Failure("the dropped stroke was saved")


def case_notebook_survives_kills(p, kills=200):
    """Killed at random moments while drawing in the notebook, the program
    leaves notebook.json holding what it held before or a later save: it
    always parses, and the strokes saved before are still its first ones."""
    d = p.desktop
    rng = random.Random(15)
    saved = []
    for n in range(kills):
        if n:
            start_again(p)
        origin = open_notebook(p)
        stop = threading.Event()

        def scribble():
            while not stop.is_set():
                x, y = origin[0] + rng.randrange(150, 700), origin[1] + rng.randrange(100, 500)
                d.run(["xdotool", *map(str, ("mousemove", x, y, "mousedown", 1, "mousemove", x + 40,
                                             y + 25, "mousemove", x + 80, y + 10, "mouseup", 1))])
                time.sleep(rng.uniform(0.05, 0.4))

        drawer = threading.Thread(target=scribble)
        drawer.start()
        time.sleep(rng.uniform(0.2, 2.0))
        os.kill(p.proc.pid, signal.SIGKILL)
        p.proc.wait(10)
        stop.set()
        drawer.join()
        d.run(["xdotool", "mouseup", "1"])
        if not os.path.exists(notebook_file(p)):
            if saved:
                raise Failure(f"kill {n + 1}: notebook.json is gone")
            continue
        try:
            doc = json.load(open(notebook_file(p)))
        except ValueError as error:
            raise Failure(f"kill {n + 1}: notebook.json does not parse: {error}")
        strokes = doc["Pages"][0] or []
        if doc["Version"] != 1 or strokes[:len(saved)] != saved:
            raise Failure(f"kill {n + 1}: notebook.json lost strokes saved before")
        saved = strokes
    if not saved:
        raise Failure("nothing was ever saved")
    print(f"{kills} kills; {len(saved)} strokes kept")


# ---- ink that follows scrolled content ----

def red_hits(image, samples):
    return [pt for pt in samples if red_near(image, *pt) >= 4]


def wait_ink(p, samples, present, label, seconds=8):
    def check():
        hits = red_hits(p.desktop.screenshot(label), samples)
        return len(hits) >= len(samples) * 0.8 if present else not hits
    wait_for(check, seconds, f"{label}: ink {'missing' if present else 'still shown'}")


def draw_then_wheel(p, path, over):
    """Draws along path with the chalk, then turns the wheel two clicks
    towards the user at `over`, through the overlay; the points sampled
    along the path."""
    d = p.desktop
    samples = [(x0 + (x1 - x0) * i // 4, y0 + (y1 - y0) * i // 4)
               for (x0, y0), (x1, y1) in zip(path, path[1:]) for i in range(4)]
    p.key("ctrl+alt+1")
    p.drag(path)
    wait_ink(p, samples, True, "drawn")
    time.sleep(1.0)
    d.xdotool("mousemove", *over)
    for _ in range(2):
        d.xdotool("click", 5)
        time.sleep(0.2)
    return samples


def switch_away_and_back(p, window, samples):
    """Another program in front hides the ink; the window back shows it again."""
    d = p.desktop
    d.xdotool("windowactivate", "--sync", d.find_windows("^click recorder$")[0])
    wait_ink(p, samples, False, "switched_away")
    d.xdotool("windowactivate", "--sync", window)
    wait_ink(p, samples, True, "switched_back")


def case_track_scrolled_page(p):
    d = p.desktop
    d.spawn([p.scroll_page], "scroll_page")
    wait_for(lambda: d.find_windows("^scroll page$"), 15, "the scroll page did not appear")
    page = d.find_windows("^scroll page$")[0]
    d.xdotool("windowmove", "--sync", page, 150, 180)
    d.xdotool("windowactivate", "--sync", page)
    time.sleep(0.5)
    geometry = d.xdotool("getwindowgeometry", "--shell", page)
    values = dict(line.split("=") for line in geometry.split())
    gx, gy = int(values["X"]), int(values["Y"])
    # The page below scrolls 80 pixels and the ink goes up with its content.
    samples = draw_then_wheel(p, [(gx + 120 + 60 * i, gy + 150 + 10 * i) for i in range(5)],
                              (gx + 250, gy + 200))
    moved = [(x, y - 80) for x, y in samples]
    wait_ink(p, moved, True, "scrolled")
    wait_ink(p, samples, False, "scrolled_left_old_place")
    switch_away_and_back(p, page, moved)


LONG_PAGE_MARK = (0, 160, 0)


def long_page(path):
    """A long article: headings, paragraphs of varied words, and one green
    square whose place on the screen tells how far the page scrolled."""
    words = ("tracce segni lavagna riunione schermo appunti colore pagina riga parola esempio "
             "disegno matita gomma evidenziatore finestra scorrere testo").split()
    parts = []
    for n in range(60):
        sentence = " ".join(words[(n * 7 + k * k) % len(words)] for k in range(40 + n % 17))
        mark = '<span id="mark"></span>' if n == 2 else ""
        parts.append(f"<h2>{mark}Sezione {n + 1}</h2><p>{sentence}.</p>")
    with open(path, "w") as out:
        out.write("<!doctype html><html><head><title>pagina lunga</title><style>"
                  "body{font:15px DejaVu Sans,sans-serif;margin:20px 40px;background:#fff;color:#222}"
                  "#mark{display:inline-block;width:20px;height:20px;margin-right:12px;"
                  "background:rgb(0,160,0)}</style></head><body>" + "".join(parts) + "</body></html>")


def find_mark(image, box):
    """The top-left corner of the green square within box (x0, y0, x1, y1)."""
    x0, y0, x1, y1 = box
    for y in range(y0, y1):
        for x in range(x0, x1, 4):
            # The overlay over the page may shift a colour by a step or two.
            if close_to(image.pixel(x, y), LONG_PAGE_MARK, 12):
                while x > x0 and close_to(image.pixel(x - 1, y), LONG_PAGE_MARK, 12):
                    x -= 1
                return x, y
    return None


def case_track_chromium_page(p):
    """Ink drawn on a long page in Chromium follows it when the wheel turns
    over the overlay, hides while another program is in front and comes
    back with it."""
    d = p.desktop
    page_file = os.path.join(d.work, "long.html")
    long_page(page_file)
    d.spawn(["chromium", "--no-sandbox", "--no-first-run", "--no-default-browser-check",
             "--disable-gpu", "--disable-smooth-scrolling", "--password-store=basic", "--test-type",
             f"--user-data-dir={os.path.join(d.work, 'chromium')}", "--window-position=40,200",
             "--window-size=640,560", f"--app=file://{page_file}"], "chromium")
    wait_for(lambda: d.find_windows("^pagina lunga"), 60, "Chromium did not show the page")
    browser = d.find_windows("^pagina lunga")[0]
    d.xdotool("windowactivate", "--sync", browser)
    box = (40, 200, 680, 760)
    wait_for(lambda: find_mark(d.screenshot("page"), box), 30, "the page's green square did not appear")
    time.sleep(1.0)  # the page settles
    mx, my = find_mark(d.screenshot("page"), box)
    samples = draw_then_wheel(p, [(mx + 60 + 60 * i, my + 10 + 8 * i) for i in range(5)],
                              (mx + 200, my + 150))

    def scrolled():
        at = find_mark(d.screenshot("page_scrolled"), box)
        return at and at[1] < my and at
    wait_for(scrolled, 10, "the wheel over the overlay did not scroll the page")
    time.sleep(0.5)
    nx, ny = scrolled()
    moved = [(x + nx - mx, y + ny - my) for x, y in samples]
    wait_ink(p, moved, True, "ink_followed")
    wait_ink(p, [pt for pt in samples if pt not in moved], False, "ink_left_old_place")
    switch_away_and_back(p, browser, moved)


def case_screenshot_clears_ink(p):
    """Print Screen, then text copied: the ink stays; then an image reaches
    the clipboard: the visible ink goes."""
    d = p.desktop
    p.key("ctrl+alt+1")
    p.drag(PATH)
    expect_ink(d.screenshot("drawn"))
    d.xdotool("key", "Print")
    time.sleep(0.5)

    def copy(data, kind):
        source = os.path.join(d.work, "copied")
        with open(source, "wb") as out:
            out.write(data)
        # xclip stays behind to serve the clipboard: nothing may wait for its output.
        subprocess.run(["xclip", "-selection", "clipboard", "-t", kind, "-i", source], env=d.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10, check=True)

    copy(b"solo testo", "UTF8_STRING")
    time.sleep(1.5)
    expect_ink(d.screenshot("text_copied"))
    d.screenshot("shot")
    copy(open(os.path.join(d.work, "shot.ppm"), "rb").read(), "image/x-portable-pixmap")
    wait_for(lambda: not red_hits(d.screenshot("image_copied"), path_samples()), 8,
             "the ink stayed after the screenshot reached the clipboard")


def sign_in_through_button(p, button, address):
    """Clicks the toolbar button, reads the address the browser was asked to
    open, which must match `address`, and signs in there: the connection,
    the Host header and the cookie."""
    import http.client
    import re
    d = p.desktop
    p.click_button(button)
    wait_for(lambda: os.path.exists(d.browser_log) and open(d.browser_log).read().strip(), 15,
             f"button {button} opened no browser")
    url = open(d.browser_log).read().split()[0]
    m = re.fullmatch(r"http://(127\.0\.0\.1:(\d+))(/start\?token=" + address + ")", url)
    if not m:
        raise Failure(f"the browser was asked to open {url!r}")
    conn = http.client.HTTPConnection("127.0.0.1", int(m.group(2)), timeout=10)
    conn.request("GET", m.group(3), headers={"Host": m.group(1)})
    start = conn.getresponse()
    start.read()
    cookie = start.getheader("Set-Cookie") or ""
    if start.status != 303 or "HttpOnly" not in cookie or "SameSite=Strict" not in cookie:
        raise Failure(f"/start answered {start.status} {start.getheaders()}")
    return conn, m.group(1), cookie.split(";")[0], start.getheader("Location")


def get_json(conn, host, path, cookie=None):
    headers = {"Host": host}
    if cookie:
        headers["Cookie"] = cookie
    conn.request("GET", path, headers=headers)
    answer = conn.getresponse()
    body = answer.read()
    return answer.status, body


def case_people_button_opens_panel(p):
    conn, host, cookie, location = sign_in_through_button(p, 147, r"[A-Za-z0-9_-]{32}")
    if location != "/":
        raise Failure(f"/start sent the browser to {location!r}")
    status, body = get_json(conn, host, "/api/state", cookie)
    if status != 200 or json.loads(body)["join"]["status"] != "idle":
        raise Failure(f"/api/state answered {status} {body[:200]!r}")
    status, _ = get_json(conn, host, "/api/state")
    if status != 401:
        raise Failure(f"/api/state without the cookie answered {status}")


def case_ai_button_opens_studio(p):
    conn, host, cookie, location = sign_in_through_button(p, 151, r"[0-9a-f]{32}&ai=1")
    if location != "/?ai=1":
        raise Failure(f"/start sent the browser to {location!r}")
    status, body = get_json(conn, host, "/api/ai", cookie)
    if status != 200 or "canInstall" not in json.loads(body):
        raise Failure(f"/api/ai answered {status} {body[:200]!r}")
    status, body = get_json(conn, host, "/api/projects", cookie)
    if status != 200:
        raise Failure(f"/api/projects answered {status} {body[:200]!r}")
    status, _ = get_json(conn, host, "/api/ai")
    if status != 401:
        raise Failure(f"/api/ai without the cookie answered {status}")

def case_teams_link_asks_consent(p):
    """A meeting link opened through the desktop (xdg-open) starts a second
    copy by the program's desktop entry; that copy hands the link to the
    running one, which asks for consent."""
    d = p.desktop
    entry = os.path.join(d.env["XDG_DATA_HOME"], "applications", "scribolta-link.desktop")
    wait_for(lambda: os.path.exists(entry), 15, "the program registered no link handler")
    handler = d.run(["xdg-mime", "query", "default", "x-scheme-handler/scribolta"]).stdout.strip()
    if handler != "scribolta-link.desktop":
        raise Failure(f"the scheme's handler is {handler!r}")
    # The server is the relay this PC is configured with (the default).
    link = "scribolta://link?server=https://relay.scribolta.invalid/scribolta&code=" + "c" * 32
    opener = d.run(["xdg-open", link], timeout=30)
    if opener.returncode != 0:
        raise Failure(f"xdg-open failed: {opener.stderr.strip()}")
    title = "Scribolta · Collega questo PC"
    wait_for(lambda: d.find_windows(title), 20, "no consent box appeared")
    time.sleep(0.5)
    d.screenshot("consent")
    # One box, from the running copy: the second copy ended.
    if len(d.find_windows(title)) != 1:
        raise Failure("more than one consent box")
    wait_for(lambda: running_copies(p.program) == 1, 10,
             f"{running_copies(p.program)} copies of the program run")
    # No: nothing changes, the box goes and the program runs on.
    d.xdotool("windowactivate", "--sync", d.find_windows(title)[0])
    d.xdotool("key", "Escape")
    wait_for(lambda: not d.find_windows(title), 10, "the consent box stayed")
    if p.proc.poll() is not None:
        raise Failure("the program ended")
    folder = os.path.join(d.env["XDG_DATA_HOME"], "ScriboltaBeta")
    if os.path.exists(os.path.join(folder, "teams-pc.bin")):
        raise Failure("a refused link was stored")


def running_copies(program):
    count = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode(errors="replace")
        except OSError:
            continue
        count += argv0 == program
    return count



def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def colour_near(image, x, y, colour, radius=6, tolerance=40):
    return sum(1 for yy in range(y - radius, y + radius + 1) for xx in range(x - radius, x + radius + 1)
               if close_to(image.pixel(xx, yy), colour, tolerance))


class BrowserSide:
    """tests/browser/desktopShare.mjs: a colleague's panel in Chromium that
    joins the program's session; JSON lines out, commands in."""

    def __init__(self, p, presenter_url):
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        env = dict(os.environ)
        env["SCRIBOLTA_PANEL_PAIR"] = p.panel_pair
        self.log = open(os.path.join(p.desktop.work, "browser-side.log"), "w")
        self.proc = subprocess.Popen(
            ["node", os.path.join(root, "tests", "browser", "desktopShare.mjs"), presenter_url],
            cwd=root, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
            text=True, bufsize=1)
        p.desktop.procs.append(("browser-side", self.proc))

    def event(self, name, seconds):
        import select
        deadline = time.time() + seconds
        while time.time() < deadline:
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, deadline - time.time()))
            if not ready:
                break
            line = self.proc.stdout.readline()
            if not line:
                raise Failure(f"the browser side ended while waiting for {name}")
            got = json.loads(line)
            if got.get("event") == "failed":
                raise Failure(f"browser side: {got.get('error')}")
            if got.get("event") == name:
                return got
        raise Failure(f"the browser side sent no {name} within {seconds} s")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()


def case_shared_session(p):
    d = p.desktop
    p.click_button(147)
    wait_for(lambda: os.path.exists(d.browser_log) and open(d.browser_log).read().strip(), 15,
             "the people button opened no browser")
    side = BrowserSide(p, open(d.browser_log).read().split()[0])
    joined = side.event("joined", 90)
    host, guest = hex_colour(joined["host"]), hex_colour(joined["guest"])

    # The avatars strip: bottom-left of the shared monitor, two members.
    strip = (14 + 4, SCREEN_H - 78 - 4)
    wait_for(lambda: close_to(d.screenshot("avatars").pixel(*strip), (23, 28, 37), 6), 5,
             "no avatars strip at the bottom left of the shared monitor")
    image = d.screenshot("avatars")
    # Above the initials, inside each circle.
    top = SCREEN_H - 78 - 51
    if colour_near(image, 14 + 25, top + 13, host, radius=3) < 10 or \
            colour_near(image, 14 + 68, top + 13, guest, radius=3) < 10:
        raise Failure("the avatars do not show both members in their colours")

    # The presenter draws; the colleague's viewer must show it within a
    # second of the stroke passing the point.
    p.key("ctrl+alt+1")
    d.xdotool("mousemove", *PATH[0])
    time.sleep(0.2)
    d.xdotool("mousedown", 1)
    for x, y in PATH[1:3]:
        d.xdotool("mousemove", x, y)
    side.send(f"drawn {PATH[2][0] / SCREEN_W} {PATH[2][1] / SCREEN_H}")
    for x, y in PATH[3:]:
        d.xdotool("mousemove", x, y)
    d.xdotool("mouseup", 1)
    seen = side.event("seen", 10)
    print(f"the viewer showed the stroke {seen['ms']} ms after it passed the point")
    if seen["ms"] > 1000:
        raise Failure(f"the viewer showed the stroke after {seen['ms']} ms")
    if colour_near(d.screenshot("presenter-drew"), *PATH[2], host) < 4:
        raise Failure("the presenter's stroke is not on the overlay in the session colour")

    # The colleague draws; the mark shows on the presenter's real screen.
    drew = side.event("guestDrew", 30)
    points = [(int(x * SCREEN_W), int(y * SCREEN_H)) for x, y in drew["points"]]
    wait_for(lambda: sum(1 for x, y in points if colour_near(d.screenshot("colleague-drew"), x, y, guest) >= 4)
             >= len(points) * 0.8, 5, "the colleague's mark is not on the presenter's overlay")
    side.send("quit")
    side.proc.wait(30)

# ---- installing, the package and the tray ----

def answer_message_box(d, env_label):
    """Waits for the program's message box, keeps a picture of it and
    presses its OK button with the keyboard."""
    wait_for(lambda: d.find_windows("^ScriboltaBeta$"), 20, f"no message box after {env_label}")
    d.screenshot(env_label)

    def answered():
        # The box's window may be one of several of that name (Qt's own
        # helpers), and gone by the time the key arrives.
        for box in d.find_windows("^ScriboltaBeta$"):
            d.run(["xdotool", "windowactivate", "--sync", box])
            d.run(["xdotool", "key", "Return"])
        return not d.find_windows("^ScriboltaBeta$")

    wait_for(answered, 20, f"the message box after {env_label} did not close")


def run_with_message(d, argv, env, label):
    """Runs the program with a switch that reports in a message box, and
    answers the box; the switch must end the program."""
    log = open(os.path.join(d.work, label + ".log"), "w")
    proc = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        answer_message_box(d, label)
        proc.wait(20)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    if proc.returncode != 0:
        raise Failure(f"{' '.join(argv)} ended with {proc.returncode}")


def running_toolbar_pid(d):
    """The process of the one toolbar on the screen, once it shows."""
    wait_for(lambda: len(d.find_windows("^Scribolta · (Ctrl|Disegna)")) == 1, 20,
             "no toolbar appeared")
    return int(d.xdotool("getwindowpid", d.find_windows("^Scribolta · (Ctrl|Disegna)")[0]).strip())


def launch(d, argv, env):
    """Runs a launcher; the program it starts keeps the launcher's output
    open, so that goes to a file rather than to a pipe we would wait on."""
    with open(os.path.join(d.work, "launcher.log"), "w") as log:
        result = subprocess.run(argv, env=env, stdout=log, stderr=subprocess.STDOUT, timeout=20)
    if result.returncode != 0:
        raise Failure(f"{' '.join(argv)} failed: {open(os.path.join(d.work, 'launcher.log')).read()}")


def quit_copy(d, program, pid, env):
    subprocess.run([program, "--quit"], env=env, timeout=20, check=True)
    wait_for(lambda: not os.path.exists(f"/proc/{pid}") or
             open(f"/proc/{pid}/stat").read().split(")")[-1].split()[0] == "Z",
             15, f"the copy {pid} did not end after --quit")


def case_install_and_launch(p):
    """--install in a data folder whose path has a quote, a space and a "%":
    the running copy closes, the installed copy starts; the desktop's own
    launcher starts it again from the menu entry, in the data folder; and
    --uninstall leaves no launcher, icon or program behind."""
    d = p.desktop
    data = os.path.join(d.work, "it's 100% data")
    env = dict(d.env, XDG_DATA_HOME=data)
    folder = os.path.join(data, "ScriboltaBeta")
    target = os.path.join(folder, "scribolta")
    desktop_folder = os.path.join(d.work, "Desktop")
    launchers = [os.path.join(data, "applications", "ScriboltaBeta.desktop"),
                 os.path.join(desktop_folder, "ScriboltaBeta.desktop")]

    run_with_message(d, [p.program, "--install"], env, "install-message")
    try:
        p.proc.wait(10)
    except subprocess.TimeoutExpired:
        raise Failure("installing did not close the running copy")
    for path in launchers + [target, os.path.join(data, "icons/hicolor/256x256/apps/scribolta.png")]:
        if not os.path.exists(path):
            raise Failure(f"installing wrote no {path}")
    pid = running_toolbar_pid(d)
    if os.readlink(f"/proc/{pid}/exe") != target:
        raise Failure(f"the copy started after installing is {os.readlink(f'/proc/{pid}/exe')}")
    quit_copy(d, target, pid, env)

    # The menu's entry as the desktop starts it, found by its name in the
    # applications folder of XDG_DATA_HOME.
    launch(d, ["gtk-launch", "ScriboltaBeta"], env)
    pid = running_toolbar_pid(d)
    time.sleep(1)  # its first paint, for the picture
    d.screenshot("launched")
    if os.readlink(f"/proc/{pid}/exe") != target or os.readlink(f"/proc/{pid}/cwd") != folder:
        raise Failure(f"the launcher started {os.readlink(f'/proc/{pid}/exe')} "
                      f"in {os.readlink(f'/proc/{pid}/cwd')}")
    quit_copy(d, target, pid, env)

    run_with_message(d, [p.program, "--uninstall"], env, "uninstall-message")
    left = [path for path in launchers + [target] if os.path.exists(path)]
    for root, _, files in os.walk(os.path.join(data, "icons")):
        left += [os.path.join(root, name) for name in files]
    if left:
        raise Failure(f"uninstalling left {left}")


def tray_icon_shown(d):
    """Whether the program's icon (its red stroke) shows in the tray at the
    bottom right."""
    image = d.screenshot()
    return any(close_to(image.pixel(x, y), RED, 60)
               for y in range(SCREEN_H - 40, SCREEN_H, 2) for x in range(SCREEN_W - 200, SCREEN_W, 2))


def start_tray(d):
    return d.spawn(["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                    "--width", "200", "--heighttype", "pixel", "--height", "32",
                    "--SetDockType", "true", "--transparent", "false", "--tint", "0xffffff"], "trayer")


def case_tray_returns_after_restart(p):
    """The icon appears when a notification area starts, and comes back when
    it is killed and started again, without restarting the program."""
    d = p.desktop
    if not shutil.which("trayer"):
        raise Failure("missing tool: trayer (scripts/setup.sh installs it)")
    tray = start_tray(d)
    wait_for(lambda: tray_icon_shown(d), 20, "the tray icon did not appear")
    d.screenshot("tray-before")
    tray.kill()
    tray.wait()
    wait_for(lambda: not tray_icon_shown(d), 10, "the icon stayed after the tray was killed")
    start_tray(d)
    wait_for(lambda: tray_icon_shown(d), 20, "the tray icon did not come back")
    d.screenshot("tray-after")
    if p.proc.poll() is not None:
        raise Failure("the program ended with the tray")


def case_packaged_program(p):
    """The program installed from the package runs; its --uninstall points to
    the package manager and touches nothing; the package's launcher starts it."""
    d = p.desktop
    pid = running_toolbar_pid(d)
    folder = os.path.join(d.env["XDG_DATA_HOME"], "ScriboltaBeta")
    before = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    run_with_message(d, [p.program, "--uninstall"], d.env, "packaged-uninstall-message")
    after = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    if p.proc.poll() is not None or after != before:
        raise Failure(f"--uninstall of the package changed things: {before} -> {after}")
    quit_copy(d, p.program, pid, d.env)
    launch(d, ["gtk-launch", "scribolta"], d.env)
    pid = running_toolbar_pid(d)
    d.screenshot("packaged-launched")
    if os.readlink(f"/proc/{pid}/exe") != p.program:
        raise Failure(f"the package's launcher started {os.readlink(f'/proc/{pid}/exe')}")
    quit_copy(d, p.program, pid, d.env)


# name: (case, compositor, window manager)
CASES = {
    "draw": (case_draw, True, True),
    "mouse_click_through": (case_mouse_click_through, True, True),
    "undo": (case_undo, True, True),
    "toolbar_toggle": (case_toolbar_toggle, True, True),
    "quit_saves_position": (case_quit_saves_position, True, True),
    "quit_and_start_without_display": (case_quit_and_start_without_display, True, True),
    "draw_without_compositor": (case_draw_without_compositor, False, True),
    "desktop_usable_at_start": (case_desktop_usable_at_start, True, True),
    "toolbar_clicks": (case_toolbar_clicks, True, True),
    "toolbar_clicks_without_compositor": (case_toolbar_clicks, False, True),
    "toolbar_clicks_without_window_manager": (case_toolbar_clicks, True, False),
    "toolbar_clicks_bare_x": (case_toolbar_clicks, False, False),
    "capture_lost": (case_capture_lost, True, True),
    "strokes_under_load": (case_strokes_under_load, True, True),
    "strokes_under_load_without_compositor": (case_strokes_under_load, False, True),
    "highlighter_see_through_without_compositor": (case_highlighter_see_through_without_compositor, False, True),
    "tooltip_while_another_program_is_active": (case_tooltip_while_another_program_is_active, True, True),
    "capture_lost_without_compositor": (case_capture_lost_without_compositor, False, True),
    "text_note": (case_text_note, True, True),
    "clipboard_ink": (case_clipboard_ink, True, True),
    "clipboard_text": (case_clipboard_text, True, True),
    "clipboard_owner_never_answers": (case_clipboard_owner_never_answers, True, True),
    "pencil_case_shape": (case_pencil_case_shape, True, True, CASE_SETTINGS),
    "pencil_case_shape_without_compositor": (case_pencil_case_shape, False, True, CASE_SETTINGS),
    "pencil_case_fold_and_drag": (case_pencil_case_fold_and_drag, True, True, CASE_SETTINGS),
    "pencil_case_fold_and_drag_without_compositor": (case_pencil_case_fold_and_drag, False, True, CASE_SETTINGS),
    "pencil_case_clicks": (case_pencil_case_clicks, True, True, CASE_SETTINGS),
    "pencil_case_clicks_without_compositor": (case_pencil_case_clicks, False, True, CASE_SETTINGS),
    "save_png_while_drawing": (case_save_png_while_drawing, True, True),
    "notebook_survives_restart": (case_notebook_survives_restart, True, True),
    "notebook_drops_stroke_when_deactivated": (case_notebook_drops_stroke_when_deactivated, True, True),
    "notebook_survives_kills": (case_notebook_survives_kills, True, True),
    "track_scrolled_page": (case_track_scrolled_page, True, True),
    "track_chromium_page": (case_track_chromium_page, True, True),
    "screenshot_clears_ink": (case_screenshot_clears_ink, True, True),
    "people_button_opens_panel": (case_people_button_opens_panel, True, True),
    "ai_button_opens_studio": (case_ai_button_opens_studio, True, True),
    "install_and_launch": (case_install_and_launch, True, True),
    "tray_returns_after_restart": (case_tray_returns_after_restart, True, True),
    "packaged_program": (case_packaged_program, True, True),
    "teams_link_asks_consent": (case_teams_link_asks_consent, True, True),
    "shared_session": (case_shared_session, True, True),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--screenshot", required=True, help="the e2e_screenshot tool")
    parser.add_argument("--silent-owner", help="the e2e_silent_owner tool")
    parser.add_argument("--scroll-page", help="the e2e_scroll_page tool")
    parser.add_argument("--panel-pair", help="tests/browser's panel_pair tool")
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--keep", action="store_true", help="keep the screenshots and logs")
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xcompmgr", "xdotool", "xprop", "xclip", "xdg-open", "xdg-mime"):
        if not shutil.which(tool):
            print(f"missing tool: {tool} (scripts/setup.sh installs it)")
            return 1
    work = tempfile.mkdtemp(prefix="scribolta-e2e-")
    run, compositor, window_manager, *settings = CASES[args.case]
    desktop = None
    ok = False
    try:
        desktop = Desktop(work, os.path.abspath(args.screenshot), compositor, window_manager)
        program = Program(desktop, os.path.abspath(args.program), os.path.abspath(args.recorder), *settings)
        program.silent_owner = args.silent_owner and os.path.abspath(args.silent_owner)
        program.scroll_page = args.scroll_page and os.path.abspath(args.scroll_page)
        program.panel_pair = args.panel_pair and os.path.abspath(args.panel_pair)
        run(program)
        ok = True
        print(f"e2e {args.case}: passed")
    except Failure as failure:
        print(f"e2e {args.case}: FAILED: {failure}")
        for name in ("program", "recorder", "openbox", "xcompmgr", "xvfb", "browser-side"):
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
            for name in os.listdir(work):
                if name.endswith(".ppm"):
                    with open(os.path.join(work, name), "rb") as ppm:
                        parse_ppm(ppm.read()).save_png(os.path.join(work, name[:-4] + ".png"))
            print(f"screenshots and logs in {work}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
