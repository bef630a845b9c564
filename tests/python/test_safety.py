"""The package against hostile but fair use: allocations that fail, objects made without
__init__, aliased outputs, games that must be freed, blocked files that must not hold the
GIL, paths with a NUL, exports that must be all or nothing, empty images, and the module
namespaces. Crashes and hangs run in a child interpreter, so a fault fails its test only."""
import errno
import gc
import os
import subprocess
import textwrap
import weakref
from pathlib import Path

import numpy as np
import pytest

import tessavo
from tessavo import blend, color, factor, font, game

DEJAVU = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
GiB = 1 << 30


# --- allocations that cannot be made raise MemoryError --------------------------------------

@pytest.mark.parametrize("call", [
    "color.convert(huge, 'rgb', 'lab')",
    "color.convert(huge, 'hsl', 'hsl')",
    "color.to_bytes(huge)",
    "color.to_ints(huge)",
    "color.to_pixels(huge)",
    "color.clamp(huge)",
    "color.from_bytes(np.broadcast_to(np.uint8(9), (10**10, 3)))",
    "color.from_pixels(np.broadcast_to(np.uint32(9), (10**10,)))",
])
def test_a_copy_too_large_to_allocate_is_a_memory_error(child, call):
    out = child.ok(textwrap.dedent(f"""
        import numpy as np
        from tessavo import color
        huge = np.broadcast_to(np.float32(.5), (10**10, 3))
        try:
            {call}
        except MemoryError:
            print("MemoryError")
        """), memory=4 * GiB)
    assert out.strip() == "MemoryError"


# --- objects made by __new__ alone ------------------------------------------------------------

NEW_CALLS = [
    ("font.Font", "o.measure('x')"),
    ("font.Font", "o.render('x')"),
    ("font.Font", "o.draw(np.zeros((4, 4, 4), np.uint8), 'x')"),
    ("font.Font", "o.sheet()"),
    ("font.Font", "o.to_bytes()"),
    ("font.Font", "o.save('/nonexistent/x.ift')"),
    ("font.Font", "o.export('/nonexistent/x')"),
    ("font.Font", "o.charh"),
    ("font.Font", "o.widths"),
    ("game.Game", "o.step(0, 0)"),
    ("game.Game", "o.frame"),
    ("game.Game", "o.reset()"),
    ("game.Game", "o.autopilot()"),
    ("game.Game", "o.state()"),
    ("game.Game", "o.score"),
    ("game.Script", "o.at(1)"),
    ("game.Script", "o.last_frame"),
    ("game.Step", "o.frame"),
    ("game.Step", "o.json()"),
    ("game.Step", "o.score"),
    ("game.Step", "o.ball"),
]


@pytest.mark.parametrize("cls,call", NEW_CALLS)
def test_objects_made_without_init_raise_type_error(child, cls, call):
    out = child.ok(textwrap.dedent(f"""
        import numpy as np
        from tessavo import font, game
        o = {cls}.__new__({cls})
        repr(o)
        try:
            {call}
        except TypeError as e:
            print("TypeError", "not initialised" in str(e))
        """))
    assert out.split() == ["TypeError", "True"]


def test_methods_called_on_the_wrong_object_raise_type_error():
    with pytest.raises(TypeError):
        font.Font.measure(game.Game(), "x")
    with pytest.raises(TypeError):
        game.Game.step(font.load(), 0, 0)


# --- out aliasing src is read as src was -----------------------------------------------------

def _images(rng, h, w, c):
    a = rng.integers(0, 256, (h, w, c), dtype=np.uint8)
    if c == 4:
        a[0, :, 3] = 0
        a[-1, :, 3] = 255
    return a


@pytest.mark.parametrize("csrc,cdst", [(4, 4), (3, 3), (3, 4), (4, 3)])
@pytest.mark.parametrize("shift", [0, 1, 3])
def test_out_sharing_memory_with_src_reads_src_as_it_was(rng, csrc, cdst, shift):
    """src is a window of a buffer, out another window of the same buffer (shift rows on):
    shift 0 is out=src itself, the others overlap in part. dst is separate."""
    for mode in ["normal", "multiply", "hslhue"]:
        buffer = _images(rng, 12, 9, cdst)
        dst = _images(rng, 8, 9, cdst)
        src = buffer[:8] if csrc == cdst else _images(rng, 8, 9, csrc)
        if csrc != cdst:  # src and out differ in channels: they share the bytes of one buffer
            raw = np.zeros(12 * 9 * max(csrc, cdst) * 2, np.uint8)
            src = raw[: 8 * 9 * csrc].reshape(8, 9, csrc)
            src[...] = _images(rng, 8, 9, csrc)
            start = shift * 9 * cdst
            out = raw[start: start + 8 * 9 * cdst].reshape(8, 9, cdst)
        else:
            out = buffer[shift: shift + 8]
        expected = blend.composite(src.copy(), dst.copy(), mode)
        assert blend.composite(src, dst, mode, out=out) is out
        assert np.array_equal(out, expected), (mode, csrc, cdst, shift)


def test_the_reported_case_and_in_place_forms():
    A = np.full((1, 1, 4), (200, 10, 10, 255), np.uint8)
    B = np.full((1, 1, 4), (10, 200, 10, 255), np.uint8)
    blend.composite(A, B, out=A)  # normal: src over an opaque dst is src
    assert A.tolist() == [[[200, 10, 10, 255]]]
    A3 = np.full((2, 3, 3), (200, 10, 10), np.uint8)
    B3 = np.full((2, 3, 3), (10, 200, 10), np.uint8)
    expected = blend.composite(A3.copy(), B3, "difference")
    blend.composite(A3, B3, "difference", out=A3)
    assert np.array_equal(A3, expected) and A3.any()
    # src, dst and out all one array, three channels: in place, read as it was.
    C = np.arange(2 * 3 * 3, dtype=np.uint8).reshape(2, 3, 3) * 7
    expected = blend.composite(C.copy(), C.copy(), "screen")
    blend.composite(C, C, "screen", out=C)
    assert np.array_equal(C, expected)


# --- games are freed ---------------------------------------------------------------------------

def test_a_game_that_stepped_is_freed_with_its_frame():
    g = game.Game()
    g.step(0, 0)
    frame = weakref.ref(g.frame)
    alive = weakref.ref(g)
    del g
    gc.collect()
    assert alive() is None and frame() is None


def test_a_frame_kept_outlives_its_game_and_frees_nothing_early():
    g = game.Game()
    step = g.step(100, 480, "left")
    frame = g.frame
    del g
    gc.collect()
    assert frame.shape == (512, 512, 4) and frame.sum() > 0 and step.frame is frame


def test_many_games_do_not_grow_the_process(child):
    out = child.ok(textwrap.dedent("""
        import gc
        from tessavo import game
        def rss():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * 4096
        for _ in range(20):
            game.Game().step(0, 0)
        for _ in range(20):
            game.BrickEnv().reset(seed=1)
        gc.collect()
        before = rss()
        for _ in range(300):
            game.Game().step(0, 0)
        for _ in range(100):
            env = game.BrickEnv()
            env.reset(seed=2)
            env.step((10, 1))
        gc.collect()
        print((rss() - before) // (1 << 20))
        """), timeout=300)
    grown = int(out.strip())
    assert grown < 64, f"{grown} MiB kept after 400 games (1 MiB and more each before the fix)"


# --- file I/O releases the GIL -------------------------------------------------------------------

# name: (the worker's call on the FIFO, what the main thread writes into it; None: the worker
# writes and the main thread reads)
GIL_CASES = {
    "load": ("font.load(fifo)", "font.load().to_bytes()"),
    "script": ("game.Script.load(fifo)", "b'1 10 10\\n5 20 20 left\\n'"),
    "save": ("font.load().save(fifo)", None),
    "export": ("font.load().export(fifo[:-4] + '.ift')", None),  # the FIFO is the .dat
    "bmfont": ("font.load().export_bmfont(fifo[:-4])", None),  # the FIFO is the .fnt
}
FIFO_NAMES = {"export": "pipe.dat", "bmfont": "pipe.fnt"}


@pytest.mark.parametrize("case", sorted(GIL_CASES))
def test_file_io_blocked_on_a_fifo_lets_other_threads_run(child, tmp_path, case):
    call, payload = GIL_CASES[case]
    fifo = tmp_path / FIFO_NAMES.get(case, "pipe.txt")
    os.mkfifo(fifo)
    # The worker blocks opening the FIFO until the main thread opens its other end. The main
    # thread can only do that if the worker let go of the GIL; else the child hangs and the
    # timeout ends it.
    if payload is not None:
        other = f"with open(fifo, 'wb') as f:\n    f.write({payload})\n"
    else:
        other = "with open(fifo, 'rb') as f:\n    got = f.read()\nassert len(got) > 100, got\n"
    code = textwrap.dedent(f"""
        import threading, time
        from tessavo import font, game
        fifo = {str(fifo)!r}
        result = []
        def work():
            try:
                result.append({call})
            except Exception as e:
                result.append(e)
        t = threading.Thread(target=work)
        t.start()
        time.sleep(0.3)
        print("main ran while the worker waited", flush=True)
        """) + other + textwrap.dedent("""
        t.join(30)
        assert not t.is_alive() and not isinstance(result[0], Exception), result
        print("done")
        """)
    try:
        out = child.ok(code, timeout=20)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{case}: the other threads were frozen while the file was blocked (GIL held)")
    assert out.split("\n")[:2] == ["main ran while the worker waited", "done"]


# --- drawing releases the GIL ----------------------------------------------------------------------

# The child turns off forced thread switches, so a second thread runs only while the running
# one has let go of the GIL. A counter thread advances while the main thread is inside the
# call; a call that keeps the GIL (sorted(), the control) lets it advance not once.
GIL_DRAW = """
import sys, threading, time
import numpy as np
from tessavo import font
sys.setswitchinterval(1000.0)
state = {"inside": False, "stop": False, "count": 0}
def counter():
    while not state["stop"]:
        if state["inside"]:
            state["count"] += 1
        time.sleep(0)  # lets go of the GIL, then waits for it
t = threading.Thread(target=counter)
t.start()
f = font.load()
target = np.zeros((2048, 2048, 4), np.uint8)
text = "Drawn while the other thread counts. " * 6000
numbers = list(range(3_000_000, 0, -1))
def call():
    CALL
for _ in range(4):
    state["inside"] = True
    call()
    state["inside"] = False
state["stop"] = True
t.join()
print(state["count"])
"""


@pytest.mark.parametrize("call,released", [
    ("f.draw(target, text, 0, 0, wrap=2048, blend='screen')", True),
    ("f.draw(target[..., :3], text, 0, 0, wrap=2048, word_wrap=True)", True),
    ("sorted(numbers)", False),
])
def test_draw_lets_other_threads_run(child, call, released):
    count = int(child.ok(GIL_DRAW.replace("CALL", call), timeout=120).split()[-1])
    if released:
        assert count > 0, f"{call}: the other thread never ran during the draws (GIL held)"
    else:
        assert count == 0, f"{call}: the other thread ran while a call held the GIL; the harness cannot tell"


# --- paths holding a NUL --------------------------------------------------------------------------

def test_paths_with_a_nul_byte_are_refused(tmp_path):
    real = tmp_path / "a.ift"
    font.load().save(str(real))
    script = tmp_path / "s.txt"
    script.write_text("1 0 0\n")
    f = font.load()
    calls = [
        lambda: font.load(str(real) + "\0junk"),
        lambda: font.load(os.fsencode(str(real)) + b"\0junk"),
        lambda: font.import_typeface(str(DEJAVU) + "\0x", 12),
        lambda: game.Script.load(str(script) + "\0junk"),
        lambda: f.save(str(tmp_path / "b.ift") + "\0junk"),
        lambda: f.export(str(tmp_path / "e") + "\0junk"),
        lambda: f.export_bmfont(str(tmp_path / "bm") + "\0junk"),
    ]
    for n, call in enumerate(calls):
        with pytest.raises(ValueError, match="null byte"):
            call()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["a.ift", "s.txt"]


def test_paths_may_be_path_objects_and_bytes(tmp_path):
    f = font.load()
    f.save(tmp_path / "p.ift")
    assert font.load(tmp_path / "p.ift").to_bytes() == f.to_bytes()
    assert font.load(os.fsencode(tmp_path / "p.ift")).to_bytes() == f.to_bytes()
    (tmp_path / "s.txt").write_text("1 3 4\n")
    assert game.Script.load(tmp_path / "s.txt").at(1)[:2] == (3, 4)
    with pytest.raises(TypeError, match="path"):
        font.load(12)


# --- exports are all or nothing -------------------------------------------------------------------

def test_export_writes_both_files_or_neither(tmp_path):
    f = font.load()
    (tmp_path / "e.png").write_bytes(b"old sheet")
    (tmp_path / "e.dat").mkdir()  # the data file cannot be written
    with pytest.raises(tessavo.Error, match="e.dat"):
        f.export(str(tmp_path / "e"))
    assert (tmp_path / "e.png").read_bytes() == b"old sheet"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["e.dat", "e.png"]  # no temporary left
    # And the other way round: a sheet that cannot be written leaves the data file alone.
    (tmp_path / "g.png").mkdir()
    (tmp_path / "g.dat").write_bytes(b"old data")
    with pytest.raises(tessavo.Error, match="g.png"):
        f.export(str(tmp_path / "g"))
    assert (tmp_path / "g.dat").read_bytes() == b"old data"


@pytest.mark.parametrize("path", ["", "folder/", "folder/.ift"])
def test_export_and_save_refuse_a_path_naming_no_file(tmp_path, monkeypatch, path):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "folder").mkdir()
    f = font.load()
    with pytest.raises(ValueError, match="path"):
        f.export(path)
    if not path:
        with pytest.raises(ValueError, match="path"):
            f.save(path)
    assert sorted(p.name for p in tmp_path.rglob("*")) == ["folder"]


# --- empty images -------------------------------------------------------------------------------

@pytest.mark.parametrize("shape", [(0, 5, 4), (3, 0, 4), (0, 0, 3), (0, 7, 3)])
def test_empty_images_composite_to_an_empty_result(shape):
    a = np.zeros(shape, np.uint8)
    got = blend.composite(a, a, "multiply")
    assert got.shape == shape and got.dtype == np.uint8
    out = np.zeros(shape, np.uint8)
    assert blend.composite(a, a, out=out) is out
    with pytest.raises(ValueError, match="same height and width"):
        blend.composite(a, np.zeros((1, 1, 4), np.uint8))


# --- font.load says why --------------------------------------------------------------------------

def test_load_errors_say_why(tmp_path):
    with pytest.raises(FileNotFoundError, match="No such file or directory.*missing.ift"):
        font.load(str(tmp_path / "missing.ift"))
    with pytest.raises(tessavo.Error, match="Is a directory"):
        font.load(str(tmp_path))
    with pytest.raises(tessavo.Error, match="no such built-in resource"):
        font.load("incbin::nothing/here.ift")
    locked = tmp_path / "locked.ift"
    font.load().save(str(locked))
    locked.chmod(0)
    if os.geteuid() != 0:  # root reads it anyway
        with pytest.raises(tessavo.Error, match="Permission denied"):
            font.load(str(locked))


# --- each module's namespace is its own ----------------------------------------------------------

@pytest.mark.parametrize("module", [tessavo, blend, color, factor, font, game])
def test_every_module_lists_its_own_names_only(module):
    public = {n for n in vars(module) if not n.startswith("_")}
    listed = {n for n in module.__all__ if not n.startswith("_")}
    assert public == listed, public ^ listed
    for name in module.__all__:
        assert getattr(module, name) is not None
    assert not {"np", "Any", "Dict", "Optional", "Tuple", "numpy"} & public


# --- decisions: a model to itself, measure's names ----------------------------------------------

@pytest.mark.parametrize("model", ["lab", "hsl", "cmyk", "yuv"])
def test_a_model_to_itself_goes_through_rgb_as_the_cli_does(cli, rng, model):
    k = color.components(model)
    values = rng.uniform(0, 1, (20, k)).astype(np.float32)
    if model == "lab":
        values *= np.array([100, 50, 50], np.float32)
    through = color.convert(color.convert(values, model, "rgb"), "rgb", model)
    got = color.convert(values, model, model)
    assert np.array_equal(got, through, equal_nan=True)
    lines = "\n".join(" ".join(repr(float(v)) for v in row) for row in values) + "\n"
    printed = cli("color", model, model, input=lines).stdout.split("\n")
    expected = np.array([[np.float32(w) for w in line.split()] for line in printed if line.strip()], np.float32)
    assert np.array_equal(got, expected)
    inplace = values.copy()
    assert color.convert(inplace, model, model, out=inplace) is inplace and np.array_equal(inplace, got)
    assert np.array_equal(color.convert(values[:, :3] if k == 3 else values[:, :3], "rgb", "rgb"), values[:, :3])


def test_measure_names_its_values():
    m = font.load().measure("Hello\nworld")
    assert isinstance(m, tuple) and isinstance(m, font.Measure)
    assert (m.width, m.height, m.units) == tuple(m) and m.units == 11 and m.width > 0 and m.height > 0
    assert font.load().draw(np.zeros((20, 60, 4), np.uint8), "Hi").units == 2


# --- three-channel staging: every width, nothing touched outside the window ----------------------

@pytest.mark.parametrize("width", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 23, 33, 1000])
def test_three_channel_rows_of_every_width_equal_four_channel_ones(rng, width):
    big_src = rng.integers(0, 256, (5, width + 4, 3), dtype=np.uint8)
    big_dst = rng.integers(0, 256, (5, width + 4, 3), dtype=np.uint8)
    src, window = big_src[1:4, 2:2 + width], (slice(1, 4), slice(2, 2 + width))
    opaque = lambda a: np.concatenate([a, np.full(a.shape[:2] + (1,), 255, np.uint8)], axis=2)
    for mode in ["normal", "softlight"]:
        dst = big_dst.copy()
        expected = blend.composite(opaque(src), opaque(dst[window]), mode)[..., :3]
        blend.composite(src, dst[window], mode, out=dst[window])
        assert np.array_equal(dst[window], expected), (mode, width)
        outside = np.ones(dst.shape[:2], bool)
        outside[window] = False
        assert np.array_equal(dst[outside], big_dst[outside]), "bytes outside the window were written"


@pytest.mark.skipif(not DEJAVU.exists(), reason="fonts-dejavu-core is not installed")
def test_import_sizes_are_bounded_by_the_cell_as_documented():
    assert font.import_typeface(str(DEJAVU), 115).charh > 100
    for size in (116, 256):
        with pytest.raises(tessavo.Error, match="cell"):
            font.import_typeface(str(DEJAVU), size)
    assert "16,384" in font.import_typeface.__doc__ and "115" in font.import_typeface.__doc__


# --- drawing onto any array layout -----------------------------------------------------------

def test_a_channel_reversed_view_beside_a_guard_page_does_not_crash(child):
    # The view's last pixel ends at the last byte before an unmapped page: reading or writing
    # four bytes from each pixel's first channel address would fault there.
    out = child.ok(textwrap.dedent("""
        import ctypes, mmap
        import numpy as np
        from tessavo import font
        page = mmap.PAGESIZE
        h, w = 8, 64
        size = h * w * 4
        span = -(-size // page) * page
        buf = mmap.mmap(-1, span + page, prot=mmap.PROT_READ | mmap.PROT_WRITE)
        base = ctypes.addressof(ctypes.c_char.from_buffer(buf))
        libc = ctypes.CDLL(None, use_errno=True)
        libc.mprotect.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int]
        assert libc.mprotect(base + span, page, 0) == 0, ctypes.get_errno()
        img = np.frombuffer(buf, np.uint8, size, span - size).reshape(h, w, 4)
        f = font.load()
        view = img[..., ::-1]
        f.draw(view, "x" * 20, 0, 0, color=0xFF0000)
        want = np.zeros((h, w, 4), np.uint8)
        f.draw(want, "x" * 20, 0, 0, color=0xFF0000)
        print(np.array_equal(view, want) and want.any())
        del view, img
        """))
    assert out.strip() == "True"


def _storage_and_view(make, shape):
    """A view `make` builds from a fresh array, as (view, writable)."""
    return make(shape)


# Views of an (H, W, C) image numpy makes, each a function of (H, W, C) giving a writable view.
LAYOUTS = {
    "C order": lambda h, w, c: np.zeros((h, w, c), np.uint8),
    "Fortran order": lambda h, w, c: np.zeros((h, w, c), np.uint8, order="F"),
    "channels reversed": lambda h, w, c: np.zeros((h, w, c), np.uint8)[..., ::-1],
    "rows reversed": lambda h, w, c: np.zeros((h, w, c), np.uint8)[::-1],
    "columns reversed": lambda h, w, c: np.zeros((h, w, c), np.uint8)[:, ::-1],
    "every other column": lambda h, w, c: np.zeros((h, 2 * w, c), np.uint8)[:, ::2],
    "every other row and channel padding": lambda h, w, c: np.zeros((2 * h, w, c + 2), np.uint8)[::2, :, 1:c + 1],
    "CHW transposed to HWC": lambda h, w, c: np.zeros((c, h, w), np.uint8).transpose(1, 2, 0),
    "WHC transposed": lambda h, w, c: np.zeros((w, h, c), np.uint8).transpose(1, 0, 2),
}


@pytest.mark.parametrize("channels,order", [(4, "rgba"), (4, "bgra"), (3, "rgb"), (3, "bgr")])
@pytest.mark.parametrize("layout", sorted(LAYOUTS))
def test_draw_onto_every_layout_equals_drawing_onto_a_contiguous_copy(rng, layout, channels, order):
    f = font.load()
    view = LAYOUTS[layout](20, 61, channels)
    assert view.shape == (20, 61, channels)
    view[...] = rng.integers(0, 256, view.shape, dtype=np.uint8)
    copy = np.ascontiguousarray(view)
    before = copy.copy()
    args = dict(color=0x30C0F0, blend="hardlight", order=order)
    assert f.draw(view, "Any\nlayout", 3, -2, **args) == f.draw(copy, "Any\nlayout", 3, -2, **args)
    assert not np.array_equal(copy, before)  # something was drawn
    assert np.array_equal(view, copy)


def test_draw_onto_three_channels_equals_four_opaque_channels(rng):
    f = font.load()
    rgb = rng.integers(0, 256, (16, 40, 3), dtype=np.uint8)
    rgba = np.concatenate([rgb, np.full((16, 40, 1), 255, np.uint8)], axis=2)
    f.draw(rgb, "Hi 3", 1, 1, color=0xFF8000, blend="screen")
    f.draw(rgba, "Hi 3", 1, 1, color=0xFF8000, blend="screen")
    assert np.array_equal(rgb, rgba[..., :3])


@pytest.mark.parametrize("x,y", [(0, 0), (-3, -4), (55, 12), (-100, 0), (0, 2**31 - 1), (-2**31, -2**31)])
def test_draw_touches_only_the_pixels_its_glyphs_cover(rng, x, y):
    # Drawing into the whole target and into a window of it agree everywhere: the pixels
    # outside every glyph cell keep their bytes.
    f = font.load()
    target = rng.integers(0, 256, (30, 64, 4), dtype=np.uint8)
    before = target.copy()
    f.draw(target, "Clip\nme", x, y, color=0xFFFFFF)
    cells = np.zeros(target.shape[:2], bool)
    laid = f.measure("Clip\nme")
    # every glyph cell lies inside the text block widened by one cell
    x0, y0 = max(x, 0), max(y, 0)
    x1 = min(x + laid.width + f.maxw, 64) if x + laid.width + f.maxw > 0 else 0
    y1 = min(y + laid.height + f.charh, 30) if y + laid.height + f.charh > 0 else 0
    if x0 < x1 and y0 < y1:
        cells[y0:y1, x0:x1] = True
    assert np.array_equal(target[~cells], before[~cells])


@pytest.mark.parametrize("stagger_like_origin", [(7, -7), (13, 5)])
def test_draw_at_any_origin_matches_a_full_copy(rng, stagger_like_origin):
    x, y = stagger_like_origin
    f = font.load()
    big = rng.integers(0, 256, (24, 80, 4), dtype=np.uint8)
    window = big[4:20, 10:70]  # a packed-row slice: drawn in place
    copy = np.ascontiguousarray(window)
    f.draw(window, "Slice", x, y, color=0x00FF00)
    f.draw(copy, "Slice", x, y, color=0x00FF00)
    assert np.array_equal(window, copy)


# --- compositing inputs of any layout --------------------------------------------------------

@pytest.mark.parametrize("channels", [3, 4])
@pytest.mark.parametrize("layout", sorted(LAYOUTS))
def test_composite_takes_every_layout_as_its_contiguous_copy(rng, layout, channels):
    src = LAYOUTS[layout](9, 13, channels)
    dst = LAYOUTS[layout](9, 13, channels)
    src[...] = rng.integers(0, 256, src.shape, dtype=np.uint8)
    dst[...] = rng.integers(0, 256, dst.shape, dtype=np.uint8)
    want = blend.composite(np.ascontiguousarray(src), np.ascontiguousarray(dst), "overlay")
    assert np.array_equal(blend.composite(src, dst, "overlay"), want)
    out = LAYOUTS[layout](9, 13, channels)
    assert blend.composite(src, dst, "overlay", out=out) is out
    assert np.array_equal(out, want)
    # in place into a view of another layout
    expected_in_place = want.copy()
    assert blend.composite(src, dst, "overlay", out=dst) is dst
    assert np.array_equal(dst, expected_in_place)


def test_composite_takes_a_broadcast_solid_colour(rng):
    dst = rng.integers(0, 256, (10, 12, 4), dtype=np.uint8)
    solid = np.broadcast_to(np.array([200, 30, 90, 128], np.uint8), dst.shape)
    want = blend.composite(np.ascontiguousarray(solid), dst, "multiply")
    assert np.array_equal(blend.composite(solid, dst, "multiply"), want)
    assert not np.array_equal(want, dst)


# --- render gives straight alpha --------------------------------------------------------------

@pytest.mark.skipif(not DEJAVU.exists(), reason="fonts-dejavu-core is not installed")
@pytest.mark.parametrize("colour", [0xFFFFFF, 0xFFCC00, 0x2050A0])
def test_rendered_text_composited_onto_a_page_equals_drawing_onto_it(colour):
    f = font.import_typeface(DEJAVU, 24)
    picture = f.render("Edges 42", color=colour)
    edge = (picture[..., 3] > 0) & (picture[..., 3] < 255)
    assert edge.any()
    want = [(colour >> 16) & 255, (colour >> 8) & 255, colour & 255]
    # the colour unscaled where the glyphs partly cover: off by no more than the 8-bit
    # rounding of its coverage (twice where two glyph cells overlap), so at most two steps
    # once weighed by its alpha
    error = np.abs(picture[edge][:, :3].astype(int) - want) * picture[edge][:, 3:4].astype(int)
    assert error.max() <= 2 * 255
    page = np.full(picture.shape, 255, np.uint8)
    drawn = page.copy()
    f.draw(drawn, "Edges 42", 0, 0, color=colour)
    composed = blend.composite(picture, page)
    assert np.abs(composed.astype(int) - drawn.astype(int)).max() <= 1
    premultiplied = f.render("Edges 42", color=colour, premultiplied=True)
    a = premultiplied[..., 3:4].astype(int)
    assert np.array_equal(premultiplied[..., 3], picture[..., 3])
    assert np.abs(premultiplied[..., :3] - (picture[..., :3].astype(int) * a + 127) // 255).max() <= 1


def test_an_opaque_background_renders_the_same_either_way():
    f = font.load()
    args = dict(color=0x80FF20, background=0xFF102030, blend="softlight")
    assert np.array_equal(f.render("Same", **args), f.render("Same", premultiplied=True, **args))
    assert (f.render("Same", **args)[..., 3] == 255).all()


# --- failures: messages and the OSError hierarchy ----------------------------------------------

SURROGATE = "\udcff"
SURROGATE_CALLS = {
    "mode": lambda f, a: blend.composite(a, a, "multiply" + SURROGATE),
    "flags": lambda f, a: blend.composite(a, a, flags="ar" + SURROGATE),
    "order": lambda f, a: blend.composite(a, a, order="rgba" + SURROGATE),
    "src": lambda f, a: color.convert(np.zeros((1, 3), np.float32), "rgb" + SURROGATE, "hsl"),
    "dst": lambda f, a: color.convert(np.zeros((1, 3), np.float32), "rgb", "hsl" + SURROGATE),
    "encoding": lambda f, a: f.measure("x", encoding="cp437" + SURROGATE),
    "align": lambda f, a: f.render("x", align="left" + SURROGATE),
    "blend": lambda f, a: f.render("x", blend="normal" + SURROGATE),
    "draw order": lambda f, a: f.draw(a, "x", order="rgba" + SURROGATE),
    "buttons": lambda f, a: game.Game().step(0, 0, "left" + SURROGATE),
    "script": lambda f, a: game.Script.parse("1 0 0 left" + SURROGATE),
    "import encoding": lambda f, a: font.import_console(DEJAVU, encoding="latin1" + SURROGATE),
}


@pytest.mark.parametrize("name", sorted(SURROGATE_CALLS))
def test_a_lone_surrogate_gets_a_message_naming_it(name):
    a = np.zeros((2, 2, 4), np.uint8)
    with pytest.raises(ValueError) as caught:
        SURROGATE_CALLS[name](font.load(), a)
    message = str(caught.value)
    assert "\\udcff" in message, message
    named = {"draw order": "order", "script": "<script>:1", "import encoding": "encoding"}.get(name, name)
    assert named in message, message


PATH_CALLS = {
    "load": lambda p: font.load(p),
    "import_typeface": lambda p: font.import_typeface(p, 12),
    "import_console": lambda p: font.import_console(p),
    "Script.load": lambda p: game.Script.load(p),
    "save": lambda p: font.load().save(os.path.join(p, b"x.ift")),
    "export": lambda p: font.load().export(os.path.join(p, b"x")),
    "export_bmfont": lambda p: font.load().export_bmfont(os.path.join(p, b"x")),
}


@pytest.mark.parametrize("name", sorted(PATH_CALLS))
def test_a_missing_file_is_a_file_not_found_error_keeping_the_path(tmp_path, name):
    missing = os.fsencode(tmp_path) + b"/no\xffsuch"
    with pytest.raises(FileNotFoundError) as caught:
        PATH_CALLS[name](missing)
    e = caught.value
    assert isinstance(e, tessavo.FileError) and isinstance(e, tessavo.Error) and isinstance(e, OSError)
    assert e.errno == errno.ENOENT and e.strerror and isinstance(e.filename, bytes)
    assert e.filename.startswith(missing) and "\\xff" in str(e)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.skipif(os.geteuid() == 0, reason="root opens any file")
def test_an_unreadable_file_is_a_permission_error(tmp_path):
    locked = tmp_path / "locked.ift"
    font.load().save(locked)
    locked.chmod(0)
    with pytest.raises(PermissionError) as caught:
        font.load(locked)
    assert caught.value.errno == errno.EACCES and caught.value.filename == locked


def test_export_into_an_existing_folder_is_refused(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "out").mkdir()
    with pytest.raises(IsADirectoryError) as caught:
        font.load().export("out")
    assert caught.value.filename == "out"
    assert sorted(p.name for p in tmp_path.rglob("*")) == ["out"]


@pytest.mark.parametrize("kind", [str, bytes, Path])
def test_export_bmfont_returns_paths_in_the_arguments_type(tmp_path, kind):
    stem = tmp_path / "b\u00e9"
    arg = {str: str(stem), bytes: os.fsencode(stem), Path: stem}[kind]
    fnt, page = font.load().export_bmfont(arg)
    want = bytes if kind is bytes else str
    assert type(fnt) is want and type(page) is want
    assert os.path.exists(fnt) and os.path.exists(page)
    assert os.fsdecode(fnt) == str(stem) + ".fnt"


def test_a_non_utf8_path_the_library_cannot_write_names_it(tmp_path):
    (tmp_path / "d.png").mkdir()  # the sheet cannot be written: the library's own failure
    with pytest.raises(tessavo.Error) as caught:
        font.load().export(os.fsencode(tmp_path) + b"/d")
    assert str(caught.value)


def test_non_utf8_paths_of_files_that_are_not_fonts_are_named_escaped(tmp_path):
    for name, call in [(b"bad\xff.ttf", lambda p: font.import_typeface(p, 12)),
                       (b"bad\xff.psf", lambda p: font.import_console(p)),
                       (b"bad\xff.ift", lambda p: font.load(p))]:
        path = os.fsencode(tmp_path) + b"/" + name
        with open(path, "wb") as f:
            f.write(b"not a font at all")
        with pytest.raises(tessavo.Error) as caught:
            call(path)
        assert "\\xff" in str(caught.value) or "\\xFF" in str(caught.value), str(caught.value)


def test_export_bmfont_to_a_non_utf8_bytes_path_returns_its_bytes(tmp_path):
    out = os.fsencode(tmp_path) + b"/out\xff"
    fnt, page = font.load().export_bmfont(out)
    assert fnt == out + b".fnt" and page == out + b"_0.png"
    assert os.path.exists(fnt) and os.path.exists(page)
