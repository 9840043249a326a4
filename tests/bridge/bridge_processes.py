"""What the bridge's Python tests share: free loopback ports, a bounded wait, velandrix simulate
started on a line, a SOAP request, and the JSON lines of a log. Imported by path: a test puts its
own folder first on sys.path.
"""

import http.client
import json
import re
import socket
import subprocess
import time


def free_tcp_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(predicate, seconds=5, what="the condition"):
    """The first true value of predicate() within `seconds`, polled every 20 ms."""
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("not within %g s: %s" % (seconds, what))


def log_text(path):
    with open(path) as log:
        return log.read()


def wait_for_log(path, pattern, seconds=5):
    """Waits for `pattern` in the log at `path`: its first group as a number, or True."""
    try:
        match = wait_until(lambda: re.search(pattern, log_text(path)), seconds,
                           "%r in the log" % pattern)
    except AssertionError as error:
        raise AssertionError("%s:\n%s" % (error, log_text(path))) from None
    return int(match.group(1)) if match.groups() else True


def post_soap(port, body, path="/onvif/ptz_service", timeout=5):
    """A SOAP request to the bridge on 127.0.0.1: (status, body text)."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    connection.request("POST", path, body=body, headers={"Content-Type": "application/soap+xml"})
    response = connection.getresponse()
    answer = response.status, response.read().decode("utf-8", "replace")
    connection.close()
    return answer


def start_simulator(velandrix, definition, log_path, line=("--pty",), addresses=()):
    """velandrix simulate on `line` (a pty unless told), logging to `log_path`: the process and
    the line it printed (the pty's path or the listening address)."""
    command = [velandrix, "simulate", definition, *line, "--log", log_path]
    for address in addresses:
        command += ["-a", str(address)]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    return process, process.stdout.readline().strip()


def json_lines(path):
    """The whole lines of a JSON-lines log (a line still being written, or one torn as the file
    was read, is left out); none before the log exists."""
    try:
        with open(path) as log:
            lines = [line for line in log if line.endswith("\n")]
    except FileNotFoundError:
        return []
    events = []
    for line in lines:
        try:
            events.append(json.loads(line))
        except json.JSONDecodeError:
            continue
    return events
