"""The module's pictures are the batch run's, byte for byte, and its pixel
view is the picture's own memory."""

import os
import shutil

import numpy
import pytest

import tessaview
from conftest import EXAMPLES, batch_picture

# Each case: the draw() arguments, and the keywords of the batch run that
# draws the same picture (LOAD and SAVE are added).
CASES = [
    ("heat", dict(item="Depth", percent=90, scale="Heat", pixel=1, range=(0, 100)),
     dict(map="Depth,90%", color="Heat", invert="NO", pixel=1, range="0,100", fact=1, unit="K")),
    ("spectrum inverted, unit", dict(item="Depth", scale="Spectrum", invert=True, pixel=3, range=(0, 200), unit="M"),
     dict(map="Depth,90%", color="Spectrum", invert="YES", pixel=3, range="0,200", fact=1, unit="m")),
    ("viridis, multiplier", dict(item=2, percent=50, scale="viridis", pixel=4, range=(-5, 5.5), fact=0.25,
                                 unit="C"),
     dict(map="Temperature,50%", color="Viridis", invert="NO", pixel=4, range="-5,5.5", fact=0.25, unit="C")),
    ("grayscale, equal ends", dict(item="temperature", percent=99, scale=7, pixel=9, range=(10, 10)),
     dict(map="Temperature,99%", color="Grayscale", invert="NO", pixel=9, range="10,10", fact=1, unit="K")),
    ("no-data value and colour", dict(item="Depth", percent=1, scale="RedGreen2", pixel=2, range=(0, 150),
                                      nodata=-9999, nodata_color="#808080"),
     dict(map="Depth,1%", color="RedGreen2", invert="NO", pixel=2, range="0,150", fact=1,
          nodata=-9999, nodatacolor="#808080", unit="K")),
    ("coolwarm inverted, negative range", dict(item="Depth", scale="CoolWarm", invert=True, pixel=5,
                                               range=(-1234.5678, -12.25), fact=-3),
     dict(map="Depth,90%", color="CoolWarm", invert="TRUE", pixel=5, range="-1234.5678,-12.25", fact=-3, unit="K")),
    ("file's own range", dict(item="Temperature", scale="Turbo", pixel=2),
     dict(map="Temperature,90%", color="Turbo", invert="NO", pixel=2, range="5,25", fact=1, unit="K")),
]
for stop_scale in ["RedShade", "BlueYellow2", "Dusk", "Magma"]:
    CASES.append(("scale " + stop_scale, dict(item="Depth", scale=stop_scale, pixel=2, range=(0, 150)),
                  dict(map="Depth,90%", color=stop_scale, invert="NO", pixel=2, range="0,150", fact=1, unit="K")))


@pytest.mark.parametrize("suffix", ["BMP", "png"])
@pytest.mark.parametrize("name,arguments,keywords", CASES, ids=[case[0] for case in CASES])
def test_picture_bytes_are_the_batch_runs(tmp_path, sample_file, name, arguments, keywords, suffix):
    save = "batch.png" if suffix == "png" else "batch"
    expected = batch_picture(tmp_path, load=sample_file, save=save, **keywords)
    # The batch run upper-cases its UNIT; the module takes the text as given.
    arguments = dict(arguments, unit=arguments.get("unit", keywords["unit"].upper()))
    picture = tessaview.draw(tessaview.read(sample_file), **arguments)
    out = tmp_path / ("module." + suffix)
    picture.save(out)
    assert out.read_bytes() == expected, name
    if suffix == "png":
        assert picture._repr_png_() == expected


def test_example_survey_is_the_batch_runs(tmp_path):
    expected = batch_picture(tmp_path, load=EXAMPLES / "survey.txt", save="survey", map="Depth,90%",
                             color="Spectrum", invert="NO", pixel=3, range="0,200", fact=1, unit="m")
    data = tessaview.read(EXAMPLES / "survey.txt")
    picture = tessaview.draw(data, "Depth", 90, "Spectrum", False, 3, (0, 200), 1, "M")
    picture.save(tmp_path / "x.BMP")
    assert (tmp_path / "x.BMP").read_bytes() == expected


def test_pixel_view_is_the_picture_without_a_copy(tmp_path, sample_file):
    picture = tessaview.draw(tessaview.read(sample_file), "Depth", pixel=3, range=(0, 150))
    pixels = numpy.asarray(picture)
    assert pixels.dtype == numpy.uint8
    assert pixels.shape == picture.shape == (picture.height, picture.width, 3)
    assert not pixels.flags.writeable
    # Two views share the picture's memory; neither owns a copy.
    assert numpy.shares_memory(pixels, numpy.asarray(picture))
    assert not pixels.flags.owndata
    # Against the BMP's own rows: bottom-up, blue, green, red, each padded to 4 bytes.
    picture.save(tmp_path / "x.BMP")
    bmp = (tmp_path / "x.BMP").read_bytes()
    width, height = picture.width, picture.height
    row_bytes = (width * 3 + 3) // 4 * 4
    rows = numpy.frombuffer(bmp, numpy.uint8, offset=54).reshape(height, row_bytes)[::-1, :width * 3]
    assert numpy.array_equal(pixels, rows.reshape(height, width, 3)[:, :, ::-1])
    # The view keeps the picture alive.
    del picture
    assert numpy.array_equal(pixels, rows.reshape(height, width, 3)[:, :, ::-1])


def test_scales_are_the_programs():
    assert len(tessaview.scales) == 25
    assert tessaview.scales[:3] == ("RedShade", "YellowShade", "GreenShade")
    assert tessaview.scales[8] == "Heat"
    assert tessaview.scales[18:] == ("Viridis", "Cividis", "Magma", "Inferno", "Plasma", "Turbo", "CoolWarm")


def test_range_all_spans_every_item(tmp_path, sample_file):
    data = tessaview.read(sample_file)
    bottom = min(low for low, _ in data.ranges)
    top = max(high for _, high in data.ranges)
    assert (bottom, top) == (0, 150)
    for item in data.items:
        expected = tessaview.draw(data, item, range=(bottom, top))
        picture = tessaview.draw(data, item, range="all")
        assert numpy.array_equal(numpy.asarray(picture), numpy.asarray(expected)), item


def test_file_names_are_bytes(tmp_path, sample_file):
    # A name that is not UTF-8 is read and written by its bytes, as the program does.
    name = os.path.join(os.fsencode(tmp_path), b"caf\xe9")
    shutil.copy(sample_file, name + b".txt")
    picture = tessaview.draw(tessaview.read(name + b".txt"), "Depth", range=(0, 150))
    picture.save(name + b".png")
    assert picture._repr_png_() == open(name + b".png", "rb").read()
    with pytest.raises(FileNotFoundError) as raised:
        tessaview.read(name + b".missing")
    assert raised.value.filename == name + b".missing"
