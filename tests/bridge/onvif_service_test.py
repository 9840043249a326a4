"""velandrix onvif as a client meets it on 127.0.0.1, in front of velandrix simulate on a
pseudo-terminal: credentials refused and accepted, replays, requests too large or malformed,
faults for unknown operations and bad arguments, a move that ends at its timeout, unicast
WS-Discovery probes, and configuration errors.

    python3 onvif_service_test.py VELANDRIX_BINARY
"""

import base64
import datetime
import hashlib
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bridge_processes import (free_udp_port, json_lines, post_soap,  # noqa: E402
                              start_simulator, wait_for_log)

VELANDRIX = sys.argv.pop(1) if len(sys.argv) > 1 else "velandrix"
PASSWORD = "service-test-%d" % os.getpid()
SOAP12 = "http://www.w3.org/2003/05/soap-envelope"
PTZ = "http://www.onvif.org/ver20/ptz/wsdl"
DEVICE = "http://www.onvif.org/ver10/device/wsdl"
MEDIA = "http://www.onvif.org/ver10/media/wsdl"


def security_header(user, password, nonce=None, created=None):
    nonce = nonce or os.urandom(16)
    created = created or datetime.datetime.now(datetime.timezone.utc).strftime(
        "%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"
    digest = base64.b64encode(
        hashlib.sha1(nonce + created.encode() + password.encode()).digest()).decode()
    return (
        '<Security xmlns="http://docs.oasis-open.org/wss/2004/01/'
        'oasis-200401-wss-wssecurity-secext-1.0.xsd"><UsernameToken>'
        "<Username>%s</Username>"
        '<Password Type="http://docs.oasis-open.org/wss/2004/01/'
        'oasis-200401-wss-username-token-profile-1.0#PasswordDigest">%s</Password>'
        "<Nonce>%s</Nonce><Created>%s</Created></UsernameToken></Security>"
        % (user, digest, base64.b64encode(nonce).decode(), created))


def envelope(operation, header=""):
    return ('<s:Envelope xmlns:s="%s"><s:Header>%s</s:Header><s:Body>%s</s:Body></s:Envelope>'
            % (SOAP12, header, operation))


class Bridge:
    """Two simulated DynaColor cameras (addresses 1 and 2) chained on one pty, and velandrix onvif
    in front of them."""

    def __init__(self, folder, discovery_port):
        self.camera_log = os.path.join(folder, "camera.jsonl")
        self.simulator, pty = start_simulator(VELANDRIX, "DynaColor_DynaColor", self.camera_log,
                                              addresses=(1, 2))
        self.config = os.path.join(folder, "bridge.toml")
        with open(self.config, "w") as out:
            out.write('[[camera]]\nname = "yard"\ndefinition = "DynaColor_DynaColor"\n'
                      'port = "%s"\nonvif_port = 0\n'
                      '[[camera.user]]\nname = "operator"\npassword_env = "YARD_PASSWORD"\n'
                      '[[camera]]\nname = "gate"\ndefinition = "DynaColor_DynaColor"\n'
                      'address = 2\nport = "%s"\nonvif_port = 0\n'
                      '[[camera.user]]\nname = "operator"\npassword_env = "YARD_PASSWORD"\n'
                      % (pty, pty))
        self.log_path = os.path.join(folder, "bridge.log")
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(
            [VELANDRIX, "onvif", "--config", self.config, "--discovery-port",
             str(discovery_port), "--log-frames"],
            stderr=self.log, env=dict(os.environ, YARD_PASSWORD=PASSWORD))
        self.port = self.wait_for(r"yard listening on http://127\.0\.0\.1:(\d+)/")
        self.gate_port = self.wait_for(r"gate listening on http://127\.0\.0\.1:(\d+)/")

    def wait_for(self, pattern, seconds=5):
        return wait_for_log(self.log_path, pattern, seconds)

    def post(self, body, path="/onvif/ptz_service", port=None):
        return post_soap(port or self.port, body, path)

    def frames(self):
        return json_lines(self.camera_log)

    def close(self):
        for process in (self.process, self.simulator):
            process.terminate()
            process.wait(timeout=5)
        self.log.close()


class OnvifService(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.discovery_port = free_udp_port()
        cls.bridge = Bridge(cls.folder.name, cls.discovery_port)

    @classmethod
    def tearDownClass(cls):
        cls.bridge.close()
        with open(cls.bridge.log_path) as log:
            assert PASSWORD not in log.read(), "the password is in the log"
        cls.folder.cleanup()

    def authorized(self, operation, port=None):
        return self.bridge.post(envelope(operation, security_header("operator", PASSWORD)),
                                port=port)

    def assertFault(self, answer, status, subcode):
        self.assertEqual(answer[0], status, answer[1])
        self.assertIn("<env:Value>%s</env:Value>" % subcode, answer[1])

    def test_credentials(self):
        profiles = '<GetProfiles xmlns="%s"/>' % MEDIA
        clock = self.bridge.post(envelope('<GetSystemDateAndTime xmlns="%s"/>' % DEVICE))
        self.assertEqual(clock[0], 200, clock[1])
        self.assertIn("<tt:UTCDateTime>", clock[1])
        cases = {
            "no credentials": envelope(profiles),
            "wrong password": envelope(profiles, security_header("operator", "wrong")),
            "unknown user": envelope(profiles, security_header("intruder", PASSWORD)),
            "stale created": envelope(profiles, security_header(
                "operator", PASSWORD, created="2020-01-01T00:00:00Z")),
        }
        for name, body in cases.items():
            with self.subTest(name):
                self.assertFault(self.bridge.post(body), 400, "ter:NotAuthorized")
        self.bridge.wait_for(r"yard GetProfiles intruder ter:NotAuthorized \(unknown user")
        self.assertEqual(self.authorized(profiles)[0], 200)

    def test_replayed_nonce(self):
        body = envelope('<GetNodes xmlns="%s"/>' % PTZ, security_header("operator", PASSWORD))
        self.assertEqual(self.bridge.post(body)[0], 200)
        self.assertFault(self.bridge.post(body), 400, "ter:NotAuthorized")

    def test_requests_that_are_refused_without_harm(self):
        cases = [
            ("oversized", envelope("<GetNodes xmlns='%s'>%s</GetNodes>" % (PTZ, "x" * 70000)),
             413, "ter:InvalidArgs"),
            ("malformed", "<s:Envelope xmlns:s='%s'><s:Body><GetNodes" % SOAP12, 400,
             "ter:WellFormed"),
            ("not XML", "\x00\xff\xfe garbage", 400, "ter:WellFormed"),
            ("unknown operation", None, 500, "ter:ActionNotSupported"),
            ("bad velocity", None, 400, "ter:InvalidArgVal"),
            ("bad profile", None, 400, "ter:NoProfile"),
            ("bad timeout", None, 400, "ter:InvalidArgVal"),
        ]
        operations = {
            "unknown operation": '<GetPresetTours xmlns="%s"/>' % PTZ,
            "bad velocity": ('<ContinuousMove xmlns="%s"><ProfileToken>profile_1</ProfileToken>'
                             '<Velocity><PanTilt x="abc" y="0" xmlns="http://www.onvif.org/ver10/'
                             'schema"/></Velocity></ContinuousMove>' % PTZ),
            "bad profile": ('<GetStatus xmlns="%s"><ProfileToken>other</ProfileToken></GetStatus>'
                            % PTZ),
            "bad timeout": ('<ContinuousMove xmlns="%s"><ProfileToken>profile_1</ProfileToken>'
                            '<Velocity/><Timeout>soon</Timeout></ContinuousMove>' % PTZ),
        }
        for name, body, status, subcode in cases:
            with self.subTest(name):
                answer = (self.authorized(operations[name]) if body is None
                          else self.bridge.post(body))
                self.assertFault(answer, status, subcode)
        # The service still answers.
        self.assertEqual(self.authorized('<GetNodes xmlns="%s"/>' % PTZ)[0], 200)

    def test_a_continuous_move_stops_at_its_timeout(self):
        move = ('<ContinuousMove xmlns="%s"><ProfileToken>profile_1</ProfileToken><Velocity>'
                '<PanTilt x="0" y="0.5" xmlns="http://www.onvif.org/ver10/schema"/></Velocity>'
                '<Timeout>PT0.3S</Timeout></ContinuousMove>' % PTZ)
        self.assertEqual(self.authorized(move)[0], 200)
        end = time.time() + 3
        while time.time() < end:
            names = ["%s %s" % (f["function"], f["parameter"]) for f in self.bridge.frames()]
            if "TILTUP 3" in names and names[names.index("TILTUP 3") + 1:].count("TILTUP 0"):
                break
            time.sleep(0.05)
        else:
            self.fail("no stop after the timeout: %s" % names)
        # One log line per request, with --log-frames the frame it wrote.
        self.bridge.wait_for(r"Z yard ContinuousMove operator ok \[TILTUP 01 00 18 03 03 19\]\n")

    def test_cameras_chained_on_one_line_keep_their_addresses(self):
        move = ('<ContinuousMove xmlns="%s"><ProfileToken>profile_1</ProfileToken><Velocity>'
                '<PanTilt x="1" y="0" xmlns="http://www.onvif.org/ver10/schema"/></Velocity>'
                '</ContinuousMove>' % PTZ)
        stop = '<Stop xmlns="%s"><ProfileToken>profile_1</ProfileToken></Stop>' % PTZ
        for port in (self.bridge.gate_port, self.bridge.port):
            self.assertEqual(self.authorized(move, port=port)[0], 200)
            self.assertEqual(self.authorized(stop, port=port)[0], 200)
        end = time.time() + 3
        while time.time() < end:
            moves = [(f["address"], f["accepted"]) for f in self.bridge.frames()
                     if f["function"] == "PANRIGHT" and f["parameter"] == 5]
            if {(2, True), (1, True)} <= set(moves):
                break
            time.sleep(0.05)
        self.assertIn((2, True), moves)
        self.assertIn((1, True), moves)

    def probe(self, scopes=""):
        message = ('<s:Envelope xmlns:s="%s" xmlns:a="http://schemas.xmlsoap.org/ws/2004/08/'
                   'addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery">'
                   '<s:Header><a:MessageID>urn:uuid:test-probe-1</a:MessageID></s:Header>'
                   '<s:Body><d:Probe><d:Types xmlns:dn="http://www.onvif.org/ver10/network/wsdl">'
                   'dn:NetworkVideoTransmitter</d:Types>%s</d:Probe></s:Body></s:Envelope>'
                   % (SOAP12, "<d:Scopes>%s</d:Scopes>" % scopes if scopes else ""))
        # One message comes for each camera that matches; they are joined for the checks.
        answers = []
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as client:
            client.settimeout(1)
            client.sendto(message.encode(), ("127.0.0.1", self.discovery_port))
            try:
                while True:
                    answers.append(client.recvfrom(65536)[0].decode())
                    client.settimeout(0.3)
            except socket.timeout:
                pass
        return "".join(answers) if answers else None

    def test_unicast_discovery_probe(self):
        answer = self.probe()
        self.assertIsNotNone(answer)
        self.assertIn("ProbeMatches", answer)
        self.assertIn("<wsa:RelatesTo>urn:uuid:test-probe-1</wsa:RelatesTo>", answer)
        self.assertIn("http://127.0.0.1:%d/onvif/device_service" % self.bridge.port, answer)
        self.assertIn("onvif://www.onvif.org/type/ptz", answer)
        self.assertIn("onvif://www.onvif.org/name/yard", answer)
        self.assertEqual(answer.count("<wsd:ProbeMatch>"), 2)  # yard and gate
        self.assertEqual(answer.count("<wsd:ProbeMatches>"), 2)  # a message for each
        self.assertEqual(self.probe("onvif://www.onvif.org/name/yard").count("<wsd:ProbeMatch>"), 1)
        self.assertIsNone(self.probe("onvif://www.onvif.org/name/other"))


class Configuration(unittest.TestCase):
    def test_errors_are_one_line_and_exit_2(self):
        with tempfile.TemporaryDirectory() as folder:
            config = os.path.join(folder, "bad.toml")
            with open(config, "w") as out:
                out.write('[[camera]]\nname = "yard"\ndefinition = "DynaColor_DynaColor"\n'
                          'port = "/dev/ttyS99"\nonvif_port = "80"\n[[camera.user]]\n'
                          'name = "u"\npassword = "Hidden-Secret"\n')
            cases = {
                config: 'camera "yard": key "onvif_port" must be an integer',
                os.path.join(folder, "none"): "cannot read the file",
            }
            for path, message in cases.items():
                result = subprocess.run([VELANDRIX, "onvif", "--no-discovery", "--config", path],
                                        capture_output=True, text=True, timeout=10)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Hidden-Secret", result.stderr)


if __name__ == "__main__":
    unittest.main()
