#!/usr/bin/env python3
"""velandrix control in a real terminal (tmux) and in its line mode, against velandrix simulate
on a pseudo-terminal: the frames that keys and commands send, as the simulator's log shows them.

    terminal_tests.py CASE --velandrix PATH

Each case starts its own simulator and its own tmux server (a socket of its own, so cases run
in parallel) and ends within its waits. Exit status 77 skips a case: no tmux, or a velandrix
without the simulate subcommand.
"""
import argparse
import json
import os
import re
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
WAIT = 10.0  # seconds for anything to show, on a loaded machine too


class Failure(Exception):
    pass


def wait_for(what, check, timeout=WAIT):
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


class Simulator:
    """velandrix simulate DEF --pty (or another line): its first line is where the camera is,
    then one JSON event a line."""

    def __init__(self, velandrix, definition, line=("--pty",)):
        self.process = subprocess.Popen([velandrix, "simulate", definition] + list(line),
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()
        self.path = wait_for("where the simulator is", lambda: self._first())

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.strip())

    def _first(self):
        with self.lock:
            return self.lines[0] if self.lines else None

    def events(self):
        with self.lock:
            return [json.loads(line) for line in self.lines[1:] if line.startswith("{")]

    def frames(self):
        """(function, parameter) of each frame received, in order."""
        return [(event["function"], event["parameter"]) for event in self.events()
                if event["kind"] != "state"]

    def wait_for_frame(self, function, count=1):
        return wait_for(function + " in the simulator's log", lambda: sum(
            1 for frame in self.frames() if frame[0] == function) >= count)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=WAIT)


class Terminal:
    """A tmux session of its own, 100 x 30 unless told, that runs the command and then says how
    it ended: whether the terminal settings are back as they were, and the exit status."""

    def __init__(self, name, command, size=(100, 30)):
        self.socket = "velandrix-control-%s-%d" % (name, os.getpid())
        wrapped = ('before=$(stty -g); %s; status=$?; '
                   'if [ "$(stty -g)" = "$before" ]; then echo "restored, exit $status"; '
                   'else echo "NOT restored, exit $status"; fi; sleep 60'
                   % " ".join(shlex.quote(word) for word in command))
        self.tmux("new-session", "-d", "-x", str(size[0]), "-y", str(size[1]), wrapped)
        self.socket_path = self.tmux("display-message", "-p", "#{socket_path}").strip()

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-f", "/dev/null", "-L", self.socket] + list(arguments),
                              check=True, capture_output=True, text=True, timeout=WAIT).stdout

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def styled_screen(self):
        """The screen with its attributes as escape sequences (ESC [ 2 m: dim)."""
        return self.tmux("capture-pane", "-p", "-e")

    def wait_for_text(self, pattern, timeout=WAIT):
        try:
            return wait_for(repr(pattern) + " on the screen",
                            lambda: re.search(pattern, self.screen()), timeout)
        except Failure:
            raise Failure("no %r on the screen:\n%s" % (pattern, self.screen()))

    def program_pid(self):
        """The pid of the program that the pane's shell runs."""
        shell = self.tmux("display-message", "-p", "#{pane_pid}").strip()
        children = wait_for("the program's pid", lambda: open(
            "/proc/%s/task/%s/children" % (shell, shell)).read().split())
        return int(children[0])

    def alternate_screen(self):
        return self.tmux("display-message", "-p", "#{alternate_on}").strip() == "1"

    def expect_restored(self):
        self.wait_for_text(r"restored, exit \d+")
        if "NOT restored" in self.screen() or self.alternate_screen():
            raise Failure("the terminal was not restored:\n" + self.screen())
        return int(re.search(r"restored, exit (\d+)", self.screen()).group(1))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True,
                       timeout=WAIT)
        # The server leaves its socket behind.
        if os.path.exists(self.socket_path):
            os.unlink(self.socket_path)


def expect(condition, message):
    if not condition:
        raise Failure(message)


# Longer than the tool's default, so that keys sent one by one through tmux on a busy host (under
# a sanitizer, say) still come as one held key.
RELEASE_MS = 1000


def control_command(velandrix, definition, simulator, release_ms=RELEASE_MS):
    return [velandrix, "control", definition, "--port", simulator.path,
            "--release-ms", str(release_ms)]


def case_move_stops_after_release(velandrix, simulator, terminal):
    """A move lasts while its key repeats, is sent once, and stops within the release time."""
    terminal.wait_for_text("line open")
    first = time.monotonic()
    for _ in range(12):
        terminal.keys("Left")
        time.sleep(0.05)
    last = time.monotonic()
    simulator.wait_for_frame("PANTILTSTOP")
    stopped = time.monotonic()
    expect(simulator.frames() == [("PANLEFT", 3), ("PANTILTSTOP", 0)],
           "frames: %r" % simulator.frames())
    events = simulator.events()
    lasted = events[1]["time"] - events[0]["time"]
    expect(lasted >= (last - first), "the move stopped while its key repeated: %.3f s" % lasted)
    # The release time and what it takes the frame to reach the log, with room for a busy host.
    expect(stopped - last < RELEASE_MS / 1000 + 1.0,
           "the stop came %.3f s after the last key" % (stopped - last))
    # Three fifths of Pelco-D's fastest pan speed 3F: 26, a speed between the text's fixed lines.
    terminal.wait_for_text(r"VPANLEFT 0 +FF 01 00 04 26 00 2B")
    terminal.wait_for_text(r"PANTILTSTOP 0 +FF 01 00 00 00 00 01")
    terminal.keys("q")
    expect(terminal.expect_restored() == 0, "exit status")
    simulator.wait_for_frame("PANTILTSTOP", 2)  # q stops first


def case_held_key_without_stutter(velandrix, simulator, terminal):
    """With the default times, a key held as a terminal repeats it (the first repeat after
    500 ms, then every 33 ms) makes one move and one stop."""
    screen = Terminal("held", [velandrix, "control", "PELCO_PELCO-D", "--port", simulator.path])
    try:
        screen.wait_for_text("line open")
        screen.keys("Left")
        time.sleep(0.5)
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            screen.keys("Left")
            time.sleep(0.033)
        simulator.wait_for_frame("PANTILTSTOP")
        time.sleep(0.3)  # a second move would come within the release time
        expect(simulator.frames() == [("PANLEFT", 3), ("PANTILTSTOP", 0)],
               "frames: %r" % simulator.frames())
        screen.keys("q")
        screen.expect_restored()
    finally:
        screen.close()


def case_screen_fits(velandrix, simulator, terminal):
    """At 80 x 24 and 132 x 43 every key and the message line are on the screen whole, and the
    help pages through what does not fit."""
    cells = [("arrows h j k l", "pan, tilt"), ("space", "stop"), ("N s", "store preset N"),
             ("q", "quit"), ("H", "home"), ("?", "help"), ("g", "go to position"),
             ("w", "watch position"), ("a", "camera address")]
    for width, height in ((80, 24), (132, 43)):
        screen = Terminal("fits-%d" % width,
                          [velandrix, "control", "PELCO_PELCO-D", "--port", simulator.path],
                          (width, height))
        try:
            screen.wait_for_text("line open")
            shown = screen.screen()
            lines = shown.splitlines()
            expect(len(lines) <= height and all(len(line) <= width for line in lines), shown)
            for keys, what in cells:
                expect(re.search(r"(^|  )%s +%s( |$)" % (re.escape(keys), re.escape(what)),
                                 shown, re.M),
                       "%dx%d: no %r:\n%s" % (width, height, keys, shown))
            expect("Message:" in shown and "Last frames sent" in shown, shown)
            # The help, page by page: each of its texts whole on some page.
            pages = ""
            screen.keys("?")
            page = screen.wait_for_text(r"Help, page 1 of (\d+)")
            for number in range(1, int(page.group(1)) + 1):
                screen.wait_for_text(r"Help, page %d of" % number)
                pages += screen.screen()
                screen.keys("?")
            wait_for("the help closed", lambda: "Help, page" not in screen.screen())
            words = " ".join(line[20:].strip() for line in pages.splitlines())
            for text in ("recall, store, clear preset N (type the digits, then the letter)",
                         "waits 600 ms for the first repeat"):
                expect(text in " ".join(words.split()), "%dx%d help:\n%s" % (width, height, pages))
            screen.keys("q")
            screen.expect_restored()
        finally:
            screen.close()


def case_preset_stored_and_recalled(velandrix, simulator, terminal):
    terminal.wait_for_text("line open")
    terminal.keys("3", "s")
    terminal.wait_for_text("preset 3 stored")
    terminal.keys("k")
    simulator.wait_for_frame("PANTILTSTOP")
    terminal.keys("3", "g")
    terminal.wait_for_text("preset 3 recalled")
    simulator.wait_for_frame("PRESETGOTO")
    expect(simulator.frames() == [("PRESETSET", 3), ("TILTUP", 3), ("PANTILTSTOP", 0),
                                  ("PRESETGOTO", 3)], "frames: %r" % simulator.frames())
    expect("3" in simulator.events()[-1]["state"]["presets"], "preset 3 is not stored")
    terminal.wait_for_text(r"speed 38 of 63")  # the digits were a preset number, not a speed
    # < and > step through the camera's own speeds, within its range.
    terminal.keys(">")
    terminal.wait_for_text(r"speed 39 of 63")
    terminal.keys("<", "<")
    terminal.wait_for_text(r"speed 37 of 63")
    terminal.keys("5", ">")
    terminal.wait_for_text(r"speed 63 of 63")
    terminal.keys("q")
    terminal.expect_restored()


def case_position_shown(velandrix, simulator, terminal):
    """The position on the screen is the simulator's, in units and degrees."""
    terminal.wait_for_text("line open")
    terminal.keys("5")
    for _ in range(8):
        terminal.keys("l")
        time.sleep(0.05)
    simulator.wait_for_frame("PANRIGHT", 1)
    wait_for("the stop", lambda: len(simulator.frames()) >= 2)
    time.sleep(0.3)
    terminal.keys("p")
    shown = terminal.wait_for_text(
        r"Position: +pan (-?\d+) \([\d.]+ deg\), tilt (-?\d+) \([\d.]+ deg\)")
    request = [event for event in simulator.events() if event["function"] == "REQUESTABSOLUTEPTZ"]
    expect(len(request) == 1, "requests: %r" % request)
    state = request[0]["state"]
    expect((int(shown.group(1)), int(shown.group(2))) == (state["pan"], state["tilt"]),
           "shown %s, %s; the simulator is at %r" % (shown.group(1), shown.group(2), state))
    expect(state["pan"] != simulator.events()[0]["state"]["pan"], "the camera did not pan")
    terminal.keys("q")
    terminal.expect_restored()


def case_goto_watch_address(velandrix, simulator, terminal):
    """g goes to a typed position, w asks for the position every second, a drives another
    camera: as the simulator (cameras 1 and 2) logs them."""
    camera = Simulator(velandrix, "DYNACOLOR_DYNACOLOR", ["--pty", "-a", "1", "-a", "2"])
    screen = Terminal("goto", control_command(velandrix, "DYNACOLOR_DYNACOLOR", camera))
    try:
        screen.wait_for_text("line open")
        screen.keys("g")
        screen.wait_for_text(r"go to PAN TILT \[ZOOM\]")
        screen.keys("1", "8", "0", "x", "space", "4", "5", "Enter")  # x is no number: left out
        camera.wait_for_frame("SETABSOLUTEPT")
        moved = [e for e in camera.events() if e["function"] == "SETABSOLUTEPT"][0]
        expect(moved["target"]["pan"] == 801 and moved["target"]["tilt"] == 123, repr(moved))
        screen.keys("w")
        screen.wait_for_text("watching the position")
        camera.wait_for_frame("REQUESTABSOLUTEPTZ", 2)
        requests = [e for e in camera.events() if e["function"] == "REQUESTABSOLUTEPTZ"]
        between = requests[1]["time"] - requests[0]["time"]
        expect(0.8 < between < 2.0, "the position was asked for %.3f s apart" % between)
        shown = screen.wait_for_text(r"Position: +pan (\d+) \([\d.]+ deg\), tilt (\d+)")
        logged = [(e["state"]["pan"], e["state"]["tilt"]) for e in requests]
        expect((int(shown.group(1)), int(shown.group(2))) in logged,
               "shown %s; the simulator was at %r" % (shown.group(0), logged))
        # The watch's requests are counted, not listed among the frames sent.
        screen.wait_for_text(r"watching the position \(asked [2-9]\d* times, not listed\)")
        expect("REQUESTABSOLUTEPTZ" not in screen.screen(), screen.screen())
        screen.keys("w")
        screen.keys("a", "2", "5", "6", "Enter")
        screen.wait_for_text("the address is a number from 0 to 255")
        screen.keys("a", "2", "Enter")
        screen.wait_for_text("address 2   line")
        screen.keys("Left")
        wait_for("a pan of camera 2", lambda: any(
            e["function"] == "PANLEFT" and e["address"] == 2 and e["parameter"] == 3
            for e in camera.events()))
        screen.keys("q")
        screen.expect_restored()
        stop = camera.events()[-1]
        expect(stop["address"] == 2 and not stop["state"]["moving"]["pan"], repr(stop))
    finally:
        screen.close()
        camera.kill()


def case_line_mode_goto_and_address(velandrix, simulator, terminal):
    """goto and address in the line mode, and their mistakes."""
    camera = Simulator(velandrix, "DYNACOLOR_DYNACOLOR", ["--pty", "-a", "1", "-a", "2"])
    try:
        commands = ("goto 180 45\ngoto 1\ngoto x 2\naddress 256\naddress 2\nleft 2\n"
                    "goto 0 0 50\n")
        run = subprocess.run([velandrix, "control", "DYNACOLOR_DYNACOLOR", "--port", camera.path],
                             input=commands, capture_output=True, text=True, timeout=20)
        expect(run.returncode == 1, "exit %d" % run.returncode)
        expect(run.stderr.splitlines()[:3] == [
            "goto 1: goto takes PAN TILT [ZOOM]: degrees, degrees and percent",
            'goto x 2: "x" is not a number',
            'address 256: an address "256" is not a number from 0 to 255'], run.stderr)
        sent = re.findall(r"^sent (\w+) (\d+): ", run.stdout, re.M)
        expect("address 2" in run.stdout.splitlines(), run.stdout)
        wait_for("every frame in the log", lambda: len(camera.frames()) >= len(sent))
        logged = [(e["function"], e["address"]) for e in camera.events()]
        expect(logged[0] == ("SETABSOLUTEPT", 1) and ("PANLEFT", 2) in logged, repr(logged))
        expect(camera.events()[0]["target"]["pan"] == 801, repr(camera.events()[0]))
    finally:
        camera.kill()


def case_menu_keys(velandrix, simulator, terminal):
    """o opens the menu; arrows, Enter and Esc as a terminal sends them navigate and close it."""
    terminal.wait_for_text("line open")
    terminal.keys("o")
    terminal.wait_for_text("MENU OPEN")
    terminal.keys("Left")
    terminal.keys("j")
    terminal.keys("Enter")
    terminal.keys("Escape")
    wait_for("the menu closed", lambda: "MENU OPEN" not in terminal.screen())
    simulator.wait_for_frame("OSDOFF")
    # Opening the menu stops the camera first (speed 0 of DynaColor's PANLEFT).
    expect(simulator.frames() == [("PANLEFT", 0), ("ZOOMSTOP", 0), ("OSDON", 0), ("OSDLEFT", 0),
                                  ("OSDDOWN", 0), ("OSDENTER", 0), ("OSDOFF", 0)],
           "frames: %r" % simulator.frames())
    terminal.keys("q")
    terminal.expect_restored()


def case_greyed_key_sends_nothing(velandrix, simulator, terminal):
    """Samsung has no home and no position request: their keys are dim, and say so."""
    terminal.wait_for_text("line open")
    styled = terminal.styled_screen()
    dim = "\x1b[2m"
    for key in (r"H +home", r"p +position", r"w +watch position", r"g +go to position"):
        expect(re.search(re.escape(dim) + key, styled), "%r is not greyed:\n%s" % (key, styled))
    for key in (r"\+ - +zoom in, out", r"N s +store preset N"):
        expect(re.search(key, styled) and not re.search(re.escape(dim) + key, styled),
               "%r is greyed:\n%s" % (key, styled))
    terminal.keys("H")
    terminal.wait_for_text(r"the definition has no home \(PANTILTHOME\)")
    terminal.keys("p")
    terminal.wait_for_text(r"the definition has no position request")
    time.sleep(0.3)  # a frame that should not come: no condition to poll for, so a short wait
    expect(simulator.frames() == [], "frames: %r" % simulator.frames())
    terminal.keys("q")
    terminal.expect_restored()


def case_lost_line(velandrix, simulator, terminal):
    """The simulator goes away: the screen says so, keys do no harm, q still restores."""
    terminal.wait_for_text("line open")
    # Holding the slave keeps the pseudo-terminal's number from going to another test's
    # simulator, which the retries would then open.
    held = os.open(simulator.path, os.O_RDWR | os.O_NOCTTY)
    try:
        simulator.kill()
        terminal.keys("space")  # the stop written to the line finds it gone, if no read did yet
        terminal.wait_for_text("LINE LOST: .*retrying every second")
        terminal.keys("Left", "+", "3", "g", "p")
        time.sleep(1.2)  # what is tested: the line stays lost across a retry (once a second)
        terminal.wait_for_text("LINE LOST")
        terminal.keys("q")
        expect(terminal.expect_restored() == 0, "exit status")
    finally:
        os.close(held)


# So long that only a way out can have stopped a held key within the tests' waits.
LONG_RELEASE_MS = 10000


def held_move_stopped(simulator, why):
    """PANLEFT, then the stop of the way out, and a camera that is still."""
    simulator.wait_for_frame("PANTILTSTOP")
    expect(simulator.frames() == [("PANLEFT", 3), ("PANTILTSTOP", 0)],
           "%s: frames %r" % (why, simulator.frames()))
    events = simulator.events()
    expect(not any(events[-1]["state"]["moving"].values()), "%s: %r" % (why, events[-1]))
    expect(events[-1]["time"] - events[0]["time"] < LONG_RELEASE_MS / 1000 / 2,
           "%s: the release timer stopped it, not the way out" % why)


def case_signals_restore(velandrix, simulator, terminal):
    """Ctrl-C, SIGTERM, SIGHUP and a terminal that goes away, each while a key holds a move: a
    stop, and the terminal as it was."""
    ways = [
        ("Ctrl-C", lambda screen: screen.keys("C-c")),
        ("SIGTERM", lambda screen: os.kill(screen.program_pid(), signal.SIGTERM)),
        ("SIGHUP", lambda screen: os.kill(screen.program_pid(), signal.SIGHUP)),
        ("lost terminal", None),
    ]
    for number, (why, leave) in enumerate(ways):
        camera = Simulator(velandrix, "PELCO_PELCO-D")
        screen = Terminal("signals-%d" % number,
                          control_command(velandrix, "PELCO_PELCO-D", camera,
                                          LONG_RELEASE_MS))
        try:
            screen.wait_for_text("line open")
            screen.keys("Left")
            camera.wait_for_frame("PANLEFT")
            if leave:
                leave(screen)
                screen.expect_restored()
            else:
                screen.close()  # the pane's terminal is gone: its processes get SIGHUP
            held_move_stopped(camera, why)
        finally:
            screen.close()
            camera.kill()


def case_line_mode_ways_out(velandrix, simulator, terminal):
    """The end of the input, quit, Ctrl-C, SIGTERM and SIGHUP during moves: the line mode stops
    pan, tilt, zoom and focus, prints the stops it sent, and leaves the camera still."""
    ways = [("end of input", None), ("quit", "quit\n"), ("Ctrl-C", signal.SIGINT),
            ("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)]
    for why, leave in ways:
        camera = Simulator(velandrix, "PELCO_PELCO-D")
        control = subprocess.Popen([velandrix, "control", "PELCO_PELCO-D", "--port",
                                    camera.path], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            control.stdin.write("left 3\nzoom in 2\nfocus far\n")
            control.stdin.flush()
            wait_for("the moves in the log", lambda: len(camera.frames()) >= 3)
            if isinstance(leave, str):
                control.stdin.write(leave)
                control.stdin.flush()
            elif leave is None:
                control.stdin.close()
                control.stdin = None  # communicate() must not flush it
            else:
                control.send_signal(leave)
            out, err = control.communicate(timeout=WAIT)
        finally:
            if control.poll() is None:
                control.kill()
                control.wait(timeout=WAIT)
        try:
            expect(control.returncode == 0, "%s: exit %d, %s" % (why, control.returncode, err))
            sent = re.findall(r"^sent (\w+) ", out, re.M)
            expect(sent[3:] == ["PANTILTSTOP", "FOCUSSTOP"], "%s: %s" % (why, out))
            wait_for("the stops in the log", lambda: len(camera.frames()) >= 5)
            state = camera.events()[-1]["state"]
            expect(not any(state["moving"].values()) and state["focus"] == "stopped",
                   "%s: the camera is left %r" % (why, state))
        finally:
            camera.kill()


def case_line_mode(velandrix, simulator, terminal):
    """Commands one a line, without a terminal: what each sent, as the simulator got it."""
    commands = ("left 3\nsleep 300\nstop\npreset set 2\nbogus\nright 5\nsleep 200\n"
                "stop\npreset goto 2\nwhere\nquit\n")
    run = subprocess.run(control_command(velandrix, "DYNACOLOR_DYNACOLOR", simulator),
                         input=commands, capture_output=True, text=True, timeout=20)
    expect(run.returncode == 1, "exit status %d (bogus is not done)" % run.returncode)
    expect(run.stderr.splitlines()[0].startswith("bogus: unknown command"), run.stderr)
    sent = re.findall(r"^sent (\w+) (\d+): ", run.stdout, re.M)
    # DynaColor stops a pan with its speed 0, and its zoom with a stop of its own.
    expected = [("PANLEFT", 3), ("PANLEFT", 0), ("ZOOMSTOP", 0), ("PRESETSET", 2),
                ("PANRIGHT", 5), ("PANRIGHT", 0), ("ZOOMSTOP", 0), ("PRESETGOTO", 2),
                ("REQUESTABSOLUTEPTZ", 0)]
    expect([(f, int(p)) for f, p in sent] == expected, run.stdout)
    wait_for("every frame in the log", lambda: len(simulator.frames()) >= len(expected))
    expect(simulator.frames() == expected, "frames: %r" % simulator.frames())
    shown = re.search(r"^position: pan (-?\d+) \([\d.]+ deg\), tilt (-?\d+)", run.stdout, re.M)
    expect(shown, run.stdout)
    state = simulator.events()[-1]["state"]
    expect((int(shown.group(1)), int(shown.group(2))) == (state["pan"], state["tilt"]),
           "printed %s; the simulator is at %r" % (shown.group(0), state))


def case_line_mode_reconnects(velandrix, simulator, terminal):
    """A TCP camera goes away and comes back on its port: the line mode says so both times,
    fails the command in between, and sends the next one to the new camera."""
    first = Simulator(velandrix, "PELCO_PELCO-D", ["--tcp-listen", "127.0.0.1:0"])
    control = subprocess.Popen([velandrix, "control", "PELCO_PELCO-D", "--tcp", first.path],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, bufsize=1)
    errors = []
    threading.Thread(target=lambda: errors.extend(control.stderr), daemon=True).start()
    second = None
    try:
        control.stdin.write("left 1\n")
        control.stdin.flush()
        first.wait_for_frame("PANLEFT")
        first.kill()
        wait_for("the loss on stderr", lambda: any("line lost" in e for e in errors))
        control.stdin.write("left 2\n")
        control.stdin.flush()
        wait_for("left 2 refused", lambda: any(e.startswith("left 2: ") for e in errors))
        second = Simulator(velandrix, "PELCO_PELCO-D", ["--tcp-listen", first.path])
        wait_for("the line back", lambda: any(e.startswith("line back: ") for e in errors),
                 timeout=WAIT + 2)
        control.stdin.write("left 3\n")
        control.stdin.close()
        second.wait_for_frame("PANLEFT")
        expect(control.wait(timeout=WAIT) == 1, "exit status (left 2 was not done)")
        # The end of the input stops the pan on the line that is there.
        wait_for("the stop", lambda: len(second.frames()) >= 2)
        expect(second.frames() == [("PANLEFT", 3), ("PANTILTSTOP", 0)],
               "frames: %r" % second.frames())
        # left N moves at N fifths of the fastest: pan speeds 0D and 26 of 3F.
        expect(control.stdout.read().splitlines() == ["sent VPANLEFT 0: FF 01 00 04 0D 00 12",
                                                      "sent VPANLEFT 0: FF 01 00 04 26 00 2B",
                                                      "sent PANTILTSTOP 0: FF 01 00 00 00 00 01"],
               "output")
    finally:
        if control.poll() is None:
            control.kill()
        control.wait(timeout=WAIT)
        first.kill()
        if second:
            second.kill()


def case_command_line_errors(velandrix, simulator, terminal):
    """A command line that cannot be is usage (2), a line that cannot be opened not done (1):
    one line each, before any screen."""
    cases = [
        (["PELCO_PELCO-D"], 2, "give one line: --port DEVICE, --tcp HOST:PORT or --udp"),
        (["PELCO_PELCO-D", "--tcp", "cam"], 2, '"cam" has no port: give HOST:PORT'),
        (["PELCO_PELCO-D", "--tcp", "127.0.0.1:1", "--visca-ip"], 2, "--visca-ip runs over --udp"),
        (["PELCO_PELCO-D", "--port", "/dev/null"], 1, "/dev/null is not a terminal device"),
        (["PELCO_PELCO-X", "--port", "/dev/null"], 1, 'no built-in definition "PELCO_PELCO-X"'),
        (["PELCO_PELCO-D", "--port", "/dev/null", "--release-ms", "5"], 2, "--release-ms"),
    ]
    for arguments, status, message in cases:
        run = subprocess.run([velandrix, "control"] + arguments, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=WAIT)
        expect(run.returncode == status, "%r: exit %d" % (arguments, run.returncode))
        expect(len(run.stderr.splitlines()) == 1 and message in run.stderr,
               "%r: %r" % (arguments, run.stderr))
        expect(run.stdout == "", "%r: %r" % (arguments, run.stdout))


def js_event(kind, number, value):
    """A record of the kernel's joystick interface: time (ms), value, type, number."""
    return struct.pack("=IhBB", 0, value, kind, number)


JS_EVENT_AXIS = 0x02


def case_joystick(velandrix, simulator, terminal):
    """A FIFO of js_event records as the joystick: pushed left, the camera pans left with a speed
    byte in proportion; back in the centre, it stops; the FIFO's writer gone with the stick held,
    it stops too, the screen says so, and the keys go on working."""
    folder = tempfile.mkdtemp(prefix="velandrix-joystick-")
    fifo = os.path.join(folder, "js0")
    os.mkfifo(fifo)
    writer = os.open(fifo, os.O_RDWR)  # the FIFO has a writer before the tool opens it
    screen = Terminal("joystick", control_command(velandrix, "PELCO_PELCO-D", simulator) +
                      ["--joystick", fifo])
    try:
        screen.wait_for_text("joystick: pan 0.00 tilt 0.00 zoom 0.00")

        def pans():
            return [e for e in simulator.events() if e.get("function") == "PANLEFT"]

        def stops():
            return [e for e in simulator.events() if e.get("function") == "PANTILTSTOP"]

        # Beyond the dead zone of a tenth, the travel scaled to 0..1, times Pelco-D's pan 3F.
        for position, count in ((-16384, 1), (-24576, 2)):
            os.write(writer, js_event(JS_EVENT_AXIS, 0, position))
            wait_for("pan %d in the log" % count, lambda: len(pans()) >= count)
            travel = abs(position) / 32767
            expected = int((travel - 0.1) / 0.9 * 63 + 0.5)
            expect(pans()[-1]["speeds"]["pan"] == expected,
                   "pan speed %r for %d, not %d" % (pans()[-1]["speeds"], position, expected))
            screen.wait_for_text(r"joystick: pan -%.2f tilt 0\.00" % ((travel - 0.1) / 0.9))
            if count == 1:
                os.write(writer, js_event(JS_EVENT_AXIS, 0, 200))  # within the dead zone
                wait_for("the stop of the centre", lambda: len(stops()) >= 1)
        os.close(writer)
        writer = None
        wait_for("the stop of the lost joystick", lambda: len(stops()) >= 2)
        screen.wait_for_text(r"joystick lost: %s: end of file; its moves stopped" % re.escape(fifo))
        expect([e["function"] for e in simulator.events()] ==
               ["PANLEFT", "PANTILTSTOP", "PANLEFT", "PANTILTSTOP"],
               "frames: %r" % simulator.frames())
        expect(not any(simulator.events()[-1]["state"]["moving"].values()),
               "the camera is left %r" % simulator.events()[-1]["state"])
        screen.keys("Left")
        wait_for("a key's pan", lambda: len(pans()) >= 3)
        screen.keys("q")
        expect(screen.expect_restored() == 0, "exit status")
        wait_for("the stop after the key's pan", lambda: len(stops()) >= 3)
        expect(not any(simulator.events()[-1]["state"]["moving"].values()),
               "the camera is left %r" % simulator.events()[-1]["state"])
    finally:
        screen.close()
        if writer is not None:
            os.close(writer)
        os.unlink(fifo)
        os.rmdir(folder)


def case_line_mode_joystick(velandrix, simulator, terminal):
    """In the line mode the joystick's frames are printed as they go, and the end of the input
    with the stick held stops the camera on the way out."""
    folder = tempfile.mkdtemp(prefix="velandrix-joystick-")
    fifo = os.path.join(folder, "js0")
    os.mkfifo(fifo)
    writer = os.open(fifo, os.O_RDWR)
    control = subprocess.Popen(control_command(velandrix, "PELCO_PELCO-D", simulator) +
                               ["--joystick", fifo], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        os.write(writer, js_event(JS_EVENT_AXIS, 1, -32767))  # pushed forward: up
        simulator.wait_for_frame("TILTUP")
        out, err = control.communicate(timeout=WAIT)  # the end of the input
        expect(control.returncode == 0, "exit %d: %s" % (control.returncode, err))
        expect(out.splitlines() == ["sent TILTUP 5: FF 01 00 08 00 3F 48",
                                    "sent PANTILTSTOP 0: FF 01 00 00 00 00 01"], out)
        simulator.wait_for_frame("PANTILTSTOP")
        expect(not any(simulator.events()[-1]["state"]["moving"].values()),
               "the camera is left %r" % simulator.events()[-1]["state"])
    finally:
        if control.poll() is None:
            control.kill()
        control.wait(timeout=WAIT)
        os.close(writer)
        os.unlink(fifo)
        os.rmdir(folder)


# Each case: its function, the definition of the simulator on a pty that it is given (None: it
# starts its own), and whether it runs the UI in tmux (OWN_TERMINALS: in tmux sessions it starts).
OWN_TERMINALS = "own"
CASES = {
    "move": (case_move_stops_after_release, "PELCO_PELCO-D", True),
    "preset": (case_preset_stored_and_recalled, "PELCO_PELCO-D", True),
    "held-key": (case_held_key_without_stutter, "PELCO_PELCO-D", OWN_TERMINALS),
    "fits": (case_screen_fits, "PELCO_PELCO-D", OWN_TERMINALS),
    "position": (case_position_shown, "DYNACOLOR_DYNACOLOR", True),
    "menu": (case_menu_keys, "DYNACOLOR_DYNACOLOR", True),
    "goto": (case_goto_watch_address, None, OWN_TERMINALS),
    "line-mode-goto": (case_line_mode_goto_and_address, None, False),
    "greyed": (case_greyed_key_sends_nothing, "SAMSUNG_SAMSUNG", True),
    "lost-line": (case_lost_line, "PELCO_PELCO-D", True),
    "signals": (case_signals_restore, None, OWN_TERMINALS),  # and simulators of its own
    "line-mode": (case_line_mode, "DYNACOLOR_DYNACOLOR", False),
    "line-mode-ways-out": (case_line_mode_ways_out, None, False),
    "reconnect": (case_line_mode_reconnects, None, False),  # simulators of its own
    "command-line": (case_command_line_errors, None, False),
    "joystick": (case_joystick, "PELCO_PELCO-D", OWN_TERMINALS),
    "line-mode-joystick": (case_line_mode_joystick, "PELCO_PELCO-D", False),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--velandrix", required=True)
    arguments = parser.parse_args()
    run, definition, in_tmux = CASES[arguments.case]
    if in_tmux and shutil.which("tmux") is None:
        print("skipped: tmux is not installed")
        return SKIP
    if subprocess.run([arguments.velandrix, "simulate", "--help"],
                      capture_output=True).returncode != 0:
        print("skipped: velandrix has no simulate subcommand")
        return SKIP
    simulator = Simulator(arguments.velandrix, definition) if definition else None
    terminal = None
    try:
        if in_tmux is True:
            terminal = Terminal(arguments.case,
                                control_command(arguments.velandrix, definition, simulator))
        run(arguments.velandrix, simulator, terminal)
    except Failure as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        if terminal:
            terminal.close()
        if simulator:
            simulator.kill()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
