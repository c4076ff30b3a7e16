"""Runs every Python block of the README and the documents marked runnable
against the running analyzer (remote_pyvisa.sh has started it and the
simulator, with the bench socket), each as a user runs it: a program of its
own for /usr/bin/python3. Each must end with status 0."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doc_blocks import blocks  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCUMENTS = ["README.md"] + sorted(
    os.path.join("docs", n) for n in os.listdir(os.path.join(ROOT, "docs")) if n.endswith(".md"))


def main():
    failures = []
    ran = 0
    with tempfile.TemporaryDirectory() as scratch:
        for document in DOCUMENTS:
            for line, text in blocks(os.path.join(ROOT, document), "python"):
                ran += 1
                where = f"{document}:{line}"
                program = os.path.join(scratch, f"block{ran}.py")
                with open(program, "w", encoding="utf-8") as f:
                    f.write(text)
                print(f"--- {where}", flush=True)
                done = subprocess.run(["/usr/bin/python3", program], cwd=scratch,
                                      capture_output=True, text=True)
                print(done.stdout, end="")
                if done.returncode != 0:
                    failures.append(f"{where}: status {done.returncode}: {done.stderr.strip()}")
    if ran == 0:
        failures.append("no runnable Python block in the documents")
    for f in failures:
        print(f"FAIL: {f}", file=sys.stderr)
    print(f"documents' Python blocks: {ran - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
