"""velandrix onvif under pressure on 127.0.0.1, in front of velandrix simulate on a pseudo-terminal:
a log nobody reads, connections that hold slots, and stops that must still reach the camera. The
simulator's logged state is the judge of "stopped".

    python3 bridge_guard_test.py VELANDRIX_BINARY
"""

import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import onvif_service_test as service  # noqa: E402  (takes the binary from sys.argv)
from bridge_processes import (free_tcp_port, free_udp_port, json_lines,  # noqa: E402
                              post_soap, start_simulator, wait_until)

VELANDRIX = service.VELANDRIX
PASSWORD = service.PASSWORD
PTZ = service.PTZ
MOVE = ('<ContinuousMove xmlns="%s"><ProfileToken>profile_1</ProfileToken><Velocity>'
        '<PanTilt x="1" y="0" xmlns="http://www.onvif.org/ver10/schema"/></Velocity>'
        '</ContinuousMove>' % PTZ)
STOP = '<Stop xmlns="%s"><ProfileToken>profile_1</ProfileToken></Stop>' % PTZ


class Bridge:
    """A simulated DynaColor camera on a pty and velandrix onvif in front of it, on ports picked
    beforehand so that the log need not be read."""

    def __init__(self, folder, stderr, extra="", discovery_port=None):
        self.camera_log = os.path.join(folder, "camera.jsonl")
        self.simulator, pty = start_simulator(VELANDRIX, "DynaColor_DynaColor", self.camera_log)
        self.port = free_tcp_port()
        self.web_port = free_tcp_port()
        config = os.path.join(folder, "bridge.toml")
        with open(config, "w") as out:
            out.write('[[camera]]\nname = "yard"\ndefinition = "DynaColor_DynaColor"\n'
                      'port = "%s"\nonvif_port = %d\n'
                      '[[camera.user]]\nname = "operator"\npassword_env = "YARD_PASSWORD"\n'
                      '[web]\nport = %d\n%s' % (pty, self.port, self.web_port, extra))
        self.process = subprocess.Popen(
            [VELANDRIX, "onvif", "--config", config, "--log-frames"] +
            (["--discovery-port", str(discovery_port)] if discovery_port else ["--no-discovery"]),
            stderr=stderr, env=dict(os.environ, YARD_PASSWORD=PASSWORD))
        wait_until(self.listening, 5, "the bridge does not listen")

    def listening(self):
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
            socket.create_connection(("127.0.0.1", self.web_port), timeout=1).close()
            return True
        except OSError:
            return False

    def post(self, operation, timeout=5):
        return post_soap(
            self.port, service.envelope(operation, service.security_header("operator", PASSWORD)),
            timeout=timeout)[0]

    def page(self, method, path, body=None, session=None, timeout=5):
        """The page's API: (status, headers, JSON or None); `session` is (cookie, csrf)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.web_port, timeout=timeout)
        headers = {"Content-Type": "application/json"}
        if session:
            headers.update({"Cookie": session[0], "X-CSRF-Token": session[1]})
        connection.request(method, path, body=json.dumps(body or {}), headers=headers)
        response = connection.getresponse()
        text = response.read()
        connection.close()
        return response.status, response.headers, json.loads(text) if text else None

    def login(self, user="operator", password=PASSWORD):
        status, headers, answer = self.page("POST", "/api/login",
                                            {"user": user, "password": password})
        if status != 200:
            return status
        return headers["Set-Cookie"].split(";")[0], answer["csrf"]

    def states(self):
        return [frame["state"]["moving"] for frame in json_lines(self.camera_log)]

    def moving(self):
        states = self.states()
        return bool(states) and any(states[-1].values())

    def close(self):
        for process in (self.process, self.simulator):
            process.kill()
            process.wait(timeout=5)
        self.simulator.stdout.close()


class Guard(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def start(self, stderr=subprocess.DEVNULL, extra="", discovery_port=None):
        bridge = Bridge(self.folder.name, stderr, extra, discovery_port)
        self.addCleanup(bridge.close)
        return bridge

    def assertStopsWithin(self, bridge, seconds, send_stop):
        self.assertEqual(bridge.post(MOVE), 200)
        wait_until(bridge.moving, 3, "the camera does not move")
        start = time.monotonic()
        send_stop()
        wait_until(lambda: not bridge.moving(), seconds,
                   "the camera still moves %.1f s after the stop" % seconds)
        return time.monotonic() - start

class Logging(Guard):
    def test_a_log_nobody_reads_delays_no_request(self):
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        bridge = self.start(stderr=writer)
        os.close(writer)
        # Far more log than a pipe holds (64 KiB), on one keep-alive connection.
        connection = http.client.HTTPConnection("127.0.0.1", bridge.port, timeout=5)
        body = service.envelope('<GetSystemDateAndTime xmlns="%s"/>' % service.DEVICE)
        for _ in range(3000):
            connection.request("POST", "/onvif/device_service", body=body,
                               headers={"Content-Type": "application/soap+xml"})
            response = connection.getresponse()
            response.read()
            self.assertEqual(response.status, 200)
        connection.close()
        self.assertLess(self.assertStopsWithin(bridge, 1, lambda: bridge.post(STOP, timeout=1)), 1)
        # Once read again, the log says how many lines it dropped.
        os.set_blocking(reader, False)
        text = b""
        end = time.time() + 5
        while b"lines dropped" not in text and time.time() < end:
            try:
                text += os.read(reader, 1 << 16)
            except BlockingIOError:
                time.sleep(0.02)
        self.assertTrue(b"lines dropped: the log's reader is not keeping up" in text,
                        "no note of the dropped lines")


def slowloris(port, count):
    """`count` connections to `port` that each sent the first bytes of a request header."""
    connections = []
    for _ in range(count):
        connection = socket.create_connection(("127.0.0.1", port), timeout=5)
        connection.sendall(b"POST /onvif/ptz_service HTTP/1.1\r\nHost: x")
        connections.append(connection)
    return connections


class Connections(Guard):
    def hold(self, connections):
        self.addCleanup(lambda: [connection.close() for connection in connections])

    def test_a_stop_gets_through_200_slowloris_connections(self):
        bridge = self.start()
        session = bridge.login()
        doors = {
            "ONVIF": (bridge.port, lambda: self.assertEqual(bridge.post(STOP, timeout=0.5), 200)),
            "page": (bridge.web_port, lambda: self.assertEqual(
                bridge.page("POST", "/api/cameras/yard/stop", session=session, timeout=0.5)[0],
                204)),
        }
        for door, (port, stop) in doors.items():
            with self.subTest(door):
                self.assertEqual(bridge.post(MOVE), 200)
                wait_until(bridge.moving, 3, "the camera does not move")
                moved = time.monotonic()
                self.hold(slowloris(port, 200))
                time.sleep(0.3)  # open, not still arriving
                start = time.monotonic()
                stop()
                wait_until(lambda: not bridge.moving(), 0.5, "the camera still moves")
                self.assertLess(time.monotonic() - start, 0.5)
                # Sooner than a silent page's session would stop it anyway.
                self.assertLess(time.monotonic() - moved, 2)

    def test_a_request_must_arrive_whole_within_its_time(self):
        bridge = self.start(extra="[limits]\nrequest_seconds = 1\n")
        dribbler = socket.create_connection(("127.0.0.1", bridge.port), timeout=3)
        self.hold([dribbler])
        start = time.monotonic()
        header = b"POST /onvif/ptz_service HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + b"a" * 100
        try:
            for byte in header:
                dribbler.sendall(bytes([byte]))
                time.sleep(0.1)
                if dribbler.recv(1, socket.MSG_DONTWAIT | socket.MSG_PEEK) == b"":
                    break
        except BlockingIOError:
            pass
        except (ConnectionResetError, BrokenPipeError):
            pass
        else:
            self.assertEqual(dribbler.recv(1), b"")
        self.assertLess(time.monotonic() - start, 2.5)
        self.assertEqual(bridge.post(STOP), 200)

    def test_connections_beyond_the_caps_close_the_oldest_waiting(self):
        bridge = self.start(extra="[limits]\nconnections = 16\nconnections_per_address = 8\n")
        held = slowloris(bridge.port, 12)
        self.hold(held)
        # Four were closed for newcomers from the same address (the oldest waiting at the time).
        closed = lambda: sum(self.closed(connection) for connection in held)  # noqa: E731
        wait_until(lambda: closed() >= 4, 5, "four closed")
        time.sleep(0.2)
        self.assertEqual(closed(), 4)
        self.assertEqual(bridge.post(STOP), 200)

    def test_when_every_connection_is_answering_a_stop_still_gets_through(self):
        bridge = self.start(extra="[limits]\nconnections = 8\nconnections_per_address = 8\n")
        sessions = [bridge.login() for _ in range(3)]
        # Eight events streams, three a session at most, hold every connection answering.
        streams = []
        for number in range(8):
            stream = socket.create_connection(("127.0.0.1", bridge.web_port), timeout=5)
            stream.sendall(b"GET /api/events HTTP/1.1\r\nHost: x\r\nCookie: %s\r\n\r\n"
                           % sessions[number // 3][0].encode())
            self.assertIn(b"200 OK", stream.recv(4096))
            streams.append(stream)
        self.hold(streams)
        self.assertEqual(bridge.page("POST", "/api/cameras/yard/move", {"pan": 1},
                                     sessions[0])[0], 503)
        self.assertEqual(bridge.post(MOVE), 200)  # the camera's own listener is apart
        wait_until(bridge.moving, 3, "the camera does not move")
        self.assertEqual(
            bridge.page("POST", "/api/cameras/yard/stop", session=sessions[0], timeout=0.5)[0],
            204)
        wait_until(lambda: not bridge.moving(), 0.5, "the camera still moves")

    @staticmethod
    def closed(connection):
        try:
            return connection.recv(1, socket.MSG_DONTWAIT) == b""
        except (BlockingIOError, TimeoutError):
            return False
        except ConnectionResetError:
            return True


class Discovery(Guard):
    def test_a_burst_of_probes_from_one_source_gets_a_few_answers(self):
        port = free_udp_port()
        self.start(discovery_port=port)
        probe = ('<s:Envelope xmlns:s="%s" xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/'
                 'addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery">'
                 '<s:Header><a:MessageID>urn:uuid:burst</a:MessageID></s:Header><s:Body>'
                 '<d:Probe/></s:Body></s:Envelope>' % service.SOAP12).encode()
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as client:
            for _ in range(20):
                client.sendto(probe, ("127.0.0.1", port))
            client.settimeout(1)
            answers = []
            try:
                while True:
                    answers.append(client.recvfrom(65536)[0])
                    client.settimeout(0.3)
            except socket.timeout:
                pass
        self.assertGreaterEqual(len(answers), 1)
        self.assertLessEqual(len(answers), 4)
        self.assertTrue(all(len(answer) < 1500 for answer in answers))


class SignsOfLife(Guard):
    PAGE_MOVE = "/api/cameras/yard/move"

    def heartbeats(self, bridge, session, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.assertEqual(bridge.page("POST", "/api/heartbeat", session=session)[0], 204)
            time.sleep(0.5)

    def test_a_page_that_stops_answering_stops_its_camera(self):
        bridge = self.start()
        session = bridge.login()
        # An events stream that is open but never read.
        stream = socket.create_connection(("127.0.0.1", bridge.web_port), timeout=5)
        self.addCleanup(stream.close)
        stream.sendall(b"GET /api/events HTTP/1.1\r\nHost: x\r\nCookie: %s\r\n\r\n"
                       % session[0].encode())
        self.assertEqual(bridge.page("POST", self.PAGE_MOVE, {"pan": 1}, session)[0], 204)
        wait_until(bridge.moving, 3, "the camera does not move")
        self.heartbeats(bridge, session, 3)
        self.assertTrue(bridge.moving(), "heartbeats keep the move")
        silent = time.monotonic()
        wait_until(lambda: not bridge.moving(), 3.5, "still moving 3 s after the last heartbeat")
        self.assertLess(time.monotonic() - silent, 3)

    def test_a_page_that_loses_its_network_stops_its_camera(self):
        if os.environ.get("VELANDRIX_NETWORK_NAMESPACE") != "1":
            if shutil.which("ip") is None:
                self.skipTest("no ip command (iproute2) here: the network-loss case is skipped")
            # Again inside a network namespace of its own, where loopback can be taken down.
            try:
                result = subprocess.run(
                    ["unshare", "-n", sys.executable, os.path.abspath(__file__), VELANDRIX,
                     "SignsOfLife.test_a_page_that_loses_its_network_stops_its_camera"],
                    env=dict(os.environ, VELANDRIX_NETWORK_NAMESPACE="1"),
                    capture_output=True, text=True, timeout=60)
            except FileNotFoundError:
                self.skipTest("no unshare here: the network-loss case is skipped")
            if "unshare:" in result.stderr and result.returncode != 0:
                self.skipTest("no network namespace can be made here: the network-loss case is "
                              "skipped (%s)" % result.stderr.strip().splitlines()[0])
            self.assertEqual(result.returncode, 0, result.stderr)
            return
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        bridge = self.start()
        session = bridge.login()
        self.assertEqual(bridge.page("POST", self.PAGE_MOVE, {"pan": 1}, session)[0], 204)
        wait_until(bridge.moving, 3, "the camera does not move")
        self.heartbeats(bridge, session, 1)
        lost = time.monotonic()
        subprocess.run(["ip", "link", "set", "lo", "down"], check=True)
        self.addCleanup(subprocess.run, ["ip", "link", "set", "lo", "up"], check=True)
        wait_until(lambda: not bridge.moving(), 3.5, "still moving 3 s after the network went")
        self.assertLess(time.monotonic() - lost, 3)


if __name__ == "__main__":
    unittest.main()
