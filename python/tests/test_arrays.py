"""A NumPy array and an xarray DataArray are drawn as the map data file that
holds the same values; a read file's values come back as they were written."""

import sys

import numpy
import pytest

import tessaview
from conftest import batch_picture, sample_values, write_map_file
from tessaview import _data_of
from tessaview._tessaview import _values_address

xarray = pytest.importorskip("xarray")

DRAWS = [
    dict(),
    dict(scale="Viridis", pixel=3, percent=100),
    dict(scale="Spectrum", invert=True, pixel=2, range=(0, 100), fact=0.5, unit="m"),
    dict(scale="Cold", pixel=4, nodata=-9999, nodata_color="#00ff80"),
    dict(scale="Plasma", range="all"),
]


def same_picture(a, b):
    return numpy.array_equal(numpy.asarray(a), numpy.asarray(b)) and a._repr_png_() == b._repr_png_()


@pytest.fixture
def values_and_file(tmp_path):
    values = sample_values()
    path = write_map_file(tmp_path / "values.txt", ["Depth", "Temperature"], values)
    return values, tessaview.read(path)


@pytest.mark.parametrize("arguments", DRAWS, ids=lambda a: ",".join(a) or "defaults")
def test_numpy_array_draws_as_the_file(values_and_file, arguments):
    values, data = values_and_file
    for item in ("Depth", "Temperature"):
        expected = tessaview.draw(data, item, **arguments)
        assert same_picture(tessaview.draw(values, item, names=["Depth", "Temperature"], **arguments), expected)
    # A 2-D array is one item, whose range is "all"; any dtype is taken as 32-bit floats.
    one = dict(arguments, range=None) if arguments.get("range") == "all" else arguments
    expected = tessaview.draw(data, "Temperature", **one)
    assert same_picture(tessaview.draw(values[1].astype(numpy.float64), **arguments), expected)
    # A view in another memory order is the same grid.
    assert same_picture(tessaview.draw(numpy.asfortranarray(values[1]), **arguments), expected)


@pytest.mark.parametrize("arguments", DRAWS, ids=lambda a: ",".join(a) or "defaults")
def test_xarray_dataarray_draws_as_the_file(values_and_file, arguments):
    values, data = values_and_file
    times = numpy.array(["2004-03-01", "2004-03-02"], dtype="datetime64[ns]")
    array = xarray.DataArray(values, dims=("time", "y", "x"), coords={"time": times}, name="tas")
    for n, item in enumerate(("tas time=2004-03-01", "tas time=2004-03-02"), start=1):
        expected = tessaview.draw(data, n, **arguments)
        assert same_picture(tessaview.draw(array, item, **arguments), expected)
    # Two dimensions: one item; a slice of the cube is the same.
    one = dict(arguments, range=None) if arguments.get("range") == "all" else arguments
    assert same_picture(tessaview.draw(array.isel(time=1), **arguments), tessaview.draw(data, 2, **one))


def test_dataarray_items_are_named_by_name_and_coordinates():
    cube = numpy.arange(2 * 3 * 4 * 5, dtype=numpy.float32).reshape(2, 3, 4, 5)
    array = xarray.DataArray(cube, dims=("t", "lev", "y", "x"),
                             coords={"t": numpy.array(["2004-03-01T06:00", "2004-03-02"], "datetime64[s]"),
                                     "lev": [850, 500, 250]}, name="ta")
    expected = tessaview.draw(cube[0, 2])
    assert same_picture(tessaview.draw(array, "ta t=2004-03-01T06:00:00 lev=250"), expected)
    assert same_picture(tessaview.draw(array, 3), expected)
    # Names are cut to the 35 bytes a map item's name keeps; of equal names the first is found.
    long = array.rename(lev="level_of_pressure")
    assert same_picture(tessaview.draw(long, "ta t=2004-03-01T06:00:00 level_of_p"), tessaview.draw(cube[0, 0]))
    assert tessaview.draw(xarray.DataArray(numpy.ones((3, 3)))).width == 5
    with pytest.raises(ValueError, match="Map variable not found in map file."):
        tessaview.draw(array, "ta t=2004-03-03 lev=250")


def test_read_values_are_the_files(values_and_file):
    values, data = values_and_file
    assert data.items == ["Depth", "Temperature"]
    assert data.shape == values.shape[1:]
    assert data.reader == "map data file"
    assert data.crs is None and data.geotransform is None and data.epsg is None
    for n, item in enumerate(data.items):
        got = data.values(item)
        assert got.dtype == numpy.float32 and got.shape == values.shape[1:]
        numpy.testing.assert_array_equal(got, values[n])   # NaN where no cell line names the cell
        assert data.position(item) == n + 1
    assert data.ranges == [(-9999.0, float(numpy.nanmax(values[0]))),
                           (float(numpy.nanmin(values[1])), float(numpy.nanmax(values[1])))]


def test_items_may_share_a_value_position(tmp_path):
    path = tmp_path / "shared.txt"
    path.write_text("2 3 2 1\n2 Depth\n1 Temperature\n2 Depth again\n0 10 0\n25.5 120 1\n"
                    "1 1 3.5 10 0\n2 1 4.0 12.5 0\n")
    data = tessaview.read(path)
    assert [data.position(item) for item in data.items] == [2, 1, 2]
    assert data.ranges == [(0.0, 25.5), (10.0, 120.0), (0.0, 1.0)]
    numpy.testing.assert_array_equal(data.values("Depth again"), numpy.array([[10, 12.5]], numpy.float32))
    numpy.testing.assert_array_equal(data.values(2), numpy.array([[3.5, 4.0]], numpy.float32))


def test_array_ranges_and_holes():
    grid = numpy.array([[numpy.nan, 1, 2], [numpy.inf, 5, -numpy.inf]], numpy.float32)
    picture = tessaview.draw(grid, nodata_color="#000000", scale="Grayscale", percent=100)
    pixels = numpy.asarray(picture)
    # Cells without data (NaN, infinite) take the no-data colour; the margin stays white.
    assert (pixels[1, 1] == 0).all() and (pixels[2, 1] == 0).all() and (pixels[2, 3] == 0).all()
    assert (pixels[0, 0] == 255).all()
    # The range is the valid values' 1 .. 5: 1 is white, 5 black.
    assert (pixels[1, 2] == 255).all() and (pixels[2, 2] == 0).all()
    # One valid value: bottom .. bottom + 1, as in a map data file.
    single = numpy.full((2, 2), numpy.nan, numpy.float32)
    single[0, 0] = 7
    assert tessaview.draw(single, range=None, percent=100, scale="Grayscale").width == 4


def test_a_float32_grid_is_drawn_where_it_lies(tmp_path):
    """A C-ordered float32 grid (2-D, or one band first of three dimensions)
    becomes the model's values without a copy, the array held while the
    model lives; its pictures are the batch run's of the same values."""
    grid = sample_values()[0]  # holes, a no-data value
    path = write_map_file(tmp_path / "grid.txt", ["Depth"], grid[numpy.newaxis], ranges=[(0, 150)])
    def references(array):  # to the array, or to the one whose memory it views
        return sys.getrefcount(array) + (0 if array.base is None else sys.getrefcount(array.base))

    for array in (grid, grid[numpy.newaxis], sample_values()[1:]):
        address = array.__array_interface__["data"][0]
        held = references(array)
        data = _data_of(array, ["Depth"])
        assert _values_address(data) == (address, True)
        assert references(array) > held
        del data
        assert references(array) == held
    # Anything else is converted once (and the conversion used in place); several items are copied.
    for array in (grid.astype(numpy.float64), numpy.asfortranarray(grid), grid[:, ::2]):
        assert _values_address(_data_of(array, None))[0] != array.__array_interface__["data"][0]
    assert _values_address(_data_of(sample_values(), None))[1] is False
    for arguments, keywords in [
        (dict(scale="Spectrum", pixel=3, range=(0, 150)), dict(color="Spectrum", pixel=3, range="0,150")),
        (dict(scale="Cold", pixel=2, range=(-20, 150), nodata=-9999, nodata_color="#00ff80"),
         dict(color="Cold", pixel=2, range="-20,150", nodata=-9999, nodatacolor="#00ff80")),
    ]:
        expected = batch_picture(tmp_path, load=path, save="batch", map="Depth,90%", invert="NO", fact=1,
                                 unit="K", **keywords)
        tessaview.draw(grid, unit="K", **arguments).save(tmp_path / "module.BMP")
        assert (tmp_path / "module.BMP").read_bytes() == expected
