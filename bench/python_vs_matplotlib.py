"""Drawing a float32 array to a PNG file from Python: tessaview.draw(...).save()
beside matplotlib's imsave with the same colour map, median wall seconds of
interleaved runs.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_vs_matplotlib.py [SIDE [RUNS]]

matplotlib's imsave is timed twice. Called plainly it takes the colour
range from the array's min and max, which NaN makes NaN: on the smooth
field (which has a hole) every pixel comes out transparent black, a blank
picture deflated in no time. Given vmin and vmax (the array's range without
its NaN, as tessaview takes it), it draws the same field as tessaview does,
hole and all; that is the comparison the ratio is taken on. The ratio to
the plain call is printed too.

Also times what taking the array costs (tessaview.draw's making of the model
from a C-ordered float32 array, which uses the array in place, against
numpy's own copy of it) and the drawing alone. Nothing is asserted;
bench/README.md keeps the figures."""

import os
import statistics
import sys
import tempfile
import time

import numpy

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot  # noqa: E402

import tessaview  # noqa: E402


def median_seconds(work, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def grids(side):
    """A smooth field with a hole (as measurements are), and noise (which no
    PNG filter predicts)."""
    y, x = numpy.mgrid[0:side, 0:side].astype(numpy.float32)
    smooth = numpy.sin(x / 97.0) * numpy.cos(y / 61.0) * 100 + x / side * 20
    smooth[side // 3: side // 2, side // 4: side // 3] = numpy.nan
    noise = numpy.random.default_rng(1).normal(size=(side, side))
    return {"smooth": numpy.ascontiguousarray(smooth, dtype=numpy.float32),
            "noise": numpy.ascontiguousarray(noise, dtype=numpy.float32)}


def measure(label, grid, runs, folder):
    ours = os.path.join(folder, "tessaview.png")
    theirs = os.path.join(folder, "matplotlib.png")
    plain = os.path.join(folder, "matplotlib-plain.png")
    low, high = float(numpy.nanmin(grid)), float(numpy.nanmax(grid))
    cases = {
        "tessaview draw + save PNG": lambda: tessaview.draw(grid, scale="Viridis").save(ours),
        "matplotlib imsave PNG": lambda: matplotlib.pyplot.imsave(
            theirs, grid, cmap="viridis", vmin=low, vmax=high),
        "matplotlib imsave, plain": lambda: matplotlib.pyplot.imsave(plain, grid, cmap="viridis"),
        "tessaview draw only": lambda: tessaview.draw(grid, scale="Viridis"),
        "tessaview taking the array": lambda: tessaview._data_of(grid, None),
        "numpy copy of the array": lambda: grid.copy(),
    }
    for work in cases.values():   # warm-up
        work()
    results = {name: [] for name in cases}
    for _ in range(runs):
        for name, work in cases.items():
            results[name].append(median_seconds(work, 1))
    medians = {name: statistics.median(times) for name, times in results.items()}
    print("%s:" % label)
    for name, seconds in medians.items():
        print("  %-28s %8.4f s" % (name, seconds))
    print("  ratio tessaview / matplotlib: %.3f (to the plain call: %.3f)" %
          (medians["tessaview draw + save PNG"] / medians["matplotlib imsave PNG"],
           medians["tessaview draw + save PNG"] / medians["matplotlib imsave, plain"]))
    print("  PNG bytes: tessaview %d, matplotlib %d (plain call %d)" %
          (os.path.getsize(ours), os.path.getsize(theirs), os.path.getsize(plain)))
    address, borrowed = tessaview._tessaview._values_address(tessaview._data_of(grid, None))
    print("  the model's values are the array's memory: %s" %
          (borrowed and address == grid.__array_interface__["data"][0]))


def main():
    side = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    folder = tempfile.mkdtemp()
    print("%d x %d float32, %d interleaved runs, TESSAVIEW_THREADS=%s, load average %.1f" %
          (side, side, runs, os.environ.get("TESSAVIEW_THREADS", "(all cores)"), os.getloadavg()[0]))
    for label, grid in grids(side).items():
        measure(label, grid, runs, folder)


if __name__ == "__main__":
    main()
