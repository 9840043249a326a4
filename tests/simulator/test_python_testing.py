"""velandrix.testing.Simulator against the built velandrix tool: a host's test opens the
pseudo-terminal, writes frames, and reads the camera's answers, log and state."""

import os
import termios
import tty
import unittest

from velandrix.testing import Simulator, SimulatorError

PAN_LEFT = bytes.fromhex("81 01 06 01 06 00 01 03 FF")


def read_exactly(fd, count):
    data = b""
    while len(data) < count:
        data += os.read(fd, count - len(data))
    return data


class SimulatorTest(unittest.TestCase):
    def test_a_host_talks_to_the_camera_on_its_pseudo_terminal(self):
        with Simulator("Sony_Visca", addresses=(1, 2), rates="1000") as camera:
            port = os.open(camera.path, os.O_RDWR | os.O_NOCTTY)
            try:
                tty.setraw(port, termios.TCSANOW)
                os.write(port, PAN_LEFT)
                self.assertEqual(read_exactly(port, 6), bytes.fromhex("90 41 FF 90 51 FF"))
            finally:
                os.close(port)
            entry = camera.wait_for_log(1)[0]
            self.assertEqual((entry["function"], entry["parameter"], entry["address"]),
                             ("PANLEFT", 2, 1))
            self.assertTrue(entry["accepted"])
            self.assertTrue(camera.state()["moving"]["pan"])

    def test_a_definition_that_does_not_load_is_an_error(self):
        with self.assertRaisesRegex(SimulatorError, "No_Such"):
            with Simulator("No_Such"):
                pass

    def test_a_missing_tool_is_an_error(self):
        saved = os.environ.get("VELANDRIX_CLI")
        os.environ["VELANDRIX_CLI"] = "/nonexistent/velandrix"
        try:
            with self.assertRaises(OSError):
                Simulator("Sony_Visca").start()
        finally:
            if saved is None:
                del os.environ["VELANDRIX_CLI"]
            else:
                os.environ["VELANDRIX_CLI"] = saved


if __name__ == "__main__":
    unittest.main()
