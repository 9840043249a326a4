#!/usr/bin/env python3
"""Makes the manual pages and the bash completion of the velandrix tool from its own --help.

    tool_pages.py TOOL VERSION MAN_DIR COMPLETION_TEMPLATE COMPLETION

writes MAN_DIR/velandrix.1 and MAN_DIR/velandrix-SUBCOMMAND.1 for every subcommand that
`TOOL --help` lists, and COMPLETION from COMPLETION_TEMPLATE with the tables of every
subcommand's options and positionals. Since both come from the help that the tool prints, a new
subcommand or option is in the pages and the completion with the next build.
"""

from __future__ import annotations

import re
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path
from typing import List, Optional, Tuple

# CLI11 prints an entry's description from this column; a longer entry name puts the
# description on the next line, indented as far.
DESCRIPTION_COLUMN = 30
# Footer paragraphs that have a section of their own; the others go to the description.
SECTIONS = {"Example": "EXAMPLES", "Output": "OUTPUT", "Exit status": "EXIT STATUS"}
# Value names of options whose value is a path.
PATH_VALUES = {"PATH", "FILE", "DEVICE"}


@dataclass
class Entry:
    """An option, positional or subcommand of a help text."""

    names: List[str]  # "-a", "--address"; a positional's or subcommand's one name
    value: str  # "INT:{7,8}", "TEXT REQUIRED", "" for a flag
    description: str


@dataclass
class Help:
    name: str  # "velandrix" or "velandrix send"
    summary: str
    usage: str  # what follows the name in the usage line
    positionals: List[Entry] = field(default_factory=list)
    options: List[Entry] = field(default_factory=list)
    subcommands: List[Entry] = field(default_factory=list)
    paragraphs: List[Tuple[str, List[str]]] = field(default_factory=list)  # (section, lines)


def help_text(tool: str, arguments: List[str]) -> str:
    return subprocess.run(
        [tool, *arguments, "--help"], check=True, capture_output=True, text=True
    ).stdout


def parse_entries(lines: List[str]) -> List[Entry]:
    entries: List[Entry] = []
    for line in lines:
        if line[:DESCRIPTION_COLUMN].strip() == "" and entries:
            entries[-1].description = line.strip()  # the description of a long entry name
            continue
        head, _, description = line.strip().partition("  ")
        names, _, value = head.partition(" ")
        entries.append(Entry(names.split(","), value.strip(), description.strip()))
    return entries


def footer_section(line: str) -> Optional[str]:
    """The section that a footer line opens; None for a line that goes on the paragraph before
    it (continuations are lower case or capitals: "prints ...", "NAME  FIRST-PARAMETERS")."""
    for prefix, section in SECTIONS.items():
        if line.startswith(prefix + ":"):
            return section
    return "DESCRIPTION" if re.match(r"[A-Z][a-z]", line) else None


def parse_help(name: str, text: str) -> Help:
    lines = text.rstrip("\n").split("\n")
    usage = lines[1].partition(name)[2].strip() if lines[1].startswith("Usage:") else ""
    summary = lines[0].partition(": ")[2] if name == "velandrix" else lines[0]
    result = Help(name, summary, usage)
    blocks = {"Positionals:": result.positionals, "Options:": result.options,
              "Subcommands:": result.subcommands}
    current: Optional[List[Entry]] = None
    pending: List[str] = []
    for line in lines[2:]:
        if line in blocks:
            current, pending = blocks[line], []
        elif current is not None and line.startswith("  "):
            pending.append(line)
        elif current is not None:
            current.extend(parse_entries(pending))
            current = None
            if line:
                result.paragraphs.append((footer_section(line) or "DESCRIPTION", [line]))
        elif line:
            section = footer_section(line)
            if section or not result.paragraphs:
                result.paragraphs.append((section or "DESCRIPTION", [line]))
            else:
                result.paragraphs[-1][1].append(line)
    if current is not None:
        current.extend(parse_entries(pending))
    return result


# ---- Manual pages ----

def roff(text: str) -> str:
    """Text escaped for a roff line: backslashes, minus signs, and a leading dot or quote."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def entry_tag(entry: Entry, option: bool) -> str:
    names = ", ".join("\\fB%s\\fR" % roff(name) for name in entry.names)
    if not option:
        names = "\\fI%s\\fR" % roff(entry.names[0])
    return names + (" \\fI%s\\fR" % roff(entry.value) if entry.value else "")


def entries_section(title: str, entries: List[Entry], option: bool) -> List[str]:
    if not entries:
        return []
    out = [".SH " + title]
    for entry in entries:
        out += [".TP", entry_tag(entry, option), roff(entry.description)]
    return out


def paragraphs_of(help: Help, section: str) -> List[List[str]]:
    prefixes = {value: key for key, value in SECTIONS.items()}
    found = []
    for name, lines in help.paragraphs:
        if name == section:
            first = lines[0]
            if section in prefixes:
                first = first[len(prefixes[section]) + 1:].strip()
            found.append([first] + lines[1:])
    return found


def examples_section(help: Help) -> List[str]:
    out = []
    for lines in paragraphs_of(help, "EXAMPLES"):
        out += [".PP", ".nf", ".RS 4", roff(lines[0]), ".RE", ".fi"]
        out += [roff(line) for line in lines[1:]]
    return [".SH EXAMPLES"] + out if out else []


def text_section(title: str, paragraphs: List[List[str]]) -> List[str]:
    out = []
    for lines in paragraphs:
        out += [".PP"] + [roff(line) for line in lines]
    return [".SH " + title] + out if out else []


def page_reference(name: str) -> str:
    """velandrix-send(1), never hyphenated at a line end."""
    return "\\%%\\fB%s\\fR(1)" % roff(name.replace(" ", "-"))


def page(help: Help, version: str, exit_status: List[List[str]], see_also: List[str]) -> str:
    page_name = help.name.replace(" ", "-")
    out = ['.TH %s 1 "" "velandrix %s" "User Commands"' % (page_name.upper(), version)]
    out += [".SH NAME", "%s \\- %s" % (roff(page_name), roff(help.summary))]
    out += [".SH SYNOPSIS", ".B %s" % roff(help.name), roff(help.usage)]
    out += text_section("DESCRIPTION", [[help.summary]] + paragraphs_of(help, "DESCRIPTION"))
    out += entries_section("ARGUMENTS", help.positionals, option=False)
    out += entries_section("OPTIONS", help.options, option=True)
    out += entries_section("SUBCOMMANDS", help.subcommands, option=False)
    if help.subcommands:
        out += [".PP", "Each subcommand has a page of its own, \\fBvelandrix\\-\\fISUBCOMMAND\\fR(1):",
                "\\fBman \\%velandrix\\-send\\fR for \\fBvelandrix send\\fR."]
    out += examples_section(help)
    out += text_section("OUTPUT", paragraphs_of(help, "OUTPUT"))
    out += text_section("EXIT STATUS", paragraphs_of(help, "EXIT STATUS") or exit_status)
    out += [".SH SEE ALSO", ", ".join(see_also) + "."]
    out += [".PP", "The manual of the tool, cli.md, and the guides beside it in share/doc/velandrix."]
    return "\n".join(out) + "\n"


# ---- Bash completion ----

def value_kind(value: str) -> str:
    """What a value may be: "words LIST" for a choice, "path", "text"; "" for a flag."""
    if not value:
        return ""
    choice = re.search(r"\{([^}]*)\}", value)
    if choice:
        return "words " + choice.group(1).replace(",", " ")
    return "path" if re.split(r"[: ]", value)[0] in PATH_VALUES else "text"


def shell_word(text: str) -> str:
    return "'" + text.replace("'", "'\\''") + "'"


def completion_tables(top: Help, helps: List[Help]) -> str:
    names = " ".join(entry.names[0] for entry in top.subcommands)
    top_options = " ".join(name for entry in top.options for name in entry.names)
    out = ["_velandrix_subcommands=%s" % shell_word(names),
           "_velandrix_top_options=%s" % shell_word(top_options), "",
           "# SUBCOMMAND: its options.", "_velandrix_options() {", "    case $1 in"]
    for help in helps:
        options = " ".join(name for entry in help.options for name in entry.names)
        out.append("        %s) echo %s ;;" % (help.name.split()[1], shell_word(options)))
    out += ["    esac", "}", "",
            "# SUBCOMMAND OPTION: the value it takes (words LIST, path, text), nothing for a flag.",
            "_velandrix_value() {", '    case "$1 $2" in']
    for help in helps:
        subcommand = help.name.split()[1]
        for entry in help.options:
            kind = value_kind(entry.value)
            if kind:
                cases = "|".join(shell_word("%s %s" % (subcommand, n)) for n in entry.names)
                out.append("        %s) echo %s ;;" % (cases, shell_word(kind)))
    out += ["    esac", "}", "",
            "# SUBCOMMAND: the names of its positionals in order; a last one with ... repeats.",
            "_velandrix_positionals() {", "    case $1 in"]
    for help in helps:
        positionals = " ".join(
            entry.names[0] + ("..." if "..." in entry.value else "") for entry in help.positionals
        )
        out.append("        %s) echo %s ;;" % (help.name.split()[1], shell_word(positionals)))
    out += ["    esac", "}"]
    return "\n".join(out)


def main(tool: str, version: str, man_dir: str, template: str, completion: str) -> None:
    top = parse_help("velandrix", help_text(tool, []))
    helps = [
        parse_help("velandrix " + entry.names[0], help_text(tool, [entry.names[0]]))
        for entry in top.subcommands
    ]
    pages = [page_reference(name) for name in ["velandrix"] + [h.name for h in helps]]
    # The top-level exit status, up to its pointer to the subcommands' help.
    exit_status = [[line.split(". velandrix")[0].rstrip(".") + "."]
                   for [line] in paragraphs_of(top, "EXIT STATUS")]
    folder = Path(man_dir)
    folder.mkdir(parents=True, exist_ok=True)
    for stale in folder.glob("velandrix*.1"):
        stale.unlink()
    (folder / "velandrix.1").write_text(page(top, version, [], pages[1:]))
    for help in helps:
        others = [p for p in pages if p != page_reference(help.name)]
        name = help.name.replace(" ", "-") + ".1"
        (folder / name).write_text(page(help, version, exit_status, others))
    text = Path(template).read_text().replace("@VELANDRIX_COMPLETION_TABLES@",
                                              completion_tables(top, helps))
    Path(completion).parent.mkdir(parents=True, exist_ok=True)
    Path(completion).write_text(text)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit("usage: tool_pages.py TOOL VERSION MAN_DIR COMPLETION_TEMPLATE COMPLETION")
    main(*sys.argv[1:])
