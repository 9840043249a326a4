"""Runs the serial host example on a pseudo-terminal and checks what reaches the far end of the
line: the Pelco-D commands of the published protocol for camera 2, on a line set to 2400 baud
raw bytes.

    python3 check_serial_host.py PATH_OF_serial_host
"""

import os
import pty
import select
import subprocess
import sys
import termios

CAMERA = "2"
EXPECTED_BYTES = bytes.fromhex(
    "FF 02 00 04 24 00 2A"  # PANLEFT at speed 3
    "FF 02 00 00 00 00 02"  # PANTILTSTOP
    "FF 02 00 07 00 01 0A"  # PRESETGOTO 1
)
EXPECTED_OUTPUT = (
    "PANLEFT 3: FF 02 00 04 24 00 2A\n"
    "PANTILTSTOP 0: FF 02 00 00 00 00 02\n"
    "PRESETGOTO 1: FF 02 00 07 00 01 0A\n"
)


def drain(fd):
    """Everything the far end holds, once the writer has gone."""
    received = b""
    while select.select([fd], [], [], 0.5)[0]:
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        received += chunk
    return received


def main():
    far_end, line = pty.openpty()
    run = subprocess.run(
        [sys.argv[1], os.ttyname(line), CAMERA], capture_output=True, text=True, timeout=30
    )
    received = drain(far_end)
    speed = termios.tcgetattr(line)[5]
    failures = []
    if run.returncode != 0:
        failures.append("exit status %d: %s" % (run.returncode, run.stderr.strip()))
    if received != EXPECTED_BYTES:
        failures.append(
            "the line carried %s, not %s" % (received.hex(" "), EXPECTED_BYTES.hex(" "))
        )
    if run.stdout != EXPECTED_OUTPUT:
        failures.append("it printed %r" % run.stdout)
    if speed != termios.B2400:
        failures.append("the line was not set to 2400 baud")
    for failure in failures:
        print("serial_host: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
