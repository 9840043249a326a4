"""ONVIF velocities at the camera's full resolution: velandrix onvif in front of velandrix
simulate (Pelco-D, pan speeds 00-3F) turns eight ContinuousMove velocities into eight different
pan speed bytes, each the velocity times 3F rounded.

    python3 velocity_test.py VELANDRIX_BINARY
"""

import http.client
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

VELANDRIX = sys.argv.pop(1) if len(sys.argv) > 1 else "velandrix"
from onvif_service_test import PTZ, envelope, free_udp_port, security_header  # noqa: E402

PASSWORD = "velocity-test-%d" % os.getpid()
VELOCITIES = [0.05, 0.1, 0.2, 0.37, 0.45, 0.6, 0.8, 0.99]


class Velocities(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.camera_log = os.path.join(self.folder.name, "camera.jsonl")
        self.simulator = subprocess.Popen(
            [VELANDRIX, "simulate", "Pelco_Pelco-D", "--pty", "--log", self.camera_log],
            stdout=subprocess.PIPE, text=True)
        pty = self.simulator.stdout.readline().strip()
        config = os.path.join(self.folder.name, "bridge.toml")
        with open(config, "w") as out:
            out.write('[[camera]]\nname = "dome"\ndefinition = "Pelco_Pelco-D"\nport = "%s"\n'
                      'onvif_port = 0\n[[camera.user]]\nname = "operator"\n'
                      'password_env = "DOME_PASSWORD"\n' % pty)
        self.bridge_log = os.path.join(self.folder.name, "bridge.log")
        with open(self.bridge_log, "w") as log:
            self.bridge = subprocess.Popen(
                [VELANDRIX, "onvif", "--config", config, "--discovery-port",
                 str(free_udp_port())],
                stderr=log, env=dict(os.environ, DOME_PASSWORD=PASSWORD))
        self.port = self.wait_for_port()

    def tearDown(self):
        for process in (self.bridge, self.simulator):
            process.terminate()
            process.wait(timeout=5)
        self.folder.cleanup()

    def wait_for_port(self):
        end = time.time() + 5
        while time.time() < end:
            with open(self.bridge_log) as log:
                match = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", log.read())
                if match:
                    return int(match.group(1))
            time.sleep(0.02)
        self.fail("the bridge did not start")

    def move(self, pan):
        body = envelope('<ContinuousMove xmlns="%s"><ProfileToken>profile_1</ProfileToken>'
                        '<Velocity><PanTilt x="%g" y="0" xmlns="http://www.onvif.org/ver10/'
                        'schema"/></Velocity></ContinuousMove>' % (PTZ, pan),
                        security_header("operator", PASSWORD))
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        connection.request("POST", "/onvif/ptz_service", body=body,
                           headers={"Content-Type": "application/soap+xml"})
        self.assertEqual(connection.getresponse().status, 200)
        connection.close()

    def pan_speeds(self):
        """The speed byte of every pan-right frame the camera received (FF 01 00 02 SS 00 CK),
        read out of the logged bytes, where a camera that knows no such frame logs them as
        noise, several frames at a time."""
        with open(self.camera_log) as log:
            received = [int(byte, 16) for line in log if line.strip()
                        for byte in json.loads(line)["bytes"].split()]
        return [received[i + 4] for i in range(len(received) - 6)
                if received[i:i + 4] == [0xFF, 0x01, 0x00, 0x02] and received[i + 5] == 0
                and sum(received[i + 1:i + 6]) % 256 == received[i + 6]]

    def test_eight_velocities_reach_the_camera_as_eight_speed_bytes(self):
        for pan in VELOCITIES:
            self.move(pan)
        end = time.time() + 5
        while time.time() < end and len(self.pan_speeds()) < len(VELOCITIES):
            time.sleep(0.05)
        expected = [int(pan * 0x3F + 0.5) for pan in VELOCITIES]
        self.assertEqual(self.pan_speeds(), expected)
        self.assertEqual(len(set(expected)), len(VELOCITIES))


if __name__ == "__main__":
    unittest.main()
