"""The typed stubs against the module: stubtest over the whole package, mypy --strict over
every example in docs/python.md, calls the stubs must refuse, and docstrings that follow the
library's tables. Needs Debian's python3-mypy (skipped without it)."""
import importlib.util
import inspect
import os
import re
import subprocess
import sys
from pathlib import Path

import pytest

import tessavo
from tessavo import blend, color, factor, font, game

ROOT = Path(__file__).resolve().parents[2]
PACKAGE_DIR = Path(tessavo.__file__).resolve().parent

needs_mypy = pytest.mark.skipif(importlib.util.find_spec("mypy") is None, reason="python3-mypy is not installed")


def _run(args, tmp_path, **kw):
    # A build folder's package is found through the paths given here; an installed one (a wheel
    # in a virtual environment, the Debian package) through the interpreter's own site folder,
    # which mypy refuses to see named in MYPYPATH.
    env = dict(os.environ)
    if PACKAGE_DIR.parent.name not in ("site-packages", "dist-packages"):
        env.update(MYPYPATH=str(PACKAGE_DIR.parent), PYTHONPATH=str(PACKAGE_DIR.parent))
    return subprocess.run([sys.executable, "-m", *args], capture_output=True, text=True, cwd=tmp_path, env=env,
                          timeout=600, **kw)


def _pybind11_classes():
    """Every class the compiled module defines: their metaclass is pybind11's, which no stub
    can name; stubtest's note on it is the one difference allowed."""
    for module in (blend, color, factor, font, game):
        for name, value in vars(module).items():
            if inspect.isclass(value) and type(value).__name__ == "pybind11_type":
                yield f"{module.__name__}.{name}"


@needs_mypy
def test_stubtest_finds_nothing_but_the_pybind11_metaclass(tmp_path):
    allowed = sorted(set(_pybind11_classes()))
    assert "tessavo.font.Font" in allowed
    allowlist = tmp_path / "allowlist.txt"
    allowlist.write_text("".join(f"{name}\n" for name in allowed))
    r = _run(["mypy.stubtest", "tessavo", "--allowlist", str(allowlist), "--mypy-config-file", os.devnull],
             tmp_path)
    assert r.returncode == 0, r.stdout[-4000:] + r.stderr[-2000:]
    # every allowed entry is still used: stubtest reports the metaclass note for each
    r = _run(["mypy.stubtest", "tessavo", "--mypy-config-file", os.devnull], tmp_path)
    reported = set(re.findall(r"^error: (\S+) is inconsistent, metaclass differs", r.stdout, re.M))
    everything = set(re.findall(r"^error: (\S+)", r.stdout, re.M))
    assert reported == set(allowed) == everything, r.stdout[-4000:]


def _doc_examples():
    text = (ROOT / "docs" / "python.md").read_text()
    return re.findall(r"```python\n(.*?)```", text, re.S)


@needs_mypy
def test_mypy_strict_accepts_every_example_of_the_docs(tmp_path):
    examples = _doc_examples()
    assert examples
    names = []
    for i, code in enumerate(examples):
        names.append(f"example{i}.py")
        (tmp_path / names[-1]).write_text(code)
    r = _run(["mypy", "--strict", "--no-incremental", "--config-file", os.devnull, *names], tmp_path)
    assert r.returncode == 0, r.stdout[-4000:]


# Calls the run time refuses, which the stubs must refuse too.
REFUSED = {
    "Font()": "from tessavo import font\nfont.Font()\n",
    "Step()": "from tessavo import game\ngame.Step()\n",
    "Script()": "from tessavo import game\ngame.Script()\n",
    "is_prime of a str": "from tessavo import factor\nfactor.is_prime('7')\n",
    "composite of a list": "from tessavo import blend\nblend.composite([[1]], [[1]])\n",
    "measure of bytes": "from tessavo import font\nfont.load().measure(b'x')\n",
}
# Calls the run time takes, which the stubs must take too.
TAKEN = {
    "numpy integers": "import numpy as np\nfrom tessavo import factor\nfactor.is_prime(np.int64(7))\n",
    "paths": "import pathlib\nfrom tessavo import font\nfont.load(pathlib.Path('x.ift'))\nfont.load(b'x.ift')\n",
    "file errors": "import tessavo\ntry:\n    pass\nexcept tessavo.FileNotFoundError as e:\n"
                   "    print(e.errno, e.filename)\n",
}


@needs_mypy
def test_the_stubs_refuse_and_take_what_the_run_time_does(tmp_path):
    files = {}
    for i, (case, code) in enumerate(sorted({**REFUSED, **TAKEN}.items())):
        files[case] = f"case{i}.py"
        (tmp_path / files[case]).write_text(code)
    r = _run(["mypy", "--strict", "--no-incremental", "--config-file", os.devnull, *files.values()], tmp_path)
    flagged = set(re.findall(r"^(case\d+\.py):\d+: error:", r.stdout, re.M))
    assert {c for c, f in files.items() if f in flagged} == set(REFUSED), r.stdout


@pytest.mark.parametrize("call", ["font.Font()", "game.Step()", "game.Script()"])
def test_classes_not_made_by_calling_them_say_how(call):
    with pytest.raises(TypeError, match="not made by calling"):
        eval(call)


def test_docstrings_follow_the_library_tables():
    names = blend.names()
    assert f"The {len(names)} blend function names" in blend.names.__doc__
    models = color.models()
    assert f"The {len(models)} model names in the library's order: {', '.join(models)}." in color.models.__doc__
    assert f" {len(names)} blend functions" in tessavo._tessavo.blend.__doc__
    assert f"the {len(models)} colour models ({', '.join(models)})" in tessavo._tessavo.color.__doc__


def _public_callables():
    for module in (blend, color, factor, font, game):
        for name, value in sorted(vars(module).items()):
            if name.startswith("_") or getattr(value, "__module__", "").split(".")[0] != "tessavo":
                if not (callable(value) and type(value).__name__ == "builtin_function_or_method"):
                    continue
            if inspect.isclass(value) and type(value).__name__ == "pybind11_type":
                for attr, member in sorted(vars(value).items()):
                    if not attr.startswith("__") and callable(getattr(value, attr)):
                        yield f"{module.__name__}.{name}.{attr}", getattr(value, attr)
            elif type(value).__name__ == "builtin_function_or_method":
                yield f"{module.__name__}.{name}", value


def test_every_compiled_function_has_a_real_signature():
    seen = dict(_public_callables())
    assert "tessavo.blend.composite" in seen and "tessavo.font.Font.measure" in seen
    for name, fn in seen.items():
        sig = inspect.signature(fn)  # raises ValueError without one
        assert "handle" not in str(sig), (name, sig)
        assert not fn.__doc__.startswith(fn.__name__ + "("), name  # help() shows it once, as the signature
    assert str(inspect.signature(blend.composite)).startswith("(src, dst, mode='normal', *, opacity=255")
    assert list(inspect.signature(font.load().measure).parameters)[0] == "text"


# The annotation a stub gives each kind of text option.
TEXT_OPTION_TYPES = {"integer": "SupportsIndex", "flag": "bool", "choice": "str", "codepage": "Optional[str]"}


def _stub_method(name):
    import ast
    tree = ast.parse((ROOT / "python" / "tessavo" / "font.pyi").read_text())
    cls = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Font")
    return next(n for n in cls.body if isinstance(n, ast.FunctionDef) and n.name == name)


@pytest.mark.parametrize("method", ["measure", "render", "draw"])
def test_text_options_of_the_stubs_and_the_module_follow_the_librarys_table(method):
    """Font.measure, render and draw end in the library's text options, in the table's order:
    in the stub (name, type, default) and at run time (signature, docstring)."""
    import ast
    rows = [r for r in font._compiled._text_options if method != "measure" or r["measures"]]
    assert rows and {r["name"] for r in rows} >= {"wrap", "max_height", "max_chars", "word_wrap", "encoding"}
    stub = _stub_method(method)
    kwonly = stub.args.kwonlyargs[-len(rows):]
    assert [a.arg for a in kwonly] == [r["name"] for r in rows]
    defaults = stub.args.kw_defaults[-len(rows):]
    for row, arg, default in zip(rows, kwonly, defaults):
        assert ast.unparse(arg.annotation) == TEXT_OPTION_TYPES[row["kind"]], row["name"]
        assert ast.literal_eval(default) == row["default"], row["name"]
    own = {a.arg for a in stub.args.kwonlyargs[:-len(rows)]}
    assert not own & {r["name"] for r in font._compiled._text_options}, "a text option among the method's own arguments"

    fn = getattr(font.load(), method)
    params = inspect.signature(fn).parameters
    names = list(params)
    assert names[-len(rows):] == [r["name"] for r in rows]
    for row in rows:
        assert params[row["name"]].kind is inspect.Parameter.KEYWORD_ONLY
        assert params[row["name"]].default == row["default"], row["name"]
        what = row["doc"][0].lower() + row["doc"][1:]
        assert f"{row['name']}: {what}." in fn.__doc__, row["name"]


def test_the_compiled_env_module_has_signatures_and_the_interpreter_ends_cleanly(child):
    # pybind11 frees a function's docstring when the function goes: the signatures written into
    # the environment module's docstrings must survive that at the interpreter's end.
    out = child.ok(
        "import gc, inspect, tessavo\n"
        "from tessavo._tessavo import env as core\n"
        "print(inspect.signature(core.BrickEnv.reset), inspect.signature(core.VectorEnv.step))\n"
        "print(inspect.signature(core.BrickEnv.observation))\n"
        "e = core.BrickEnv(action='box', columns=16, observation='state', width=512, height=512, frameskip=1,\n"
        "                  maxpool=True, repeat_action_probability=0.0, noop_max=0, end_on_ball_lost=False,\n"
        "                  max_episode_steps=0)\n"
        "del e\n"
        "gc.collect()\n")
    assert out.splitlines() == ["(self, seed=None) (self, actions)", "(self, copy)"]
