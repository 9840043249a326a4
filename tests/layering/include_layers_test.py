#!/usr/bin/env python3
"""The include check on a small tree of its own: each kind of fault is found, with file and line,
and an include the table allows is not."""
import os
import tempfile
import unittest

import include_layers

ARCHITECTURE = """# Architecture

## Layers

| layer | folders | may include |
|---|---|---|
| cli | `cli/` | bridge, simulator |
| bridge | `bridge/` | actions |
| actions | `actions/` | transport, core |
| simulator | `simulator/` | transport, core |
| transport | `transport/` | — |
| interface | `src/interface/` | base |
| base | `src/base/` | — |

## The core's interface headers

| header | what it offers |
|---|---|
| `src/interface/camera.h` | the camera |
"""

FILES = {
    "src/base/names.h": "",
    "src/interface/camera.h": '#include "base/names.h"\n',
    "transport/include/transport/line.h": "",
    "actions/camera_actions.h": '#include "transport/line.h"\n#include "interface/camera.h"\n',
    "simulator/include/simulator/server.h": "",
    "bridge/bridge.h": '#include "camera_actions.h"\n#include "transport/line.h"\n',
    "cli/main.cpp": '#include "bridge.h"\n#include "simulator/server.h"\n',
}

# (what the row shows, file, its text, the fault expected, or None)
CASES = [
    ("a layer below includes one above", "src/base/up.h", '#include "interface/camera.h"\n',
     "src/base/up.h:1: #include \"interface/camera.h\" points up, from base to interface"),
    ("a tool includes one above it", "simulator/src/server.cpp",
     '// the server\n#include "camera_actions.h"\n',
     "simulator/src/server.cpp:2: #include \"camera_actions.h\" points up, from simulator to "
     "actions"),
    ("a tool includes one below it that its row does not reach", "bridge/simulated.cpp",
     '#include "simulator/server.h"\n',
     "bridge/simulated.cpp:1: #include \"simulator/server.h\" bridge may not include simulator"),
    ("a tool reaches past the interface", "bridge/names.cpp", '#include "base/names.h"\n',
     "bridge/names.cpp:1: #include \"base/names.h\" reaches into the core past its interface "
     "headers: src/base/names.h"),
    ("a layer below the core's users includes the core", "transport/src/line.cpp",
     '#include "interface/camera.h"\n',
     "transport/src/line.cpp:1: #include \"interface/camera.h\" transport may not use the core"),
    ("an include names no file", "actions/moves.cpp", '#include "moves.h"\n',
     "actions/moves.cpp:1: #include \"moves.h\" names no file of the tree"),
    ("a file outside every layer", "common/bytes.h", "",
     "common/bytes.h: in no layer of docs/architecture.md"),
    ("the layer above reaches through the one it uses", "cli/send.cpp",
     '#include "transport/line.h"\n#include "interface/camera.h"\n', None),
]


def WriteTree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


class IncludeLayers(unittest.TestCase):
    def test_the_fixture_tree_is_clean(self):
        with tempfile.TemporaryDirectory() as root:
            WriteTree(root, dict(FILES, **{"docs/architecture.md": ARCHITECTURE}))
            self.assertEqual(include_layers.Check(root), [])

    def test_each_fault_is_named_with_file_and_line(self):
        for what, path, text, expected in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as root:
                WriteTree(root, dict(FILES, **{"docs/architecture.md": ARCHITECTURE, path: text}))
                faults = include_layers.Check(root)
                if expected is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertEqual(len(faults), 1, faults)
                    self.assertTrue(faults[0].startswith(expected), faults[0])

    def test_a_row_that_uses_no_layer_is_a_fault(self):
        with tempfile.TemporaryDirectory() as root:
            doc = ARCHITECTURE.replace("| bridge | `bridge/` | actions |",
                                       "| bridge | `bridge/` | actions, mqtt |")
            WriteTree(root, dict(FILES, **{"docs/architecture.md": doc}))
            self.assertEqual(include_layers.Check(root),
                             ["docs/architecture.md: layer bridge uses mqtt, no layer"])


if __name__ == "__main__":
    unittest.main()
