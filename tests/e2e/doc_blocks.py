#!/usr/bin/python3
"""The fenced blocks of the documents that are marked runnable: "```sh
runnable" and "```python runnable" open them. Each is written to a file of
its own, which names the document and line it comes from.

usage: doc_blocks.py LANGUAGE OUT_FOLDER DOCUMENT...
Prints one line per block: its file, a tab, DOCUMENT:LINE."""
import os
import sys

SUFFIX = {"sh": ".sh", "python": ".py"}


def blocks(path, language):
    """(line, text) of each block of the language marked runnable."""
    found = []
    opening = "```" + language + " runnable"
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        if lines[i].strip() == opening:
            start = i + 1
            end = start
            while end < len(lines) and lines[end].strip() != "```":
                end += 1
            if end == len(lines):
                raise SystemExit(f"{path}:{i + 1}: runnable block without its end")
            found.append((start, "\n".join(lines[start:end]) + "\n"))
            i = end
        i += 1
    return found


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in SUFFIX:
        raise SystemExit(__doc__)
    language, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    n = 0
    for document in sys.argv[3:]:
        for line, text in blocks(document, language):
            n += 1
            name = os.path.join(out, f"{n:02d}{SUFFIX[language]}")
            with open(name, "w", encoding="utf-8") as f:
                f.write(f"# {document}:{line}\n{text}")
            print(f"{name}\t{document}:{line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
