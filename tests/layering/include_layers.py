#!/usr/bin/env python3
"""Checks every `#include "..."` of the source tree against the layers of docs/architecture.md.

The layer table and the list of the core's interface headers are read from docs/architecture.md,
so the document is the one place that states what each layer may include. An include fails when
it points up (a lower layer includes a higher one), sideways (a layer includes one that its row
does not reach), or into the core past its interface headers (a tool includes any other file of
src/ or include/); so do an include that names no file of the tree, one that names files of two
layers, and a source file in a folder that is no layer.

    include_layers.py [SOURCE_ROOT]     (default: the tree this script stands in)

Prints one line per fault, `file:line: ...`, and exits 1 when there is any.
"""
import os
import re
import sys

# Folders that use the layers without being one: the tests, benchmarks, fuzz targets, examples
# and bindings include what they test, and the rest hold no sources.
NOT_LAYERS = {"tests", "bench", "fuzz", "examples", "bindings", "docs", "definitions", "cmake",
              "scripts"}
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
# The word of a "may include" cell that lets a layer include the core's interface headers.
CORE = "core"
INCLUDE_LINE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TABLE_HEADER = re.compile(r"^\|\s*layer\s*\|\s*folders?\s*\|\s*may include\s*\|$")
BACKTICKED = re.compile(r"`([^`]+)`")


class Layer:
    def __init__(self, name, folders, uses, rank):
        self.name = name
        self.folders = folders  # relative paths, ending without "/"
        self.uses = uses  # the names of the layers it may include directly
        self.rank = rank  # its row: 0 is the top
        self.reach = set()  # every layer it may include: its own uses and theirs

    def IsCore(self):
        return any(f == "include" or f.startswith("src/") for f in self.folders)


def ReadArchitecture(root):
    """The layers, top first, and the set of interface headers, from docs/architecture.md."""
    path = os.path.join(root, "docs", "architecture.md")
    with open(path, encoding="utf-8") as text:
        lines = [line.rstrip("\n") for line in text]
    layers = []
    in_table = False
    for line in lines:
        if TABLE_HEADER.match(line.strip()):
            in_table = True
            continue
        if in_table:
            if not line.startswith("|"):
                break
            cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
            if set(cells[0]) <= set("-: "):
                continue
            folders = [f.rstrip("/") for f in BACKTICKED.findall(cells[1])]
            uses = [u.strip() for u in cells[2].split(",") if u.strip() not in ("", "—", "-")]
            layers.append(Layer(cells[0], folders, uses, len(layers)))
    interface = set()
    in_list = False
    for line in lines:
        if line.startswith("## "):
            in_list = line.strip() == "## The core's interface headers"
        elif in_list and line.startswith("| `"):
            interface.add(BACKTICKED.findall(line)[0])
    if not layers or not interface:
        sys.exit(f"{path}: no layer table or no list of interface headers")
    return layers, interface


def Close(layers):
    """Fills each layer's reach; names a use that is no layer."""
    by_name = {layer.name: layer for layer in layers}
    faults = [f"docs/architecture.md: layer {layer.name} uses {name}, no layer"
              for layer in layers for name in layer.uses if name != CORE and name not in by_name]
    for layer in layers:
        pending = list(layer.uses)
        while pending:
            name = pending.pop()
            if name not in layer.reach:
                layer.reach.add(name)
                pending.extend(by_name[name].uses if name in by_name else [])
    return faults


def LayerOf(path, layers):
    """The layer whose folder holds `path` (the longest folder wins: src/check in src)."""
    best = None
    for layer in layers:
        for folder in layer.folders:
            if path == folder or path.startswith(folder + "/"):
                if best is None or len(folder) > len(best[1]):
                    best = (layer, folder)
    return best[0] if best else None


def IncludeRoots(root, layers):
    """The folders an include is looked up in after the including file's own: src/ and include/,
    each tool layer's folder and its include/ folder, and the tree's top."""
    roots = []
    for layer in layers:
        for folder in layer.folders:
            if folder.startswith("src/"):
                folder = "src"
            for candidate in (folder, folder + "/include"):
                if os.path.isdir(os.path.join(root, candidate)) and candidate not in roots:
                    roots.append(candidate)
    roots.append(".")
    return roots


def Resolve(root, source, name, roots):
    """The files of the tree that `name`, included by `source`, may be: [] for none."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), name))
    if os.path.isfile(os.path.join(root, beside)):
        return [beside]
    found = []
    for base in roots:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)) and candidate not in found:
            found.append(candidate)
    return found


def SourceFiles(root):
    for top in sorted(os.listdir(root)):
        if top.startswith(".") or top in NOT_LAYERS or top.startswith("build"):
            continue
        if not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for file in sorted(files):
                if file.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, file), root)


def Verdict(source_layer, target_layer, target, interface):
    """Why `source_layer` may not include `target`; None when it may."""
    if target_layer is source_layer:
        return None
    if target_layer.IsCore() and not source_layer.IsCore():
        if target not in interface:
            return f"reaches into the core past its interface headers: {target}"
        if CORE not in source_layer.reach:
            return f"{source_layer.name} may not use the core: {target}"
        return None
    if target_layer.name in source_layer.reach:
        return None
    if target_layer.rank < source_layer.rank:
        return f"points up, from {source_layer.name} to {target_layer.name}: {target}"
    return f"{source_layer.name} may not include {target_layer.name}: {target}"


def Check(root):
    layers, interface = ReadArchitecture(root)
    faults = Close(layers)
    for header in sorted(interface):
        if not os.path.isfile(os.path.join(root, header)):
            faults.append(f"docs/architecture.md: the interface header {header} is no file")
    roots = IncludeRoots(root, layers)
    for source in SourceFiles(root):
        source_layer = LayerOf(source, layers)
        if source_layer is None:
            faults.append(f"{source}: in no layer of docs/architecture.md")
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE_LINE.match(line)
                if not match:
                    continue
                where = f"{source}:{number}: #include \"{match.group(1)}\""
                targets = Resolve(root, source, match.group(1), roots)
                if not targets:
                    faults.append(f"{where} names no file of the tree")
                    continue
                target_layers = {LayerOf(t, layers) for t in targets}
                if len(target_layers) > 1:
                    faults.append(f"{where} names files of several layers: {', '.join(targets)}")
                    continue
                target_layer = target_layers.pop()
                if target_layer is None:
                    faults.append(f"{where} names {targets[0]}, in no layer")
                    continue
                why = Verdict(source_layer, target_layer, targets[0], interface)
                if why:
                    faults.append(f"{where} {why}")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    faults = Check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
