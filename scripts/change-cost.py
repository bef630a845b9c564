#!/usr/bin/env python3
"""How many files adding a blend member, a colour model, a text option or a font format
touches, traced through the tree as it stands (docs/architecture.md quotes the result).

For each kind of addition: the files that must be edited, each found by the declaration the
addition is written beside (a file that no longer holds it fails the trace, so the list cannot
drift from the code), and the front ends that must not need an edit: each is searched for the
names of the library's table (a copy would name them all, so half of them fails the trace; a
default or an example may name a few), and the names found are printed.

    scripts/change-cost.py          the counts, one kind a paragraph
    scripts/change-cost.py --check docs/architecture.md
                                    also fails unless that file's row of each kind
                                    ("| a blend member | ...") gives the same counts
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def text(path):
    return (ROOT / path).read_text()


def table_names(path, start, pattern):
    """The names of a library table: `pattern`'s first group, after the line holding `start`."""
    source = text(path)
    at = source.find(start)
    if at < 0:
        sys.exit(f"change-cost: {path} no longer holds {start!r}")
    return re.findall(pattern, source[at:])


def held(path, anchor):
    if not re.search(anchor, text(path)):
        sys.exit(f"change-cost: {path} no longer holds {anchor!r}; the trace of this kind needs mending")
    return path


def copies(path, names, dashed=False):
    source = text(path)
    found = []
    for name in names:
        forms = [f'"{name}"'] + ([f'"--{name.replace("_", "-")}"'] if dashed else [])
        found += [f for f in forms if f in source]
    return found


# kind: (the files an addition edits: [(path, the declaration it is written beside, role)],
#        the files a variant of the kind adds, the table's names, the front ends, dashed names)
members = table_names("pixel/src/members.h", "#define PIXEL_BLEND_MEMBERS",
                      r"\b(?:CHANNEL|PIXEL|MODEL|MODELTHEN)\((\w+)")
short = [m[len("blend"):] for m in members if m.startswith("blend")]
models = table_names("pixel/include/pixel/color.h", "kModels[] =", r'\{Model::\w+, "(\w+)", \d\}')
options = table_names("font/include/font/font.h", "kTextOptions{{", r'\.name = "(\w+)"')
formats = re.findall(r"\w+", re.search(r"enum class FontFormat \{([^}]*)\}", text("font/include/font/anyfont.h")).group(1))

KINDS = [
    ("a blend member", [
        ("pixel/include/pixel/blend.h", r"blendmultiply", "library"),
        ("pixel/src/members.h", r"#define PIXEL_BLEND_MEMBERS", "library"),
        ("pixel/src/kernels.h", r"namespace ch", "library"),
    ], [("a pixel-wide member", "pixel/src/channelrows.h", r"PIXEL_LANES")],
     members + short, ["tools/blend.cpp", "python/src/blend.cpp", "python/tessavo/blend.pyi"], False),
    ("a colour model", [
        ("pixel/include/pixel/color.h", r"kModels\[\] =", "library"),
        ("pixel/src/color.cpp", r"Color rgbtohsl", "library"),
        ("pixel/src/colorconvert.cpp", r"kOneColour", "library"),
        ("pixel/src/colorlanes.h", r"kStages", "library"),
        ("tests/pixel/colorbulk_test.cpp", r"Model::hsl", "test"),
    ], [], models, ["tools/color.cpp", "python/src/color.cpp", "python/tessavo/color.pyi"], False),
    ("a text option", [
        ("font/include/font/font.h", r"kTextOptions\{\{", "library"),
        ("font/src/textoptions.cpp", r"TextOptions maketextoptions", "library"),
        ("font/src/font.cpp", r"TextLayout layouttext", "library"),
        ("tests/font/textoptions_test.cpp", r"GoodAndBadValuesInOneTable", "test"),
        ("python/tessavo/font.pyi", r"max_chars: SupportsIndex", "stub"),
    ], [], options, ["tools/font.cpp", "python/src/font.cpp"], True),
    ("a font format", [
        ("font/include/font/anyfont.h", r"enum class FontFormat", "library"),
        ("font/src/anyfont.cpp", r"FontFormat detectfontformat", "library"),
        ("font/include/font/console.h", r"ConsoleImport importpsf", "library"),
        ("font/src/console.cpp", r"ConsoleImport importpsf", "library"),
        ("font/src/anyreport.cpp", r"std::vector<std::string> importreport", "library"),
        ("tests/font/console_test.cpp", r"importanyfont", "test"),
        ("fuzz/console_read.cpp", r"LLVMFuzzerTestOneInput", "test"),
    ], [], formats, ["tools/font_import.cpp", "python/src/font.cpp"], False),
]

ROLES = {"library": "library", "test": "test", "stub": "typed stub (held to the table by a test)",
         "front end": "front end"}

check = None
if sys.argv[1:2] == ["--check"] and len(sys.argv) == 3:
    check = Path(sys.argv[2]).read_text()
elif sys.argv[1:]:
    sys.exit("usage: scripts/change-cost.py [--check DOC.md]")
WORDS = {"library": "library file", "test": "test file"}
wrong = []

for kind, edits, variants, names, frontends, dashed in KINDS:
    counts = {}
    for path, anchor, role in edits:
        held(path, anchor)
        counts[role] = counts.get(role, 0) + 1
    summary = ", ".join(f"{n} {ROLES[r]}" for r, n in counts.items())
    print(f"{kind}: {len(edits)} files ({summary})")
    for path, _, role in edits:
        print(f"    {path}  ({role})")
    for what, path, anchor in variants:
        held(path, anchor)
        print(f"    {what}: also {path}, {len(edits) + 1} files")
    for path in frontends:
        found = copies(path, names, dashed)
        if 2 * len(found) >= len(names):
            sys.exit(f"change-cost: {path} names {len(found)} of the {len(names)} names of the table: a copy")
        said = ", ".join(found) if found else "none"
        print(f"    follows without an edit: {path} (names of the table in it, defaults and examples: {said})")
    if check is not None:
        row = next((line for line in check.splitlines() if line.startswith(f"| {kind} |")), None)
        if row is None:
            wrong.append(f"no row for {kind}")
            continue
        for role, words in WORDS.items():
            n = counts.get(role, 0)
            said = f"{n} {words}" if n else f"no {words.split()[0]}"
            if said not in row:
                wrong.append(f"{kind}: the row does not say \"{said}\"")

if wrong:
    sys.exit("change-cost: " + "; ".join(wrong))
