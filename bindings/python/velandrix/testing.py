"""A virtual camera for the tests of programs that drive one.

Simulator runs ``velandrix simulate --pty`` for the length of a ``with`` block: a camera that a
definition drives, behind a pseudo-terminal that the program under test opens as its serial
port. The camera logs every frame it receives, which the test reads back decoded:

    >>> from velandrix.testing import Simulator
    >>> with Simulator("Pelco_Pelco-D") as camera:           # doctest: +SKIP
    ...     port = os.open(camera.path, os.O_RDWR | os.O_NOCTTY)
    ...     os.write(port, bytes.fromhex("FF 01 00 04 0C 00 11"))
    ...     camera.wait_for_log(1)[0]["function"]
    'PANLEFT'

The velandrix tool is the one named by the environment variable VELANDRIX_CLI, or else the first
``velandrix`` on the PATH. docs/simulator.md describes the log and the camera's behaviour.
"""

import json
import os
import shutil
import signal
import subprocess
import threading
import time

__all__ = ["Simulator", "SimulatorError"]

CLI_VARIABLE = "VELANDRIX_CLI"


class SimulatorError(RuntimeError):
    """The simulator could not be started, or did not answer in time."""


def _cli():
    cli = os.environ.get(CLI_VARIABLE) or shutil.which("velandrix")
    if not cli:
        raise SimulatorError(
            "velandrix not found: set %s or put velandrix on the PATH" % CLI_VARIABLE)
    return cli


class Simulator:
    """``velandrix simulate DEFINITION --pty`` (or ``--file FILE``) while the block runs.

    addresses: the camera addresses answered; rates: the --rates texts ("5,10,20" or
    "pan:10,20"); timeout: how long to wait for the simulator to start, and for a state.
    """

    def __init__(self, definition=None, *, file=None, addresses=(1,), rates=(), timeout=5.0):
        if (definition is None) == (file is None):
            raise ValueError("give a built-in definition name or file=, not both")
        self._arguments = ["simulate"]
        self._arguments += [definition] if file is None else ["--file", os.fspath(file)]
        self._arguments.append("--pty")
        for address in addresses:
            self._arguments += ["-a", str(address)]
        for text in [rates] if isinstance(rates, str) else rates:
            self._arguments += ["--rates", text]
        self._timeout = timeout
        self._process = None
        self._lines = []
        self._changed = threading.Condition()
        self._reader = None
        self.path = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exception):
        self.stop()
        return False

    def start(self):
        """Starts the simulator and waits for its pseudo-terminal's path."""
        self._process = subprocess.Popen(
            [_cli()] + self._arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            stdin=subprocess.DEVNULL)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        first = self._wait(lambda: self._lines or self._process.poll() is not None)
        if not first or not self._lines:
            errors = self._process.stderr.read().decode(errors="replace").strip()
            self.stop()
            raise SimulatorError(errors or "velandrix simulate did not start in time")
        self.path = self._lines.pop(0)

    def stop(self):
        """Ends the simulator (SIGTERM, then SIGKILL if it does not end in time)."""
        if self._process is None:
            return
        if self._process.poll() is None:
            self._process.send_signal(signal.SIGTERM)
            try:
                self._process.wait(self._timeout)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._reader.join(self._timeout)
        self._process.stdout.close()
        self._process.stderr.close()
        self._process = None

    def log(self):
        """The log so far: one dict per frame received (and per state asked for)."""
        with self._changed:
            return [json.loads(line) for line in self._lines]

    def wait_for_log(self, count, timeout=None):
        """The log once it holds `count` entries; SimulatorError when they do not come."""
        if not self._wait(lambda: len(self._lines) >= count, timeout):
            raise SimulatorError("the log holds %d entries, not %d" % (len(self._lines), count))
        return self.log()

    def state(self, timeout=None):
        """The camera's state now: asks with SIGUSR1 and waits for the state entry."""
        with self._changed:
            known = len(self._lines)
        self._process.send_signal(signal.SIGUSR1)
        found = self._wait(
            lambda: any('"kind":"state"' in line for line in self._lines[known:]), timeout)
        if not found:
            raise SimulatorError("the simulator did not report its state in time")
        entries = self.log()[known:]
        return next(entry["state"] for entry in entries if entry["kind"] == "state")

    def _read(self):
        for raw in self._process.stdout:
            with self._changed:
                self._lines.append(raw.decode().rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            self._changed.notify_all()

    def _wait(self, ready, timeout=None):
        deadline = time.monotonic() + (self._timeout if timeout is None else timeout)
        with self._changed:
            while not ready():
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._changed.wait(min(left, 0.1))
            return True
