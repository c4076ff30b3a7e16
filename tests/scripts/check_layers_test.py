#!/usr/bin/python3
"""scripts/check-layers on small trees of its own: a tree that keeps the order
passes; an upward include, a cycle between folders and a link against the
order each fail with the chain named."""

import subprocess
import sys
import tempfile
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

TABLE = """# Architecture

## Layers

| Folder | Holds | Calls |
|---|---|---|
| `platform/` | p | nothing |
| `libs/` | l | p |
| `low/` | low | the rows before |
| `mid/` | mid | the rows before |
| `top/` | top | everything |

## Threads
"""


def tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run(root):
    result = subprocess.run([sys.executable, str(SCRIPT), "--no-gui", "--root", str(root)],
                            capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


BASE = {
    "docs/architecture.md": TABLE,
    "platform/p.h": "#pragma once\n",
    "libs/m/m.h": "#pragma once\n",
    "low/CMakeLists.txt": "orvix_layer(low LINKS orvix_platform)\n",
    "low/a.h": '#pragma once\n#include "platform/p.h"\n#include "m.h"\n',
    "mid/CMakeLists.txt": "orvix_layer(mid LINKS orvix_low)\n",
    "mid/b.cpp": '#include "low/a.h"\n',
    "top/CMakeLists.txt": "orvix_layer(top LINKS orvix_mid)\n",
    "top/c.cpp": '#include "mid/b.h"\n#include "low/a.h"\n',
    "mid/b.h": "#pragma once\n",
}

CASES = [
    # (name, changed files, expected return code, texts the output must hold)
    ("the order kept", {}, 0, ["0 includes against it, 0 cycles, 0 links against it"]),
    ("an upward include", {"low/a.h": '#pragma once\n#include "top/c.h"\n', "top/c.h": ""}, 1,
     ["includes against the order: low/a.h -> top/c.h (low/ below top/)"]),
    ("a cycle", {"low/a.h": '#pragma once\n#include "mid/b.h"\n'}, 1,
     ["include cycle between folders:", "low/ (low/a.h -> mid/b.h)", "mid/ (mid/b.cpp -> low/a.h)"]),
    ("a link upward", {"low/CMakeLists.txt": "orvix_layer(low LINKS orvix_top)\n"}, 1,
     ["build against the order: low/CMakeLists.txt links orvix_top (top/ is not below low/)"]),
    ("a folder built otherwise", {"mid/CMakeLists.txt": "add_library(mid STATIC)\n"}, 1,
     ["mid/CMakeLists.txt: the folder is not built with orvix_layer"]),
]


def main():
    failures = 0
    for name, changes, code, texts in CASES:
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            tree(root, {**BASE, **changes})
            got, output = run(root)
            missing = [t for t in texts if t not in output]
            if got != code or missing:
                failures += 1
                print(f"FAIL {name}: exit {got} (wanted {code}), missing {missing}\n{output}")
            else:
                print(f"ok   {name}")
    print(f"{len(CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
