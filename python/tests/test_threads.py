"""Reading and drawing release the GIL, calls from several threads at once
give what calls one at a time give, and the drawing's own threads follow
TESSAVIEW_THREADS."""

import concurrent.futures
import os
import threading

import numpy

import tessaview
from conftest import EXAMPLES, sample_values, write_map_file


def test_reading_releases_the_gil(tmp_path):
    # The reader waits on a FIFO that only another Python thread fills: were
    # the GIL held while reading, that thread could never write.
    fifo = tmp_path / "data.fifo"
    os.mkfifo(fifo)
    text = (EXAMPLES / "small.txt").read_bytes()

    def fill():
        with open(fifo, "wb") as out:
            out.write(text)

    writer = threading.Thread(target=fill)
    writer.start()
    data = tessaview.read(fifo)
    writer.join()
    assert data.items == tessaview.read(EXAMPLES / "small.txt").items


def test_drawing_releases_the_gil():
    # Another Python thread counts while one large picture is drawn.
    grid = numpy.random.default_rng(3).random((1500, 1500), dtype=numpy.float32)
    counted = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        before = counted[0]
        tessaview.draw(grid, pixel=3)._repr_png_()
        during = counted[0] - before
    finally:
        stop.set()
        counter.join()
    assert during > 0


def test_threads_at_once_give_what_one_thread_gives(tmp_path):
    values = sample_values(rows=60, columns=80, seed=5)
    path = write_map_file(tmp_path / "grid.txt", ["Depth", "Temperature"], values)
    jobs = []
    for n, scale in enumerate(tessaview.scales):
        jobs.append(("file", dict(item=1 + n % 2, scale=scale, pixel=1 + n % 4, invert=n % 3 == 0)))
        jobs.append(("array", dict(item=1 + n % 2, scale=scale, pixel=1 + n % 3, range=(0, 100), fact=0.5)))

    def work(n, job):
        kind, arguments = job
        data = tessaview.read(path) if kind == "file" else values
        picture = tessaview.draw(data, names=None if kind == "file" else ["Depth", "Temperature"], **arguments)
        out = tmp_path / ("%s-%d.png" % (kind, n))
        picture.save(out)
        return numpy.asarray(picture).copy(), out.read_bytes()

    alone = [work(n, job) for n, job in enumerate(jobs)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(work, range(len(jobs)), jobs))
    for n, ((pixels, png), (pixels_alone, png_alone)) in enumerate(zip(together, alone)):
        assert numpy.array_equal(pixels, pixels_alone), jobs[n]
        assert png == png_alone, jobs[n]


def test_worker_threads_follow_tessaview_threads(monkeypatch):
    grid = numpy.random.default_rng(4).random((400, 300), dtype=numpy.float32)
    pictures = []
    for count in ("1", "3", "16"):
        monkeypatch.setenv("TESSAVIEW_THREADS", count)
        pictures.append(tessaview.draw(grid, pixel=2, scale="Magma")._repr_png_())
    assert pictures[0] == pictures[1] == pictures[2]
