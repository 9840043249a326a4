"""Checks every example of the definition-format guide against the velandrix tool and library.

    python3 guide_examples.py GUIDE VELANDRIX

(the Python binding on PYTHONPATH and VELANDRIX_LIBRARY naming the library, for the function
table). Every fenced block of the guide is one of two kinds; any other is an error, so that no
example goes unchecked:

- a definition file, ```text NAME```: written to a scratch folder as NAME. `velandrix check`
  must find no problem in it, unless its info string ends with "mistakes"; and some console
  command must use it.
- a console session, ```console```: commands after "$ ", each followed by what it prints. They
  run in the scratch folder in the order they stand; the text must equal the command's standard
  output, or its standard error when nothing went to standard output.

Two tables are checked row by row, each announced by an HTML comment:

- <!-- checksum table: FILE: COMMAND --> rows whose first cell (code) is a checksum expression:
  with FILE's CHECKSUM expression (after its "=") replaced by it, the last byte that COMMAND
  prints must be the row's last cell.
- <!-- function table --> rows of function identifiers and names, in pairs of cells: the library
  must name each identifier so.
"""

import re
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

FENCE = re.compile(r"^```(.*)$")
CHECKSUM_TABLE = re.compile(r"^<!-- checksum table: (\S+): (.+) -->$")
FUNCTION_TABLE = "<!-- function table -->"


class Guide:
    def __init__(self, path):
        self.lines = Path(path).read_text().splitlines()
        self.files = {}  # name -> (text, has mistakes)
        self.steps = []  # (kind, what): run in order by the Checker method of that kind
        self.parse()

    def parse(self):
        index = 0
        while index < len(self.lines):
            line = self.lines[index]
            fence = FENCE.match(line)
            if fence:
                index = self.block(index, fence.group(1).split())
                continue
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

    def block(self, start, info):
        end = start + 1
        while not self.lines[end].startswith("```"):
            end += 1
        body = self.lines[start + 1 : end]
        if info[:1] == ["text"] and len(info) in (2, 3) and info[2:] in ([], ["mistakes"]):
            name = info[1]
            if name in self.files:
                raise SystemExit("the guide defines %s twice" % name)
            self.files[name] = ("\n".join(body) + "\n", info[2:] == ["mistakes"])
        elif info == ["console"]:
            self.steps.append(("console", sessions(body, start + 2)))
        else:
            line = start + 1
            raise SystemExit("line %d: a block that no test checks: ```%s" % (line, " ".join(info)))
        return end + 1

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
    for number, line in enumerate(body, first_line):
        if line.startswith("$ "):
            commands.append((number, line[2:], []))
        elif commands:
            commands[-1][2].append(line)
        else:
            raise SystemExit("line %d: console output without a command" % number)
    return [(number, command, "\n".join(output)) for number, command, output in commands]


class Checker:
    def __init__(self, guide, tool, folder):
        self.guide = guide
        self.tool = tool
        self.folder = Path(folder)
        self.failures = []
        self.used = set()

    def run(self, command, example=True):
        words = shlex.split(command)
        if words[0] != "velandrix":
            raise SystemExit("a console command that is not velandrix: " + command)
        if example:
            self.used.update(word for word in words if word in self.guide.files)
        done = subprocess.run(
            [self.tool] + words[1:], cwd=self.folder, capture_output=True, text=True, timeout=60
        )
        return (done.stdout or done.stderr).rstrip("\n")

    def expect(self, where, what, expected, actual):
        if expected != actual:
            self.failures.append("%s: %s gave\n%s\nnot\n%s" % (where, what, actual, expected))

    def check(self):
        for name, (text, mistakes) in self.guide.files.items():
            (self.folder / name).write_text(text)
        for name, (text, mistakes) in self.guide.files.items():
            if not mistakes:
                self.expect(name, "velandrix check", "%s: 0 errors, 0 warnings" % name,
                            self.run("velandrix check " + name, example=False))
        for kind, step in self.guide.steps:
            getattr(self, kind)(step)
        for name in self.guide.files.keys() - self.used:
            self.failures.append("%s: no console example uses it" % name)
        return self.failures

    def console(self, commands):
        for number, command, expected in commands:
            self.expect("line %d" % number, command, expected, self.run(command))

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
                (self.folder / name).write_text("\n".join(lines) + "\n")
                printed = self.run(command).split()
                byte = "0x" + printed[-1] if printed else "nothing"
                self.expect("checksum table", expression, row[-1].strip("`"), byte)
        finally:
            (self.folder / name).write_text(original)

    def functions(self, rows):
        import velandrix

        with velandrix.Interface() as library:
            for row in rows:
                for identifier, name in zip(row[0::2], row[1::2]):
                    if identifier:
                        self.expect("function table", identifier, name,
                                    library.function_name(int(identifier)))


def main():
    guide = Guide(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        failures = Checker(guide, sys.argv[2], folder).check()
    for failure in failures:
        print(failure, file=sys.stderr)
    checked = sum(len(step) if kind == "console" else 1 for kind, step in guide.steps)
    print("%d files and %d console commands or tables checked, %d failures"
          % (len(guide.files), checked, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
