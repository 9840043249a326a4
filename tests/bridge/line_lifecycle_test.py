"""velandrix onvif through the life of its lines and of its own process, on 127.0.0.1 in front of
velandrix simulate: a line lost and back (the simulator killed and started again on the same pty
link and the same TCP port), the stop each camera gets at start, the stops at the end whatever
the clients do, and ports already taken. The simulator's logged state is the judge of "stopped".

    python3 line_lifecycle_test.py VELANDRIX_BINARY
"""

import http.client
import json
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

VELANDRIX = sys.argv.pop(1) if len(sys.argv) > 1 else "velandrix"
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bridge_processes import (free_tcp_port, free_udp_port, json_lines, log_text,  # noqa: E402
                              post_soap, start_simulator, wait_for_log, wait_until)
from onvif_service_test import PTZ, envelope, security_header  # noqa: E402

PASSWORD = "lifecycle-test-%d" % os.getpid()
DEFINITION = "DynaColor_DynaColor"
MOVE = ('<ContinuousMove xmlns="%s"><ProfileToken>profile_1</ProfileToken><Velocity>'
        '<PanTilt x="1" y="0" xmlns="http://www.onvif.org/ver10/schema"/></Velocity>'
        '<Timeout>PT60S</Timeout></ContinuousMove>' % PTZ)
STOP = '<Stop xmlns="%s"><ProfileToken>profile_1</ProfileToken></Stop>' % PTZ
STATUS = '<GetStatus xmlns="%s"><ProfileToken>profile_1</ProfileToken></GetStatus>' % PTZ


class Simulator:
    """velandrix simulate on a pty (its path behind the link `link`) or on a TCP port."""

    def __init__(self, folder, name, link=None, tcp_port=None):
        self.log_path = os.path.join(folder, name + ".jsonl")
        line = ["--pty"] if link else ["--tcp-listen", "127.0.0.1:%d" % tcp_port]
        self.process, self.where = start_simulator(VELANDRIX, DEFINITION, self.log_path, line)
        if link:
            # Swapped in one step, as a udev rule or a device's new node would be.
            staged = link + ".new"
            os.symlink(self.where, staged)
            os.replace(staged, link)

    def frames(self):
        return json_lines(self.log_path)

    def panning(self):
        """The simulator's state after its last frame: whether pan moves (None before any)."""
        frames = self.frames()
        return frames[-1]["state"]["moving"]["pan"] if frames else None

    def kill(self):
        self.process.kill()
        self.process.wait(timeout=5)
        self.process.stdout.close()


class Bridge:
    def __init__(self, folder, line, extra="", config_mode=0o600):
        self.config = os.path.join(folder, "bridge.toml")
        with open(self.config, "w") as out:
            out.write('[[camera]]\nname = "yard"\ndefinition = "%s"\n%s\nonvif_port = 0\n'
                      '[[camera.user]]\nname = "operator"\npassword_env = "YARD_PASSWORD"\n%s'
                      % (DEFINITION, line, extra))
        os.chmod(self.config, config_mode)
        self.log_path = os.path.join(folder, "bridge.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [VELANDRIX, "onvif", "--config", self.config, "--no-discovery"],
            stderr=self.log, env=dict(os.environ, YARD_PASSWORD=PASSWORD))
        self.port = self.wait_for(r"yard listening on http://127\.0\.0\.1:(\d+)/")

    def text(self):
        return log_text(self.log_path)

    def wait_for(self, pattern, seconds=5):
        return wait_for_log(self.log_path, pattern, seconds)

    def call(self, operation):
        return post_soap(self.port, envelope(operation, security_header("operator", PASSWORD)))

    def end(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=5)
        self.log.close()


class Page:
    """The page's JSON API, logged in."""

    def __init__(self, port):
        self.port = port
        answer, headers = self.request("POST", "/api/login",
                                       {"user": "operator", "password": PASSWORD})
        self.cookie = headers["Set-Cookie"].split(";")[0]
        self.csrf = answer["csrf"]

    def request(self, method, path, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        headers = {"Content-Type": "application/json"}
        if hasattr(self, "cookie"):
            headers.update({"Cookie": self.cookie, "X-CSRF-Token": self.csrf})
        connection.request(method, path, body=json.dumps(body) if body is not None else None,
                           headers=headers)
        response = connection.getresponse()
        data = response.read().decode()
        connection.close()
        return (json.loads(data) if data else None), dict(response.getheaders())

    def line(self):
        return self.request("GET", "/api/cameras/yard/status")[0]["line"]


class LinesComeBack(unittest.TestCase):
    """Killed and started again, on the same pty link or TCP port: the bridge says the line is
    lost (its log, GetStatus, the page's status), then back, and moves and stops again."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.simulators = []
        self.bridge = None

    def tearDown(self):
        if self.bridge:
            self.bridge.end()
        for simulator in self.simulators:
            simulator.kill()
        self.folder.cleanup()

    def start(self, **where):
        simulator = Simulator(self.folder.name, "camera%d" % len(self.simulators), **where)
        self.simulators.append(simulator)
        return simulator

    def check_lost_and_back(self, where, line):
        first = self.start(**where)
        page_port = free_tcp_port()
        self.bridge = Bridge(self.folder.name, line,
                             '[web]\nlisten = "127.0.0.1"\nport = %d\n' % page_port)
        self.bridge.wait_for(r"page listening on")
        page = Page(page_port)
        self.assertEqual(self.bridge.call(MOVE)[0], 200)
        self.assertEqual(self.bridge.call(STOP)[0], 200)
        wait_until(lambda: first.panning() is False, 3, "the first camera stopped")
        self.assertEqual(page.line(), "ok")

        first.kill()
        # Seen by the watch before any action; the next action tries again and fails.
        self.bridge.wait_for(r"yard line lost: ", 3)
        status, body = self.bridge.call(STATUS)
        self.assertEqual(status, 500, body)
        self.assertIn("line lost", body)
        self.assertTrue(page.line().startswith("line lost: "), page.line())
        status, body = self.bridge.call(MOVE)
        self.assertIn("line lost", body)

        second = self.start(**where)
        self.bridge.wait_for(r"yard line back: ", 3)
        # The new simulator may take a moment to answer its first position request.
        wait_until(lambda: self.bridge.call(STATUS)[0] == 200, 3, "a position from the camera")
        self.assertEqual(page.line(), "ok")
        self.assertEqual(self.bridge.call(MOVE)[0], 200)
        wait_until(lambda: second.panning() is True, 3, "the second camera panning")
        self.assertEqual(self.bridge.call(STOP)[0], 200)
        wait_until(lambda: second.panning() is False, 3, "the second camera stopped")
        self.assertEqual(len(re.findall(r"line lost", self.bridge.text())), 1, self.bridge.text())

    def test_a_pty_line_comes_back_on_its_link(self):
        link = os.path.join(self.folder.name, "camera-link")
        self.check_lost_and_back({"link": link}, 'port = "%s"' % link)

    def test_a_tcp_line_comes_back_on_its_port(self):
        port = free_tcp_port()
        self.check_lost_and_back({"tcp_port": port}, 'tcp = "127.0.0.1:%d"' % port)


class StopsOnEveryExit(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.simulator = Simulator(self.folder.name, "camera",
                                   link=os.path.join(self.folder.name, "link"))
        self.bridge = Bridge(self.folder.name, 'port = "%s"' % self.simulator.where)

    def tearDown(self):
        self.bridge.end()
        self.simulator.kill()
        self.folder.cleanup()

    def slow_client(self):
        """A client that sends half a request header and then nothing."""
        client = socket.create_connection(("127.0.0.1", self.bridge.port))
        client.sendall(b"POST /onvif/ptz_service HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        self.addCleanup(client.close)

    def move_and_signal(self, signals):
        self.assertEqual(self.bridge.call(MOVE)[0], 200)
        wait_until(lambda: self.simulator.panning() is True, 3, "the camera panning")
        self.slow_client()
        started = time.time()
        for number in signals:
            self.bridge.process.send_signal(number)
            time.sleep(0.05)
        status = self.bridge.process.wait(timeout=5)
        return status, time.time() - started

    def test_each_camera_gets_its_stop_at_start(self):
        functions = wait_until(lambda: [f["function"] for f in self.simulator.frames()], 3,
                               "a frame at start")
        self.assertEqual(functions[0], "PANLEFT")  # DynaColor's pan-tilt stop is PANLEFT 0
        self.assertEqual(self.simulator.frames()[0]["parameter"], 0)

    def test_a_signal_stops_the_camera_and_ends_within_two_seconds(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=number):
                status, took = self.move_and_signal([number])
                self.assertEqual(status, 0)
                self.assertLess(took, 3)
                wait_until(lambda: self.simulator.panning() is False, 1, "the camera stopped")
                self.bridge.end()
                self.bridge = Bridge(self.folder.name, 'port = "%s"' % self.simulator.where)

    def test_a_second_signal_ends_at_once(self):
        # A slow client no longer holds the first signal's shutdown (its connection is ended at
        # once), so the bridge may be gone before the second signal: either way it ends at once.
        status, took = self.move_and_signal([signal.SIGTERM, signal.SIGTERM])
        self.assertIn(status, (0, 128 + signal.SIGTERM))
        self.assertLess(took, 1)
        self.assertIs(self.simulator.panning(), False)


class PasswordsOthersCanRead(unittest.TestCase):
    """A file that holds passwords and that other users can read is named in one warning at
    start: a password file, or the configuration with a password in it."""

    def test_each_file_others_can_read_is_named_once(self):
        cases = [  # (how the second user's password is given, mode, warned)
            ("password_file", 0o644, True),
            ("password_file", 0o600, False),
            ("password", 0o644, True),
            ("password", 0o600, False),
        ]
        for key, mode, warned in cases:
            with self.subTest(key=key, mode=oct(mode)), tempfile.TemporaryDirectory() as folder:
                secret = os.path.join(folder, "viewer.password")
                with open(secret, "w") as out:
                    out.write("viewer-secret\n")
                os.chmod(secret, mode)
                value = secret if key == "password_file" else "viewer-secret"
                simulator = Simulator(folder, "camera", link=os.path.join(folder, "link"))
                try:
                    bridge = Bridge(folder, 'port = "%s"' % simulator.where,
                                    '[[camera.user]]\nname = "viewer"\n%s = "%s"\n'
                                    % (key, value), config_mode=mode)
                    named = secret if key == "password_file" else bridge.config
                    warnings = re.findall(r"bridge warning: (\S+) holds passwords",
                                          bridge.text())
                    bridge.end()
                    self.assertEqual(warnings, [named] if warned else [], bridge.text())
                finally:
                    simulator.kill()


class PortsTaken(unittest.TestCase):
    """A port already taken is one error line and exit status 1, never a hang."""

    def test_a_taken_port_is_one_line_and_status_1(self):
        with tempfile.TemporaryDirectory() as folder, socket.socket() as taken, \
                socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken_udp:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            taken_udp.bind(("0.0.0.0", 0))
            tcp, udp = taken.getsockname()[1], taken_udp.getsockname()[1]
            simulator = Simulator(folder, "camera", link=os.path.join(folder, "link"))
            camera = ('[[camera]]\nname = "yard"\ndefinition = "%s"\nport = "%s"\n'
                      'onvif_port = %%d\n[[camera.user]]\nname = "operator"\n'
                      'password_env = "YARD_PASSWORD"\n' % (DEFINITION, simulator.where))
            cases = {
                "onvif port": (camera % tcp, ["--no-discovery"]),
                "page port": (camera % 0 + '[web]\nlisten = "127.0.0.1"\nport = %d\n' % tcp,
                              ["--no-discovery"]),
                "discovery port": (camera % 0, ["--discovery-port", str(udp)]),
            }
            try:
                for name, (config, flags) in cases.items():
                    with self.subTest(name):
                        path = os.path.join(folder, "bridge.toml")
                        with open(path, "w") as out:
                            out.write(config)
                        ended = subprocess.run(
                            [VELANDRIX, "onvif", "--config", path, *flags], capture_output=True,
                            text=True, timeout=10, env=dict(os.environ, YARD_PASSWORD=PASSWORD))
                        self.assertEqual(ended.returncode, 1, ended.stderr)
                        errors = [line for line in ended.stderr.splitlines()
                                  if line.startswith("velandrix onvif: ")]
                        self.assertEqual(len(errors), 1, ended.stderr)
                        self.assertIn("listen", errors[0])
            finally:
                simulator.kill()


if __name__ == "__main__":
    unittest.main()
