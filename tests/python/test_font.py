"""tessavo.font against `tessavo font measure / render / import / export / export-bmfont`."""
from pathlib import Path

import numpy as np
import pytest
from PIL import Image

import tessavo
from tessavo import font, game

DEJAVU = Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
TEXTS = ["Hello, world", "two\nlines here", "a long line of words that wraps somewhere", "", "  spaced  out  ",
         "caf\u00e9 \u00ff\u0100\u263a"]


def escaped(text):
    """The CLI's escapes for a Python string: \\n, \\r, \\\\ and \\uXXXX for what is not ASCII."""
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\r":
            out.append("\\r")
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.append(f"\\u{ord(ch):04X}")
    return "".join(out)


@pytest.fixture(scope="module")
def builtin():
    return font.load()


LAYOUTS = [dict(), dict(wrap=60), dict(wrap=60, word_wrap=True), dict(max_height=12), dict(max_chars=7),
           dict(wrap=45, max_height=30, word_wrap=True)]


def cli_layout(options):
    args = []
    if options.get("wrap"):
        args += ["--wrap", options["wrap"]]
    if options.get("max_height"):
        args += ["--max-height", options["max_height"]]
    if options.get("max_chars"):
        args += ["--max-chars", options["max_chars"]]
    if options.get("word_wrap"):
        args.append("--word-wrap")
    return args


@pytest.mark.parametrize("options", LAYOUTS)
def test_measure_equals_the_cli(cli, builtin, options):
    for text in TEXTS:
        if not text:
            continue
        expected = tuple(int(w) for w in cli("font", "measure", *cli_layout(options), "--", escaped(text)).stdout.split())
        assert builtin.measure(text, **options) == expected, (text, options)


RENDERS = [
    dict(),
    dict(color=0xFF8000, background=0xFF102030),
    dict(align="center", wrap=90, word_wrap=True, background=0x80000000),
    dict(align="right", blend="multiply", background=0xFFC0C0C0, color=0x3366FF),
    dict(align="center"),
    dict(size=(50, 20), blend="screen", background=0xFF404040),
]


def cli_render(options):
    args = []
    if "color" in options:
        args += ["--color", f"{options['color']:06X}"]
    if "background" in options:
        args += ["--background", f"{options['background']:08X}"]
    for key in ("align", "blend"):
        if key in options:
            args += [f"--{key}", options[key]]
    if "size" in options:
        args += ["--size", f"{options['size'][0]}x{options['size'][1]}"]
    return args + cli_layout(options)


@pytest.mark.parametrize("options", RENDERS)
def test_render_equals_the_cli(cli, builtin, tmp_path, options):
    for text in ["Hello, world", "two\nlines of text here"]:
        out = tmp_path / "r.png"
        cli("font", "render", *cli_render(options), "--", escaped(text), out)
        expected = np.asarray(Image.open(out).convert("RGBA"))
        got = builtin.render(text, **options)
        assert got.dtype == np.uint8 and np.array_equal(got, expected), (text, options)


@pytest.mark.skipif(not DEJAVU.exists(), reason="fonts-dejavu-core is not installed")
@pytest.mark.parametrize("background", [0, 0x80808080, 0x40FF0000, 0xFF102030])
def test_render_of_antialiased_glyphs_equals_the_clis_png(cli, tmp_path, background):
    ift, out = tmp_path / "dejavu.ift", tmp_path / "aa.png"
    cli("font", "import", DEJAVU, ift, "--size", 18)
    cli("font", "render", "--font", ift, "--color", "FF2040", "--background", f"{background:08X}", "Ag&@", out)
    expected = np.asarray(Image.open(out).convert("RGBA"))
    got = font.load(str(ift)).render("Ag&@", color=0xFF2040, background=background)
    assert np.array_equal(got, expected)
    edges = (got[..., 3] > 0) & (got[..., 3] < 255)
    assert edges.any() == (background >> 24 != 255)
    if background == 0:
        # Straight alpha: the text's own colour at every anti-aliased edge, to the precision
        # 8-bit premultiplied compositing keeps (a step, scaled back by 255 / alpha).
        alpha = got[edges][:, 3].astype(int)
        slack = 255 // alpha + 1
        for channel, want in enumerate((0xFF, 0x20, 0x40)):
            assert (np.abs(got[edges][:, channel].astype(int) - want) <= slack).all()


def test_draw_onto_an_array_equals_render(builtin):
    picture = builtin.render("Draw me", background=0xFF204060, blend="hardlight", color=0xFFFF00)
    target = np.empty_like(picture)
    target[...] = (0x20, 0x40, 0x60, 0xFF)
    assert builtin.draw(target, "Draw me", blend="hardlight", color=0xFFFF00) == builtin.measure("Draw me")
    assert np.array_equal(target, picture)
    bgra = np.ascontiguousarray(np.empty_like(picture))
    bgra[...] = (0x60, 0x40, 0x20, 0xFF)
    builtin.draw(bgra, "Draw me", blend="hardlight", color=0xFFFF00, order="bgra")
    assert np.array_equal(bgra[..., [2, 1, 0, 3]], picture)
    # The colour is the call's own: the font is left as it was.
    assert np.array_equal(builtin.render("Draw me"), font.load().render("Draw me"))


@pytest.mark.skipif(not DEJAVU.exists(), reason="fonts-dejavu-core is not installed")
@pytest.mark.parametrize("size,mono", [(16, False), (11, True), (24, False)])
def test_import_of_dejavu_equals_the_clis_ift(cli, tmp_path, size, mono):
    out = tmp_path / "dejavu.ift"
    cli("font", "import", DEJAVU, out, "--size", size, *(["--mono"] if mono else []))
    f = font.import_typeface(str(DEJAVU), size, mono=mono)
    assert f.to_bytes() == out.read_bytes()
    f.save(str(tmp_path / "saved.ift"))
    assert (tmp_path / "saved.ift").read_bytes() == out.read_bytes()
    again = font.load(str(tmp_path / "saved.ift"))
    assert again.measure("DejaVu") == f.measure("DejaVu") and again.name == f.name


def test_export_and_bmfont_equal_the_cli(cli, builtin, tmp_path):
    (tmp_path / "py").mkdir()
    (tmp_path / "cli").mkdir()
    builtin.export(str(tmp_path / "py" / "mentor"))
    cli("font", "export", "incbin::font_data/mentor.ift", tmp_path / "cli" / "mentor")
    for ext in (".png", ".dat"):
        assert (tmp_path / "py" / f"mentor{ext}").read_bytes() == (tmp_path / "cli" / f"mentor{ext}").read_bytes()
    fnt, page = builtin.export_bmfont(str(tmp_path / "py" / "bm"))
    assert Path(fnt).name == "bm.fnt" and Path(page).name == "bm_0.png"
    cli("font", "export-bmfont", "incbin::font_data/mentor.ift", tmp_path / "cli" / "bm")
    for name in ("bm.fnt", "bm_0.png"):
        assert (tmp_path / "py" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes()


def test_metrics_and_sheet(builtin, cli):
    info = dict(line.split(": ", 1) for line in cli("font", "info").stdout.splitlines() if ": " in line)
    assert builtin.name == info["name"] and builtin.charh == int(info["charh"]) and builtin.maxw == int(info["maxw"])
    assert len(builtin.widths) == 256 and builtin.height == builtin.charh + builtin.vspacing
    sheet = builtin.sheet()
    assert sheet.shape[2] == 4 and sheet.shape[0] % 16 == 0 and sheet[..., 3].any()


def test_library_errors_arrive_with_their_messages(tmp_path):
    with pytest.raises(tessavo.FileNotFoundError, match="missing.ift"):
        font.load(str(tmp_path / "missing.ift"))
    bad = tmp_path / "bad.ift"
    bad.write_bytes(b"not a font at all")
    with pytest.raises(tessavo.Error, match="Failed to read font|Error reading"):
        font.load(str(bad))
    with pytest.raises(tessavo.Error, match="missing.ttf"):
        font.import_typeface(str(tmp_path / "missing.ttf"), 12)
    with pytest.raises(tessavo.FileNotFoundError, match="folder.ift"):
        font.load().save(str(tmp_path / "no" / "such" / "folder.ift"))


@pytest.mark.parametrize(
    "call,exc,words",
    [
        (lambda f: f.measure("x", wrap=-1), ValueError, "wrap"),
        (lambda f: f.measure("x", max_height=1.5), TypeError, "max_height"),
        (lambda f: f.render("x", align="middle"), ValueError, "align"),
        (lambda f: f.render("x", blend="nosuch"), ValueError, "blend"),
        (lambda f: f.render("x", color=0x1000000), ValueError, "color"),
        (lambda f: f.render("x", background=-1), ValueError, "background"),
        (lambda f: f.render("x", size=(0, 10)), ValueError, "size"),
        (lambda f: f.render("x", size=(20000, 10)), ValueError, "size"),
        (lambda f: f.render("x", size=(16384, 16384)), ValueError, "limit"),
        (lambda f: f.draw(np.zeros((4, 4, 2), np.uint8), "x"), ValueError, "target"),
        (lambda f: f.draw(np.zeros((4, 4, 4), np.float32), "x"), TypeError, "target"),
        (lambda f: f.draw(np.zeros((4, 4, 4), np.uint8), "x", order="rgb"), ValueError, "order"),
        (lambda f: font.import_typeface(str(DEJAVU), 0), ValueError, "size"),
        (lambda f: font.import_typeface(str(DEJAVU), 257), ValueError, "size"),
    ],
)
def test_bad_arguments_raise_naming_them(builtin, call, exc, words):
    with pytest.raises(exc, match=words):
        call(builtin)


# Each refused text option is named first, whichever call takes it.
TEXT_OPTION_ERRORS = [
    (dict(align="middle"), ValueError, r"^align: unknown alignment"),
    (dict(align=3), TypeError, r"^align"),
    (dict(wrap=-1), ValueError, r"^wrap"),
    (dict(wrap=2**31), ValueError, r"^wrap"),
    (dict(max_height=-1), ValueError, r"^max_height"),
    (dict(max_chars=2**40), ValueError, r"^max_chars"),
    (dict(word_wrap="yes"), TypeError, r"^word_wrap"),
    (dict(encoding="ebcdic-klingon"), ValueError, r"^encoding: "),
    (dict(encoding="utf-8"), ValueError, r"^encoding: .*single-byte"),
]


@pytest.mark.parametrize("how", ["render", "draw", "measure"])
@pytest.mark.parametrize("options,exc,words", TEXT_OPTION_ERRORS)
def test_text_option_errors_name_their_argument(builtin, how, options, exc, words):
    if how == "measure" and "align" in options:
        pytest.skip("measure takes no alignment")
    calls = {
        "render": lambda: builtin.render("x", **options),
        "draw": lambda: builtin.draw(np.zeros((8, 8, 4), np.uint8), "x", **options),
        "measure": lambda: builtin.measure("x", **options),
    }
    with pytest.raises(exc, match=words):
        calls[how]()


# --- the habits of numpy, Pillow and OpenCV users -------------------------------------------

COLOURS = [  # a text colour as given, the ARGB it means
    (0xFFCC00, 0xFFFFCC00),
    ((255, 204, 0), 0xFFFFCC00),
    ([255, 204, 0, 128], 0x80FFCC00),
    ((np.uint8(255), np.int64(204), 0), 0xFFFFCC00),
    ("#ffcc00", 0xFFFFCC00),
    ("#FFCC0080", 0x80FFCC00),
]


@pytest.mark.parametrize("given,argb", COLOURS)
def test_colours_may_be_ints_tuples_or_hex_strings(given, argb):
    f = font.load()
    want = f.render("Col", color=argb & 0xFFFFFF)
    if argb >> 24 != 0xFF:  # an alpha caps the glyphs' coverage
        want[..., 3] = np.minimum(want[..., 3], argb >> 24)
    got = f.render("Col", color=given)
    assert np.array_equal(got[..., 3], want[..., 3]) and want[..., 3].any()
    seen = got[..., 3] > 0  # the colour straight, within the rounding of an 8-bit coverage
    assert np.abs(got[seen][:, :3].astype(int) - want[seen][:, :3]).max() <= 1


@pytest.mark.parametrize("given,argb", [(0x80102030, 0x80102030), ((16, 32, 48), 0xFF102030),
                                        ((16, 32, 48, 64), 0x40102030), ("#102030", 0xFF102030),
                                        ("#10203040", 0x40102030)])
def test_backgrounds_may_be_ints_tuples_or_hex_strings(given, argb):
    f = font.load()
    assert np.array_equal(f.render("Bg", background=given, premultiplied=True),
                          f.render("Bg", background=argb, premultiplied=True))


@pytest.mark.parametrize("given,exc,words", [
    ("#ffcc0", ValueError, "#rrggbb"), ("ffcc00", ValueError, "#rrggbb"), ("#gggggg", ValueError, "#rrggbb"),
    ((255, 0), TypeError, "color"), ((256, 0, 0), ValueError, r"color\[0\] \(red\)"),
    ((0, 0, 0, -1), ValueError, r"color\[3\] \(alpha\)"), ((0.5, 0, 0), TypeError, r"color\[0\]"),
    (0x1000000, ValueError, "color"), (b"#ffcc00", TypeError, "color"),
])
def test_bad_colours_are_refused_naming_the_part(given, exc, words):
    with pytest.raises(exc, match=words):
        font.load().render("x", color=given)


@pytest.mark.parametrize("python_name,library_name", [("latin-1", "latin1"), ("latin_1", "latin1"),
                                                      ("koi8_r", "koi8-r"), ("iso8859_5", "iso-8859-5"),
                                                      ("cp1251", "cp1251")])
def test_pythons_codec_names_choose_the_same_code_page(python_name, library_name):
    f = font.load()
    text = "Hello " + bytes(range(0xC0, 0xD0)).decode(library_name.replace("latin1", "latin-1"))
    assert f.measure(text, encoding=python_name) == f.measure(text, encoding=library_name)
    assert np.array_equal(f.render(text, encoding=python_name), f.render(text, encoding=library_name))


def test_an_empty_encoding_is_refused_everywhere(tmp_path):
    f = font.load()
    for call in (lambda: f.measure("x", encoding=""), lambda: f.render("x", encoding=""),
                 lambda: font.import_console(tmp_path / "x.psf", encoding="")):
        with pytest.raises(ValueError, match="encoding is empty"):
            call()


def test_fonts_pickle_and_copy_as_their_ift_bytes():
    import copy
    import pickle
    f = font.load()
    for g in (pickle.loads(pickle.dumps(f)), copy.copy(f), copy.deepcopy(f)):
        assert g is not f and g.to_bytes() == f.to_bytes()
        assert np.array_equal(g.render("Same"), f.render("Same"))


def test_fonts_load_from_bytes_and_file_objects(tmp_path):
    import io
    f = font.load()
    data = f.to_bytes()
    for g in (font.from_bytes(data), font.from_bytes(bytearray(data)), font.from_bytes(memoryview(data)),
              font.load(io.BytesIO(data))):
        assert g.to_bytes() == data
    (tmp_path / "f.ift").write_bytes(data)
    with open(tmp_path / "f.ift", "rb") as file:
        assert font.load(file).to_bytes() == data
    with pytest.raises(tessavo.Error, match="data: Failed to read font"):
        font.from_bytes(b"not a font")
    with pytest.raises(TypeError, match="data must be bytes-like"):
        font.from_bytes("text")
    with open(tmp_path / "f.ift", "r", encoding="latin-1") as text:  # a text-mode file gives str
        with pytest.raises(TypeError, match="file must be bytes-like"):
            font.load(text)


def test_reprs_say_what_the_object_is():
    f = font.load()
    assert repr(f) == f'<tessavo.font.Font "{f.name}" by "{f.author}": {f.charh} px high, at most {f.maxw} px wide>'
    g = game.Game()
    g.step(10, 10)
    assert repr(g) == "<tessavo.game.Game frame 1: score 0, 0 balls lost>"
