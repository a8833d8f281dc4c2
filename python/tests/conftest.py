"""What the module's tests share: the batch run they are compared with, and
small map data files written for a case."""

import os
import pathlib
import subprocess

import numpy
import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = REPO / "examples"


def executable():
    path = os.environ.get("TESSAVIEW_EXECUTABLE") or str(REPO / "build" / "tessaview")
    if not os.path.exists(path):
        pytest.skip("no tessaview program to compare with (TESSAVIEW_EXECUTABLE)")
    return path


def run_batch(folder, **keywords):
    """Runs a batch run in `folder` (where its tessaview.INI goes) with the
    keywords given (LOAD=..., MAP=..., ...); returns the finished process."""
    args = [executable()] + ["%s=%s" % (key.upper(), value) for key, value in keywords.items()]
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    return subprocess.run(args, cwd=folder, env=env, capture_output=True, text=True, timeout=120)


def batch_picture(folder, **keywords):
    """The bytes of the picture a batch run writes with these keywords."""
    done = run_batch(folder, **keywords)
    assert done.returncode == 0, done.stderr
    save = keywords["save"]
    name = save if save.lower().endswith(".png") else save + ".BMP"
    return (pathlib.Path(folder) / name).read_bytes()


def float_text(value):
    """A 32-bit float as the shortest text that reads back as the same float."""
    return numpy.format_float_positional(numpy.float32(value), unique=True, trim="-")


def write_map_file(path, items, values, ranges=None):
    """A map data file of `values` (items x rows x columns; NaN: no cell
    line) with the items named `items`, item n showing value position n,
    and the ranges given, or the valid values' minimum and maximum."""
    values = numpy.asarray(values, dtype=numpy.float32)
    count, rows, columns = values.shape
    if ranges is None:
        ranges = []
        for band in values:
            valid = band[numpy.isfinite(band)]
            ranges.append((valid.min(), valid.max()) if valid.size else (0.0, 1.0))
    lines = []
    for r in range(rows):
        for c in range(columns):
            cell = values[:, r, c]
            if numpy.isnan(cell).all():
                continue
            lines.append("%d %d %s" % (c + 1, r + 1, " ".join(float_text(v) for v in cell)))
    text = ["%d %d %d %d" % (len(lines), count, columns, rows)]
    text += ["%d %s" % (n, name) for n, name in enumerate(items, start=1)]
    text.append(" ".join(float_text(bottom) for bottom, _ in ranges))
    text.append(" ".join(float_text(top) for _, top in ranges))
    pathlib.Path(path).write_text("\n".join(text + lines) + "\n")
    return path


def sample_values(rows=7, columns=9, seed=1):
    """Two items over a small grid: depths with two holes, and temperatures,
    one cell holding -9999 for the no-data cases."""
    generator = numpy.random.default_rng(seed)
    depth = generator.uniform(-20, 180, (rows, columns)).astype(numpy.float32)
    temperature = generator.uniform(2, 28, (rows, columns)).astype(numpy.float32)
    depth[1, 2] = -9999
    for r, c in [(0, 0), (3, 5)]:
        depth[r, c] = temperature[r, c] = numpy.nan
    return numpy.stack([depth, temperature])


@pytest.fixture
def sample_file(tmp_path):
    """The sample values as a map data file with ranges 0..150 and 5..25."""
    path = tmp_path / "sample.txt"
    write_map_file(path, ["Depth", "Temperature"], sample_values(), ranges=[(0, 150), (5, 25)])
    return path
