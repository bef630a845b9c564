#!/usr/bin/env python3
"""Every figure block in the docs is registered, and every registered block is in the docs:

    tests/bench/blocks_test.py ROOT [REGISTRY]     (REGISTRY default: ROOT/bench/blocks)

A block is a line "<!-- bench:NAME -->" and, below it, "<!-- /bench:NAME -->" in ROOT/README.md
or ROOT/docs/*.md. Each must have a line NAME FILE COMMAND in the registry naming the file it
is in, and each registry line a block in its file: once, opened before it is closed. Names are
unique. Prints every mismatch and exits 1 if there is one.
"""
import re
import sys
from pathlib import Path

MARK = re.compile(r"^<!-- (/?)bench:(\S+) -->$")


def registry(path):
    lines = {}
    problems = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        parts = line.split(None, 2)
        if len(parts) < 3:
            problems.append(f"{path}:{number}: a line needs a name, a file and a command: {line!r}")
            continue
        name, doc = parts[0], parts[1]
        if name in lines:
            problems.append(f"{path}:{number}: {name} is registered twice")
        lines[name] = doc
    return lines, problems


def blocks(root):
    """NAME -> [(file relative to root, opened line, closed line)]."""
    found = {}
    problems = []
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    for page in pages:
        if not page.is_file():
            continue
        rel = page.relative_to(root).as_posix()
        opened = {}
        for number, line in enumerate(page.read_text().splitlines(), 1):
            m = MARK.match(line)
            if not m:
                continue
            closing, name = m.group(1) == "/", m.group(2)
            if not closing:
                if name in opened:
                    problems.append(f"{rel}:{number}: {name} opened again before it was closed")
                opened[name] = number
            elif name not in opened:
                problems.append(f"{rel}:{number}: {name} closed without being opened")
            else:
                found.setdefault(name, []).append((rel, opened.pop(name), number))
        for name, number in opened.items():
            problems.append(f"{rel}:{number}: {name} is never closed")
    return found, problems


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    root = Path(sys.argv[1]).resolve()
    reg = Path(sys.argv[2]) if len(sys.argv) == 3 else root / "bench" / "blocks"
    lines, problems = registry(reg)
    found, more = blocks(root)
    problems += more
    for name, places in sorted(found.items()):
        if len(places) > 1:
            problems.append(f"{name} has {len(places)} blocks: " + ", ".join(f"{f}:{a}" for f, a, _ in places))
        if name not in lines:
            problems.append(f"{places[0][0]}:{places[0][1]}: the block {name} has no line in {reg}")
        elif all(f != lines[name] for f, _, _ in places):
            problems.append(f"{reg}: {name} names {lines[name]}, but its block is in {places[0][0]}")
    for name, doc in lines.items():
        if name not in found:
            problems.append(f"{reg}: {name} has no <!-- bench:{name} --> ... <!-- /bench:{name} --> block in {doc}")
    for p in problems:
        print(f"blocks_test: {p}", file=sys.stderr)
    if problems:
        sys.exit(1)
    print(f"blocks_test: {len(lines)} registered blocks, each in its page")


if __name__ == "__main__":
    main()
