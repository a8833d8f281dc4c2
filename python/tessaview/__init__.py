"""Tessaview's pictures from Python.

The program's own reader, colour scales and drawing, one call away: read a
map data file or a raster, or take a NumPy array or an xarray DataArray, and
draw one map item into the picture a batch run saves, byte for byte.

    >>> import tessaview
    >>> data = tessaview.read("examples/survey.txt")
    >>> data.items
    ['Depth', 'Temperature', 'Salinity']
    >>> picture = tessaview.draw(data, "Depth", scale="Viridis", pixel=3)
    >>> picture.save("depth.png")

read(path)       a data file as the program reads it: a Data object
draw(data, ...)  a Picture of one map item of a Data, an array or a DataArray
scales           the names of the 25 colour scales, scale 1 first
Data, Picture    what read() and draw() give; help(tessaview.Data) for more

Errors are exceptions carrying the program's own message: ValueError for a
bad argument or a file that is not well formed, OSError for a file that
cannot be read or written. Reading and drawing release the GIL and run on
the program's worker threads (TESSAVIEW_THREADS=N sets how many); any
number of Python threads may call them at once.
"""

import builtins
import math
import numbers
import os

import numpy

from ._tessaview import Data, Picture, _draw, _from_array, _notes, _read, _scales, _color_of_hex

__all__ = ["read", "draw", "scales", "Data", "Picture"]

#: The names of the colour scales, in the program's order: scale n is
#: scales[n - 1]. draw() takes a name (in any letter case) or the number.
scales = tuple(_scales)


def read(path):
    """Reads a data file as the program does: a map data file, or a raster
    file through GDAL (GeoTIFF, netCDF, HDF5, GRIB, ESRI ASCII grids, ...).

    path: a str, bytes or os.PathLike; bytes are used as they are.

    Returns a Data object: .items (the map items' names, item 1 first),
    .position(item) (the value position an item shows), .ranges ((bottom,
    top) per value position, position 1 first), .values(item) (a float32
    array of rows x columns, row 1 first, NaN where a cell has no data),
    .shape (rows, columns), and for rasters .crs (WKT), .epsg and .geotransform
    where the file gives them (None otherwise).

    Raises OSError (FileNotFoundError, PermissionError, ...) when the file
    cannot be opened, and ValueError with the reader's message, naming the
    file and the line, when it is not well formed.
    """
    return _read(os.fsencode(path))


def _item_number(data, item):
    names = data.items
    if isinstance(item, numbers.Integral) and not isinstance(item, bool):
        if 1 <= item <= len(names):
            return int(item)
    elif isinstance(item, str):
        if item in names:
            return names.index(item) + 1
        # As the batch run's MAP keyword: letters a to z in either case.
        wanted = _upper_ascii(item)
        for n, name in enumerate(names, start=1):
            if _upper_ascii(name) == wanted:
                return n
    raise ValueError(_notes["map"])


def _upper_ascii(text):
    return "".join(c.upper() if "a" <= c <= "z" else c for c in text)


def _position(self, item):
    """The value position (1..) that map item `item` (a name or a number
    from 1) shows."""
    return self._position(_item_number(self, item))


def _values(self, item=1):
    """The values map item `item` (a name or a number from 1) shows: a new
    float32 array of rows x columns, row 1 first, NaN where a cell has no
    data."""
    return self._values(_item_number(self, item))


Data.position = _position
Data.values = _values
Data.__repr__ = lambda self: "<tessaview.Data %d x %d, items %r>" % (self.shape + (self.items,))


def _save(self, path):
    """Writes the picture to `path` (str, bytes or os.PathLike) as a batch
    run writes it: PNG for a name ending in ".png" in any letter case, else
    BMP (24-bit, as the program's Save), the same bytes as the program's file.
    An existing file is replaced whole; a failed write leaves it as it was.

    Raises OSError with the program's message,
    'Cannot create file "<name>". <reason>'.
    """
    self._save(os.fsencode(path))


Picture.save = _save


def _whole_number(value):
    if isinstance(value, bool):
        return None
    if isinstance(value, numbers.Integral):
        return int(value)
    if isinstance(value, numbers.Real) and float(value).is_integer():
        return int(value)
    return None


def _float32(value):
    """value as a 32-bit float, or None when it is no finite number that fits one."""
    if isinstance(value, (bool, str, bytes)) or not isinstance(value, numbers.Real):
        return None
    f = float(value)
    if math.isnan(f):
        return None
    with numpy.errstate(over="ignore"):
        g = numpy.float32(f)
    return float(g) if numpy.isfinite(g) else None


def _scale_number(scale):
    if isinstance(scale, numbers.Integral) and not isinstance(scale, bool):
        if 1 <= scale <= len(scales):
            return int(scale)
    elif isinstance(scale, str):
        wanted = _upper_ascii(scale)
        for n, name in enumerate(scales, start=1):
            if _upper_ascii(name) == wanted:
                return n
    raise ValueError(_notes["color"])


def _grid_of_dataarray(array, names):
    values = numpy.asarray(array.values)
    if values.ndim < 2:
        raise ValueError("a DataArray needs two dimensions for the grid, rows then columns")
    if names is None:
        others = array.dims[:-2]
        base = "" if array.name is None else str(array.name)
        names = []
        for index in numpy.ndindex(*values.shape[:-2]):
            parts = [base] if base else []
            for dim, i in zip(others, index):
                parts.append("%s=%s" % (dim, _coordinate_text(array, dim, i)))
            names.append(" ".join(parts) or "Band %d" % (len(names) + 1))
    return values, names


def _coordinate_text(array, dim, i):
    if dim not in array.coords:
        return str(i)
    value = array.coords[dim].values[i]
    if isinstance(value, numpy.datetime64):
        text = numpy.datetime_as_string(value, unit="s")
        return text[:-9] if text.endswith("T00:00:00") else text
    if isinstance(value, numpy.generic):
        value = value.item()
    return str(value)


def _data_of(data, names):
    if isinstance(data, Data):
        if names is not None:
            raise ValueError("names= names the items of an array; a Data has its own")
        return data
    if hasattr(data, "dims") and hasattr(data, "coords") and hasattr(data, "values"):
        values, names = _grid_of_dataarray(data, names)
    else:
        try:
            values = numpy.asarray(data)
        except Exception as error:
            raise TypeError("data must be a tessaview.Data, a NumPy array or an xarray DataArray") from error
        if values.dtype == object or not (numpy.issubdtype(values.dtype, numpy.number)
                                          or values.dtype == bool):
            raise TypeError("data must be a tessaview.Data, a NumPy array or an xarray DataArray")
    if values.ndim == 2:
        values = values[numpy.newaxis]
    elif values.ndim > 3:
        values = values.reshape((-1,) + values.shape[-2:])
    elif values.ndim != 3:
        raise ValueError("an array to draw has two dimensions (rows, columns) or three (items, rows, columns)")
    # A C-ordered float32 array is taken as it is; anything else is converted once.
    values = numpy.ascontiguousarray(values, dtype=numpy.float32)
    if names is None:
        names = ["Band %d" % n for n in range(1, values.shape[0] + 1)]
    elif isinstance(names, str):
        names = [names]
    names = [str(name) for name in names]
    return _from_array(values, names)


def draw(data, item=1, percent=90, scale="Heat", invert=False, pixel=1, range=None, fact=1.0, unit="",
         nodata=None, nodata_color=None, names=None):
    """Draws map item `item` of `data` into the program's picture: one
    square of `pixel` x `pixel` pixels a cell, then the colour bar of the
    whole scale, two tick marks for the part of it the range takes, and
    the range's bottom and top as text. Returns a Picture.

    data:      a Data from read(); a 2-D NumPy array (rows x columns, row 1
               first: one item); a 3-D array (items first); or an xarray
               DataArray whose last two dimensions are the grid and whose
               other dimensions make the items ("tas time=2004-03-01").
               NaN and infinite values hold no data; an array's ranges are
               its valid values' minimum and maximum, per item.
    item:      the map item: its name (letters a to z in either case, as
               the MAP keyword) or its number from 1.
    percent:   the central percentage of the scale the range takes, 0..100.
    scale:     a name from tessaview.scales (in any letter case) or its
               number 1..25.
    invert:    run the scale from its end to its start.
    pixel:     pixels a cell edge, 1..9.
    range:     None: the file's range of the item's value position, as the
               window draws until a fixed range is set; "all": one range over
               every item (the lowest bottom and highest top), so items can
               be compared; (bottom, top): a fixed range, as RANGE= (equal
               ends become bottom .. bottom + 1).
    fact:      the multiplier applied to the values before a fixed range
               (bottom, top), as FACT=; only with one.
    unit:      text after the top label, as UNIT= (kept as given: the batch
               run upper-cases its keyword values, this does not).
    nodata:    a number: cells holding it have no data, as NODATA=.
    nodata_color: "#rrggbb", the colour of the grid's cells without data
               (white unless given), as NODATACOLOR=.
    names:     for an array, the items' names (a DataArray's are made from
               its name and coordinates, an array's are "Band 1", ...).

    With the same choices the picture is the one a batch run draws:
    draw(tessaview.read("survey.txt"), "Depth", 90, "Spectrum", False, 3,
    (0, 200), 1, "M").save("x.BMP") writes the bytes of LOAD=survey.txt
    MAP=Depth,90% SAVE=x COLOR=Spectrum INVERT=NO PIXEL=3 RANGE=0,200 FACT=1
    UNIT=m.

    Raises ValueError with the program's message for a bad argument
    ("Map variable not found in map file.", "Color range not available.",
    "Pixel scale out of range (1..9).", ...) or a picture too large to make,
    and TypeError for data of another kind.
    """
    model = _data_of(data, names)
    number = _item_number(model, item)

    whole = _whole_number(percent)
    if whole is None:
        raise ValueError("Central percentage must be a whole number (0..100).")
    if not 0 <= whole <= 100:
        raise ValueError("Central percentage out of range (0..100).")
    percent = whole

    scale_number = _scale_number(scale)

    whole = _whole_number(pixel)
    if whole is None:
        raise ValueError(_notes["pixel_whole"])
    if not 1 <= whole <= 9:
        raise ValueError(_notes["pixel_range"])
    pixel = whole

    multiplier = _float32(fact)
    if multiplier is None:
        raise ValueError(_notes["fact"])

    fixed = range is not None
    bottom, top = 0.0, 1.0
    if isinstance(range, str) and range == "all":
        ranges = model.ranges
        positions = [model._position(n) for n in builtins.range(1, len(model.items) + 1)]
        bottom = min(ranges[p - 1][0] for p in positions)
        top = max(ranges[p - 1][1] for p in positions)
    elif fixed:
        try:
            low, high = range
        except (TypeError, ValueError):
            raise ValueError(_notes["range"]) from None
        bottom, top = _float32(low), _float32(high)
        if bottom is None or top is None:
            raise ValueError(_notes["range"])
        if numpy.float32(top) - numpy.float32(bottom) == 0:
            top = float(numpy.float32(bottom) + numpy.float32(1))
    if multiplier != 1.0 and not (fixed and range != "all"):
        raise ValueError("fact applies to a fixed range: give range=(bottom, top) with it")

    if not isinstance(unit, str):
        raise ValueError("unit must be a text")

    nodata_in_force = nodata is not None
    nodata_value = 0.0
    if nodata_in_force:
        nodata_value = _float32(nodata)
        if nodata_value is None:
            raise ValueError(_notes["nodata"])

    color = 0xFFFFFF
    if nodata_color is not None:
        color = _color_of_hex(nodata_color) if isinstance(nodata_color, str) else None
        if color is None:
            raise ValueError(_notes["nodata_color"])

    return _draw(model, number, percent, scale_number, bool(invert), pixel, fixed, bottom, top, multiplier, unit,
                 nodata_in_force, nodata_value, color)
