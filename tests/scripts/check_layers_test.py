#!/usr/bin/python3
"""scripts/check-layers on small trees of its own: a tree that keeps the order
passes; an upward include, a cycle between folders and a link against the
order each fail with the chain named; so does a function declared below and
defined only above, in the folders' libraries built for the tree."""

import shutil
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


def run(root, build=None):
    command = [sys.executable, str(SCRIPT), "--no-gui", "--root", str(root)]
    if build is not None:
        command.insert(2, str(build))
    result = subprocess.run(command, capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def build_libraries(root, build, sources):
    """Each folder's sources compiled into its orvix_layer() library under build."""
    compiler = shutil.which("c++") or shutil.which("g++") or shutil.which("clang++")
    for folder, names in sources.items():
        out = build / folder
        out.mkdir(parents=True, exist_ok=True)
        objects = []
        for name in names:
            obj = out / (Path(name).name + ".o")
            subprocess.run([compiler, "-c", "-I", str(root), str(root / name), "-o", str(obj)], check=True)
            objects.append(str(obj))
        subprocess.run(["ar", "rcs", str(out / f"liborvix_{folder}.a"), *objects], check=True)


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

# The libraries of the tree: low calls nothing, mid calls low, top calls mid.
CALL_BASE = {
    "low/a.h": "#pragma once\nint Low();\n",
    "low/a.cpp": '#include "low/a.h"\nint Low() { return 1; }\n',
    "mid/b.h": "#pragma once\nint Mid();\n",
    "mid/b.cpp": '#include "low/a.h"\n#include "mid/b.h"\nint Mid() { return Low() + 1; }\n',
    "top/c.cpp": '#include "mid/b.h"\nint Top() { return Mid() + 1; }\n',
}
CALL_SOURCES = {"low": ["low/a.cpp"], "mid": ["mid/b.cpp"], "top": ["top/c.cpp"]}

CALL_CASES = [
    ("calls down only", {}, 0, ["0 uses of a symbol only a folder above defines"]),
    ("a call upward",
     {"low/a.h": "#pragma once\nint Low();\nint Top();\n",
      "low/a.cpp": '#include "low/a.h"\nint Low() { return Top() - 2; }\n'}, 1,
     ["call against the order: low/ (a.cpp.o) -> Top() (defined in top/)"]),
]


def main():
    failures = 0
    for name, changes, code, texts in CASES + CALL_CASES:
        calls = any(name == case[0] for case in CALL_CASES)
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            files = {**BASE, **CALL_BASE, **changes} if calls else {**BASE, **changes}
            tree(root, files)
            build = None
            if calls:
                build = root / "build"
                build_libraries(root, build, CALL_SOURCES)
            got, output = run(root, build)
            missing = [t for t in texts if t not in output]
            if got != code or missing:
                failures += 1
                print(f"FAIL {name}: exit {got} (wanted {code}), missing {missing}\n{output}")
            else:
                print(f"ok   {name}")
    print(f"{len(CASES) + len(CALL_CASES) - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
