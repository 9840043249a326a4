"""Checks every example of a page of the manual against the velandrix tool and library.

    python3 guide_examples.py PAGE SOURCE_DIR BUILD_DIR VELANDRIX

(the Python binding on PYTHONPATH and VELANDRIX_LIBRARY naming the library, for the function
table and the Python sessions). It checks the definition-format guide, the README and the manual
of the tool. Every fenced block of PAGE is of one of these kinds; an indented block of two lines
or more is an error, as is a fenced block of any other kind, so that no example goes unchecked
(an indented line alone is a formula, such as the guide's address arithmetic, not an example).
A fence may be indented, in a list item; its lines are read without that indent.

- a definition file, ```text NAME```: written to a scratch folder as NAME. `velandrix check`
  must find no problem in it, unless its info string ends with "mistakes"; and some console
  command must use it. ```toml NAME``` is a configuration file (of `velandrix onvif`), written
  there too and used by some console command, not checked as a definition.
- a console session, ```console```: commands after "$ " (a line ending in "\" or "|" goes on
  in the next line, after "> " or blanks), each followed by what it prints. They run with bash
  in the scratch folder in the order they stand, the velandrix tool first on PATH and `build`
  naming the build folder (so `./build/velandrix` and `./build/examples/...` run as in the
  README); the text must equal the command's standard output, or its standard error when
  nothing went to standard output. Each command names velandrix.
  - A command ending in " &" is a peer in the background (a simulated camera, a monitor, the
    bridge), its standard error joined to its standard output. It runs as its words, not
    through bash, so that the signal reaches it; VARIABLE=VALUE words before the program set
    its environment. The checker waits for its first line before the next command runs; when
    the session's last command has run, it waits for the peer to print as many lines as are
    shown, then the peer gets SIGTERM (by its process id; the last peer started first), and
    everything it printed must be the lines shown under it.
  - A last line "..." stands for one or more further lines: only the lines above it are
    compared (for long outputs).
  - Ports of 127.0.0.1 keep their readable numbers in the page (127.0.0.1:4001, and a
    configuration's `onvif_port = 8080`); each run maps every such port to one that is free on
    this machine, chosen at its start, in the commands, the files the page writes and the
    output shown alike, so that a port in use elsewhere, or a second checkout testing at the
    same time, does not fail the page.
  - Placeholders stand for what changes from run to run, and nothing else is loosened:
    HH:MM:SS.mmm a UTC time of day to the millisecond, YYYY-MM-DDTHH:MM:SS.mmmZ and
    YYYY-MM-DDTHH:MM:SSZ a UTC date and time, S.SSSSSS seconds to the microsecond (the times
    of the simulator's log), 127.0.0.1:PPPPP a port of 127.0.0.1 that the system picked (a
    controller's own end, which a listener names), /dev/pts/N the path of a pseudo-terminal. The first /dev/pts/N
    that a session prints is bound to the path printed, and /dev/pts/N in its later commands
    is that path.
- a Python session, ```pycon```: ">>> " lines and what they print, run by doctest (exactly, no
  option flags), one namespace per session.
- a source file, ```c PATH``` or ```cpp PATH```: its text must be that of PATH in the source
  tree (the examples, which the build compiles; a console session runs them).
- a synopsis, ```synopsis```: the grammar of subcommands. Each option it names (`--word`) must
  be one that `velandrix SUBCOMMAND --help` lists, SUBCOMMAND the second word of the last line
  that starts with "velandrix" (a word in capitals there: `velandrix --help`).
- build commands, ```sh build```: what builds, tests and installs the source tree, which the
  checker does not run (the build it checks has been made so). Each script they run
  (a first word with a "/" that is not under build/) must be an executable file of the tree.

Two tables are checked row by row, each announced by an HTML comment:

- <!-- checksum table: FILE: COMMAND --> rows whose first cell (code) is a checksum expression:
  with FILE's CHECKSUM expression (after its "=") replaced by it, the last byte that COMMAND
  prints must be the row's last cell.
- <!-- function table --> rows of function identifiers and names, in pairs of cells: the library
  must name each identifier so.
"""

import doctest
import io
import itertools
import os
import queue
import re
import shlex
import signal
import socket
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

FENCE = re.compile(r"^( *)```(.*)$")
CHECKSUM_TABLE = re.compile(r"^<!-- checksum table: (\S+): (.+) -->$")
FUNCTION_TABLE = "<!-- function table -->"
PLACEHOLDERS = {
    "YYYY-MM-DDTHH:MM:SS.mmmZ": r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z",
    "YYYY-MM-DDTHH:MM:SSZ": r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ",
    "HH:MM:SS.mmm": r"\d\d:\d\d:\d\d\.\d{3}",
    "/dev/pts/N": r"/dev/pts/\d+",
    "S.SSSSSS": r"\d+\.\d{6}",
    "127.0.0.1:PPPPP": r"127\.0\.0\.1:\d+",
}
PLACEHOLDER = re.compile("|".join(re.escape(token) for token in PLACEHOLDERS))
PTY = "/dev/pts/N"
MORE = "..."
SECONDS = 60  # at most, for a command, a peer's first line or a peer's end
LOOPBACK_PORT = re.compile(r"(?<=127\.0\.0\.1:)\d+\b")
CONFIGURED_PORT = re.compile(r"(?m)(?<=^onvif_port = )\d+$")


class Ports:
    """The page's ports of 127.0.0.1, each mapped to one that is free here for TCP and UDP."""

    def __init__(self, texts):
        documented = {int(port) for text in texts for found in (LOOPBACK_PORT, CONFIGURED_PORT)
                      for port in found.findall(text)}
        held = []
        try:
            self.free = {port: self.free_port(held) for port in sorted(documented) if port < 65536}
        finally:
            for bound in held:
                bound.close()

    @staticmethod
    def free_port(held):
        """A port that the system gives for TCP and that is free for UDP too; held open until
        all are chosen, so that no two documented ports get the same one."""
        while True:
            stream = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            stream.bind(("127.0.0.1", 0))
            held.append(stream)
            datagram = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                datagram.bind(("127.0.0.1", stream.getsockname()[1]))
            except OSError:
                datagram.close()
                continue
            held.append(datagram)
            return stream.getsockname()[1]

    def localise(self, text):
        """The text with each documented port replaced by its free one."""
        def replace(found):
            return str(self.free.get(int(found.group()), found.group()))

        return CONFIGURED_PORT.sub(replace, LOOPBACK_PORT.sub(replace, text))


def page_texts(guide):
    """Everything of the page that may name a port: its files, commands and output shown."""
    yield from (text for text, kind in guide.files.values())
    for kind, step in guide.steps:
        if kind == "console":
            for number, command, output in step:
                yield command
                yield from output
        elif kind == "checksum":
            yield step[1]


class Guide:
    def __init__(self, path):
        self.lines = Path(path).read_text().splitlines()
        self.files = {}  # name -> (text, kind): "definition", "mistakes" or "configuration"
        self.steps = []  # (kind, what): run in order by the Checker method of that kind
        self.parse()

    def parse(self):
        index = 0
        while index < len(self.lines):
            line = self.lines[index]
            fence = FENCE.match(line)
            if fence:
                index = self.block(index, fence.group(2).split(), len(fence.group(1)))
                continue
            if self.indented_block(index):
                raise SystemExit("line %d: an indented block that no test checks: fence it"
                                 % (index + 1))
            table = CHECKSUM_TABLE.match(line)
            if table:
                rows, index = self.table(index + 1)
                self.steps.append(("checksum", (table.group(1), table.group(2), rows)))
                continue
            if line == FUNCTION_TABLE:
                rows, index = self.table(index + 1)
                self.steps.append(("functions", rows))
                continue
            index += 1

    def indented_block(self, index):
        """Whether an indented block of more than one line starts here (one line is a formula)."""
        def indented(at):
            return at < len(self.lines) and self.lines[at].startswith("    ")

        return index > 0 and not self.lines[index - 1].strip() and indented(index) and (
            indented(index + 1))

    def block(self, start, info, indent):
        """The fenced block at start, its lines without the fence's indent (in a list item)."""
        end = start + 1
        while not self.lines[end].startswith(" " * indent + "```"):
            end += 1
        body = [line[indent:] for line in self.lines[start + 1 : end]]
        text = "\n".join(body) + "\n"
        if info[:1] == ["text"] and len(info) in (2, 3) and info[2:] in ([], ["mistakes"]):
            self.add_file(info[1], text, "mistakes" if info[2:] else "definition")
        elif info[:1] == ["toml"] and len(info) == 2:
            self.add_file(info[1], text, "configuration")
        elif info == ["console"]:
            self.steps.append(("console", sessions(body, start + 2)))
        elif info == ["pycon"]:
            self.steps.append(("pycon", (start + 2, text)))
        elif info[:1] in (["c"], ["cpp"]) and len(info) == 2:
            self.steps.append(("source", (start + 2, info[1], text)))
        elif info == ["synopsis"]:
            self.steps.append(("synopsis", (start + 2, body)))
        elif info == ["sh", "build"]:
            self.steps.append(("build", (start + 2, body)))
        else:
            line = start + 1
            raise SystemExit("line %d: a block that no test checks: ```%s" % (line, " ".join(info)))
        return end + 1

    def add_file(self, name, text, kind):
        if name in self.files:
            raise SystemExit("the page defines %s twice" % name)
        self.files[name] = (text, kind)

    def table(self, index):
        rows = []
        while index < len(self.lines) and self.lines[index].startswith("|"):
            line = self.lines[index]
            if not re.fullmatch(r"[-:| ]+", line):  # not the line under the header
                rows.append([cell.strip() for cell in line.strip("|").split("|")])
            index += 1
        return rows[1:], index  # without the header row


def sessions(body, first_line):
    commands = []
    continued = False
    for number, line in enumerate(body, first_line):
        if continued:
            commands[-1][1] += "\n" + line.lstrip(">").lstrip()
        elif line.startswith("$ "):
            commands.append([number, line[2:], []])
        elif commands:
            commands[-1][2].append(line)
        else:
            raise SystemExit("line %d: console output without a command" % number)
        continued = line.endswith(("\\", "|"))
    return [(number, command, output) for number, command, output in commands]


def pattern(line):
    """The regular expression of an expected line: its placeholders, the rest literally."""
    parts, last = [], 0
    for found in PLACEHOLDER.finditer(line):
        parts += [re.escape(line[last : found.start()]), PLACEHOLDERS[found.group()]]
        last = found.end()
    return re.compile("".join(parts) + re.escape(line[last:]))


def matches(expected, actual):
    """Whether the lines printed are those shown, the last shown being "..." for more lines."""
    if expected[-1:] == [MORE]:
        expected = expected[:-1]
        if len(actual) <= len(expected):
            return False
        actual = actual[: len(expected)]
    return len(expected) == len(actual) and all(
        pattern(shown).fullmatch(printed) for shown, printed in zip(expected, actual))


class Peer:
    """A command of a session run in the background until the session ends."""

    def __init__(self, command, folder, environment):
        words = shlex.split(command)
        # VARIABLE=VALUE words before the program set its environment
        settings = list(itertools.takewhile(lambda word: re.fullmatch(r"[A-Z_]+=.*", word), words))
        words = words[len(settings) :]
        environment = dict(environment, **dict(word.split("=", 1) for word in settings))
        self.process = subprocess.Popen(
            words, cwd=folder, env=environment, text=True,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()
        self.printed = []
        self.ended = False

    def read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def wait_for_lines(self, count):
        """Waits until it has printed count lines or ended, at most SECONDS for each line."""
        while len(self.printed) < count and not self.ended:
            try:
                line = self.lines.get(timeout=SECONDS)
            except queue.Empty:
                return
            self.ended = line is None
            self.printed += [] if self.ended else [line]

    def stop(self, shown):
        """Everything it printed, after SIGTERM to its process once it printed the lines shown."""
        self.wait_for_lines(len(shown))
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.reader.join()
        while not self.ended and (line := self.lines.get()) is not None:
            self.printed.append(line)
        return self.printed


class Checker:
    def __init__(self, guide, source, build, tool, folder):
        self.guide = guide
        self.tree = Path(source)
        self.folder = Path(folder)
        self.failures = []
        self.used = set()
        self.ports = Ports(page_texts(guide))
        (self.folder / "build").symlink_to(Path(build).resolve())
        tools = str(Path(tool).resolve().parent)
        self.environment = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"])

    def note_example(self, command):
        """The files of the page that the example command uses."""
        if "velandrix" not in command:
            raise SystemExit("a console command that does not run velandrix: " + command)
        self.used.update(word for word in shlex.split(command) if word in self.guide.files)

    def run(self, command, example=True):
        if example:
            self.note_example(command)
        done = subprocess.run(["bash", "-c", self.ports.localise(command)], cwd=self.folder, env=self.environment,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=SECONDS)
        return (done.stdout or done.stderr).rstrip("\n")

    def expect(self, where, what, expected, actual):
        if expected != actual:
            self.failures.append("%s: %s gave\n%s\nnot\n%s" % (where, what, actual, expected))

    def expect_lines(self, where, what, expected, actual):
        """Compares what a command printed with the lines shown, read with this run's ports."""
        if not matches([self.ports.localise(line) for line in expected], actual):
            self.expect(where, what, "\n".join(expected), "\n".join(actual))

    def check(self):
        for name, (text, kind) in self.guide.files.items():
            (self.folder / name).write_text(self.ports.localise(text))
        for name, (text, kind) in self.guide.files.items():
            if kind == "definition":
                self.expect(name, "velandrix check", "%s: 0 errors, 0 warnings" % name,
                            self.run("velandrix check " + name, example=False))
        for kind, step in self.guide.steps:
            getattr(self, kind)(step)
        for name in self.guide.files.keys() - self.used:
            self.failures.append("%s: no console example uses it" % name)
        return self.failures

    def console(self, commands):
        peers, pty = [], None
        try:
            for number, command, expected in commands:
                if pty:
                    command = command.replace(PTY, pty)
                where = "line %d" % number
                if command.endswith(" &"):
                    self.note_example(command)
                    peer = Peer(self.ports.localise(command[:-2]), self.folder, self.environment)
                    peers.append((where, command, expected, peer))
                    peer.wait_for_lines(1)
                    printed = peer.printed
                else:
                    printed = self.run(command).split("\n")
                    self.expect_lines(where, command, expected, printed)
                pty = pty or next((path for path in map(self.printed_pty, printed) if path), None)
        finally:
            # The last started first: a peer that talks to an earlier one ends before it.
            for where, command, expected, peer in reversed(peers):
                self.expect_lines(where, command, expected, peer.stop(expected))

    @staticmethod
    def printed_pty(line):
        found = re.search(PLACEHOLDERS[PTY], line)
        return found.group() if found else None

    def pycon(self, step):
        number, text = step
        test = doctest.DocTestParser().get_doctest(text, {}, "line %d" % number, None, number - 1)
        report = io.StringIO()
        current = os.getcwd()
        os.chdir(self.folder)
        try:
            doctest.DocTestRunner(verbose=False).run(test, out=report.write)
        finally:
            os.chdir(current)
        if report.getvalue():
            self.failures.append(report.getvalue())

    def source(self, step):
        number, path, text = step
        self.expect("line %d" % number, "the block", (self.tree / path).read_text(), text)

    def synopsis(self, step):
        number, body = step
        subcommand = []
        for offset, line in enumerate(body):
            words = line.split()
            if words[:1] == ["velandrix"]:
                subcommand = words[1:2] if re.fullmatch(r"[a-z]+", words[1]) else []
                help_text = self.run(" ".join(["velandrix"] + subcommand + ["--help"]), False)
            for option in re.findall(r"--[a-z][a-z-]*", line):
                if not re.search(re.escape(option) + r"\b", help_text):
                    self.failures.append("line %d: velandrix %s --help has no %s"
                                         % (number + offset, " ".join(subcommand), option))

    def build(self, step):
        number, body = step
        for offset, line in enumerate(body):
            for command in line.split("&&"):
                script = command.split()[0]
                if "/" in script and not script.startswith("./build/"):
                    path = self.tree / script
                    if not (path.is_file() and os.access(path, os.X_OK)):
                        self.failures.append("line %d: %s is no executable file of the tree"
                                             % (number + offset, script))

    def checksum(self, step):
        name, command, rows = step
        original, _ = self.guide.files[name]
        lines = original.splitlines()
        position = next(i for i, line in enumerate(lines) if line.startswith("CHECKSUM;"))
        target = lines[position].split("=", 1)[0]
        try:
            for row in rows:
                expression = row[0].strip("`")
                lines[position] = target + "=" + expression
                (self.folder / name).write_text(self.ports.localise("\n".join(lines) + "\n"))
                printed = self.run(command).split()
                byte = "0x" + printed[-1] if printed else "nothing"
                self.expect("checksum table", expression, row[-1].strip("`"), byte)
        finally:
            (self.folder / name).write_text(self.ports.localise(original))

    def functions(self, rows):
        import velandrix

        with velandrix.Interface() as library:
            for row in rows:
                for identifier, name in zip(row[0::2], row[1::2]):
                    if identifier:
                        self.expect("function table", identifier, name,
                                    library.function_name(int(identifier)))


def main():
    page, source, build, tool = sys.argv[1:5]
    guide = Guide(page)
    with tempfile.TemporaryDirectory() as folder:
        failures = Checker(guide, source, build, tool, folder).check()
    for failure in failures:
        print(failure, file=sys.stderr)
    checked = sum(len(step) if kind == "console" else 1 for kind, step in guide.steps)
    print("%d files and %d commands, sessions, blocks or tables checked, %d failures"
          % (len(guide.files), checked, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
