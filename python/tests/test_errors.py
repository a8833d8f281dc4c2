"""Every error is an exception with the program's own message: ValueError
for a bad argument or a malformed file, OSError for a file that cannot be
read or written. Nothing is left half-written."""

import os

import numpy
import pytest

import tessaview
from conftest import run_batch

GRID = numpy.arange(12, dtype=numpy.float32).reshape(3, 4)

# Each case: the draw() arguments that are wrong, and the message.
BAD_ARGUMENTS = [
    (dict(item="Salinity"), "Map variable not found in map file."),
    (dict(item=0), "Map variable not found in map file."),
    (dict(item=2), "Map variable not found in map file."),
    (dict(item=1.0), "Map variable not found in map file."),
    (dict(scale="Rainbow"), "Color range not available."),
    (dict(scale=26), "Color range not available."),
    (dict(scale=0), "Color range not available."),
    (dict(pixel=0), "Pixel scale out of range (1..9)."),
    (dict(pixel=10), "Pixel scale out of range (1..9)."),
    (dict(pixel=2.5), "Pixel scale must be a whole number (1..9)."),
    (dict(pixel="3"), "Pixel scale must be a whole number (1..9)."),
    (dict(percent=101), "Central percentage out of range (0..100)."),
    (dict(percent=-1), "Central percentage out of range (0..100)."),
    (dict(percent=None), "Central percentage must be a whole number (0..100)."),
    (dict(range=(0,)), "Range must be two numbers: bottom,top."),
    (dict(range=("0", 1)), "Range must be two numbers: bottom,top."),
    (dict(range=(0, 1e40)), "Range must be two numbers: bottom,top."),
    (dict(range=(float("nan"), 1)), "Range must be two numbers: bottom,top."),
    (dict(range="some"), "Range must be two numbers: bottom,top."),
    (dict(range=(0, 1), fact="x"), "Factor must be a number."),
    (dict(range=(0, 1), fact=float("inf")), "Factor must be a number."),
    (dict(fact=2), "fact applies to a fixed range: give range=(bottom, top) with it"),
    (dict(range="all", fact=2), "fact applies to a fixed range: give range=(bottom, top) with it"),
    (dict(nodata="x"), "NoData must be a number."),
    (dict(nodata=float("nan")), "NoData must be a number."),
    (dict(nodata_color="red"), "NoDataColor must be a colour written #rrggbb."),
    (dict(nodata_color="#12345"), "NoDataColor must be a colour written #rrggbb."),
    (dict(nodata_color=0x808080), "NoDataColor must be a colour written #rrggbb."),
    (dict(unit=5), "unit must be a text"),
    (dict(names=["a", "b"]), "2 names were given for 1 items"),
    (dict(pixel=9, data=numpy.zeros((1, 600000), numpy.float32)),
     "The picture of 5400018 x 104 pixels is too large to allocate."),
    (dict(data=numpy.zeros((0, 4), numpy.float32)), "An array of 0 rows cannot be drawn; there must be 1 to 1000000"),
    (dict(data=numpy.zeros((101, 2, 2), numpy.float32)),
     "An array of 101 items cannot be drawn; there must be 1 to 100"),
    (dict(data=numpy.zeros(4, numpy.float32)),
     "an array to draw has two dimensions (rows, columns) or three (items, rows, columns)"),
]


@pytest.mark.parametrize("arguments,message", BAD_ARGUMENTS, ids=[str(a) for a, _ in BAD_ARGUMENTS])
def test_bad_arguments_say_the_programs_message(arguments, message):
    arguments = dict(arguments)
    data = arguments.pop("data", GRID)
    with pytest.raises(ValueError) as raised:
        tessaview.draw(data, **arguments)
    assert str(raised.value) == message


@pytest.mark.parametrize("data", ["survey.txt", {"a": 1}, numpy.array(["a", "b"]), None])
def test_data_of_another_kind_is_a_type_error(data):
    with pytest.raises(TypeError, match="data must be a tessaview.Data, a NumPy array or an xarray DataArray"):
        tessaview.draw(data)


def test_names_belong_to_arrays(sample_file):
    with pytest.raises(ValueError, match="names= names the items of an array"):
        tessaview.draw(tessaview.read(sample_file), names=["x"])


def test_data_item_lookups_share_the_note(sample_file):
    data = tessaview.read(sample_file)
    for call in (lambda: data.values("Salinity"), lambda: data.position(3), lambda: data.values(True)):
        with pytest.raises(ValueError, match="Map variable not found in map file."):
            call()


MALFORMED = [
    ("a comma", "1 1 1 1\n1 Depth\n0\n1\n1 1 3,5\n", "bad.txt, line 5"),
    ("a cell outside the grid", "1 1 1 1\n1 Depth\n0\n1\n2 1 3.5\n", "bad.txt, line 5"),
    ("too many items", "1 101 1 1\n", "bad.txt, line 1"),
    ("cut short", "2 1 1 1\n1 Depth\n0\n1\n1 1 3.5\n", "bad.txt"),
]


@pytest.mark.parametrize("name,text,start", MALFORMED, ids=[m[0] for m in MALFORMED])
def test_malformed_file_is_a_value_error_with_the_readers_message(tmp_path, name, text, start):
    path = tmp_path / "bad.txt"
    path.write_text(text)
    with pytest.raises(ValueError) as raised:
        tessaview.read(path)
    message = str(raised.value)
    assert message.startswith(start), message
    # The batch run refuses the file with the same words.
    done = run_batch(tmp_path, load=path, map="Depth,90%", save="x", color="Heat", invert="NO", pixel=1,
                     range="0,1", fact=1, unit="m")
    assert done.returncode == 1
    assert message in done.stderr


def test_files_that_cannot_be_opened_are_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as raised:
        tessaview.read(tmp_path / "missing.txt")
    assert raised.value.strerror == "cannot open %s" % (tmp_path / "missing.txt")
    assert raised.value.filename == os.fsencode(tmp_path / "missing.txt")
    if os.geteuid() != 0:
        locked = tmp_path / "locked.txt"
        locked.write_text("1 1 1 1\n1 Depth\n0\n1\n1 1 3.5\n")
        locked.chmod(0)
        with pytest.raises(PermissionError):
            tessaview.read(locked)


def test_a_failed_save_is_an_os_error_and_leaves_nothing(tmp_path):
    picture = tessaview.draw(GRID)
    target = tmp_path / "missing-folder" / "x.png"
    with pytest.raises(OSError) as raised:
        picture.save(target)
    assert str(raised.value) == 'Cannot create file "%s". No such file or directory' % target
    # An existing file is replaced whole, or left as it was.
    existing = tmp_path / "x.BMP"
    existing.write_bytes(b"before")
    picture.save(existing)
    assert existing.read_bytes()[:2] == b"BM"
    assert sorted(os.listdir(tmp_path)) == ["x.BMP"]
    with pytest.raises(OSError, match='Cannot create file ""'):
        picture.save("")
