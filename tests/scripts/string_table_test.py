#!/usr/bin/python3
"""Every interface text the code asks for by number is in the string table:
each named string number (core/stringids.h) and each number passed to
LoadResString as a literal has a row with a text in core/strings_en.cpp. A
number without a row loads as "", an empty key caption or message."""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SOURCE_FOLDERS = ["app", "calibration", "core", "device", "engine", "fixture", "formats",
                  "menus", "model", "ops", "plot", "remote", "ui"]


def table_rows(text):
    """The table's rows: number -> text (still in C escapes)."""
    return {int(m.group(1)): m.group(2)
            for m in re.finditer(r'\{\s*(\d+)\s*,\s*"((?:[^"\\]|\\.)*)"\s*\}', text)}


def named_numbers(text):
    """The enumerators of StringId: name -> number."""
    body = re.search(r"enum class StringId\b[^{]*\{(.*?)\};", text, re.S)
    if not body:
        raise ValueError("no enum class StringId")
    body = re.sub(r"//[^\n]*", "", body.group(1))
    names = {}
    for m in re.finditer(r"(\w+)\s*=\s*(\d+)", body):
        names[m.group(1)] = int(m.group(2))
    return names


def literal_numbers(text):
    """The numbers given to LoadResString as literals."""
    return [int(m.group(1)) for m in re.finditer(r"\bLoadResString\(\s*(?:[\w:]+\s*,\s*)?(\d+)u?\s*\)", text)]


def problems(stringids_h, strings_cpp, sources):
    rows = table_rows(strings_cpp)
    found = []
    for name, number in sorted(named_numbers(stringids_h).items(), key=lambda item: item[1]):
        if number not in rows:
            found.append(f"StringId::{name} = {number} has no row in the table")
        elif not rows[number]:
            found.append(f"StringId::{name} = {number} has an empty text")
    for path, text in sources:
        for number in literal_numbers(text):
            if number not in rows:
                found.append(f"{path}: LoadResString({number}) has no row in the table")
    return found


def self_test():
    """The check itself on small texts: each kind of gap is found."""
    header = "enum class StringId : unsigned\n{\n    Ready = 111, // \"Ready\"\n    Lost = 112,\n    Blank = 113,\n};\n"
    table = 'constexpr StringTableEntry kStrings[] = {\n    {111, "Ready"},\n    {113, ""},\n};\n'
    code = [("a.cpp", "LoadResString(111); LoadResString(out, 999);")]
    got = problems(header, table, code)
    expected = ["StringId::Lost = 112 has no row in the table",
                "StringId::Blank = 113 has an empty text",
                "a.cpp: LoadResString(999) has no row in the table"]
    if got != expected:
        print("the check itself is wrong:", got, file=sys.stderr)
        return False
    return True


def main():
    if not self_test():
        return 1
    sources = []
    for folder in SOURCE_FOLDERS:
        for path in sorted((ROOT / folder).rglob("*")):
            if path.suffix in (".cpp", ".h"):
                sources.append((str(path.relative_to(ROOT)), path.read_text(encoding="utf-8")))
    found = problems((ROOT / "core" / "stringids.h").read_text(encoding="utf-8"),
                     (ROOT / "core" / "strings_en.cpp").read_text(encoding="utf-8"), sources)
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
