#!/usr/bin/env python3
"""bench/tables.py on outputs captured from the benchmarks (tests/bench/samples):

    tests/bench/tables_test.py

- each kind of output becomes the table kept beside its sample (NAME.md), so a change to the
  shared parsing that moves one cell shows;
- an output missing a line its table needs fails the run naming what is missing, rather
  than leaving a table with a hole;
- a kind it does not know is a usage error.
"""
import re
import subprocess
import sys
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
SAMPLES = HERE / "samples"
TABLES = HERE.parents[1] / "bench" / "tables.py"

# (sample, the converter's arguments, its table)
KINDS = [
    ("blend.txt", ["blend"], "blend.md"),
    ("color.txt", ["color"], "color.md"),
    ("factor.txt", ["factor"], "factor.md"),
    ("game.json", ["game"], "game.md"),
    ("text.json", ["gbench", "chars/s"], "text.md"),
    ("window.txt", ["lines"], "window.md"),
    ("profile.txt", ["profile"], "profile.md"),
]

# (sample, arguments, the change that breaks it, what the failure names)
def drop(pattern):
    """The sample without its lines that match."""
    return lambda text: "\n".join(l for l in text.splitlines() if not re.search(pattern, l)) + "\n"


def rename(old, new):
    return lambda text: text.replace(old, new)


BROKEN = [
    ("blend.txt", ["blend"], drop(r"^== members"), "no '== members' line"),
    ("blend.txt", ["blend"], drop(r"\[>= [\d.]+x (met|MISSED)\]$"), "no member paired with pixman"),
    ("blend.txt", ["blend"], drop(r"^median member"), "no line matching"),
    ("blend.txt", ["blend"], drop(r"^\(memory pass\)"), "no memory pass line"),
    ("color.txt", ["color"], drop(r"^vector level"), "no 'vector level' line"),
    ("color.txt", ["color"], drop(r"^yiq->rgb"), "17 conversion rows in the output, 18 expected"),
    ("color.txt", ["color"], drop(r"^lab->rgb +[\d.]+ +[\d.]+ +[\d.]+x +>="), "the Little CMS rows are missing"),
    ("factor.txt", ["factor"], drop(r"^outputs identical"), "did not report identical outputs"),
    ("factor.txt", ["factor"], drop(r"runs each, alternating$"), "no set in"),
    ("game.json", ["game"], drop(r"frames/s"), "does not read"),
    ("game.json", ["game"], rename('"frames/s"', '"other/s"'), "has no frames/s counter"),
    ("text.json", ["gbench", "chars/s"], rename('"chars/s"', '"other/s"'), "has no chars/s counter"),
    ("text.json", ["gbench", "chars/s"], rename('"benchmarks"', '"other"'), "does not read"),
    ("window.txt", ["lines"], drop(r"."), "printed nothing"),
    ("profile.txt", ["profile"], drop(r"\[\.\]"), "no samples"),
]


def run(args, text):
    return subprocess.run([sys.executable, str(TABLES), *args], input=text, capture_output=True, text=True)


class Tables(unittest.TestCase):
    def test_each_kind_gives_its_table(self):
        for sample, args, table in KINDS:
            with self.subTest(sample=sample):
                done = run(args, (SAMPLES / sample).read_text())
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, (SAMPLES / table).read_text())

    def test_a_missing_line_fails_the_run(self):
        for sample, args, change, said in BROKEN:
            with self.subTest(sample=sample, said=said):
                text = (SAMPLES / sample).read_text()
                kept = change(text)
                self.assertNotEqual(kept, text, f"the change for {said!r} leaves {sample} as it was")
                done = run(args, kept)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn(said, done.stderr)
                self.assertEqual(done.stdout, "")

    def test_the_tables_carry_the_samples_figures(self):
        # A spot check beside the kept tables: figures pass through unchanged, ratios in ×.
        blend = run(["blend"], (SAMPLES / "blend.txt").read_text()).stdout
        self.assertIn("| normal vs OVER | 4664.2 | 1890.9 | 2.47× | >= 1.0x met |", blend)
        self.assertIn("| labl | 59.2 | 112.0 | 1.89× | colour model | 1.78× |", blend)
        game = run(["game"], (SAMPLES / "game.json").read_text()).stdout
        self.assertRegex(game, r"\| BM_HeadlessAutopilotFrames/12000 \| [\d,]+ \| [\d,]+ \|")

    def test_an_unknown_kind_is_a_usage_error(self):
        for args in (["nosuch"], [], ["gbench"], ["blend", "extra"]):
            with self.subTest(args=args):
                self.assertEqual(run(args, "").returncode, 2)


if __name__ == "__main__":
    unittest.main()
