"""Reading and drawing release the GIL, calls from several threads at once
give what calls one at a time give, and the drawing's own threads follow
TESSAVIEW_THREADS."""

import concurrent.futures
import os
import threading
import time

import numpy

import tessaview
from conftest import EXAMPLES, sample_values, write_map_file


def wait_in_fifo_open(thread):
    """Until `thread` waits in its open of a FIFO for a reader (the kernel
    names the wait), or a few seconds where the kernel does not say."""
    for _ in range(5000):
        try:
            with open("/proc/self/task/%d/wchan" % thread.tid) as wchan:
                if wchan.read().strip() == "wait_for_partner":
                    return
        except (AttributeError, OSError):
            pass
        time.sleep(0.001)


def test_reading_releases_the_gil_and_waits_for_a_fifos_writer(tmp_path):
    # The reader waits on a FIFO that only another Python thread fills: were
    # the GIL held while reading, that thread could never write. A reader
    # that opened the FIFO once to look at it and closed it again would leave
    # the writer a broken pipe, or its text unread, and wait for ever.
    text = (EXAMPLES / "small.txt").read_bytes()
    items = tessaview.read(EXAMPLES / "small.txt").items
    for n in range(50):
        fifo = tmp_path / ("data%d.fifo" % n)
        os.mkfifo(fifo)
        broken = []

        def fill():
            try:
                writer.tid = threading.get_native_id()
                with open(fifo, "wb") as out:
                    out.write(text)
            except BrokenPipeError as error:
                broken.append(error)

        got = []

        def read():
            try:
                got.append(tessaview.read(fifo).items)
            except (OSError, ValueError) as error:
                got.append(error)

        writer = threading.Thread(target=fill)
        reader = threading.Thread(target=read, daemon=True)
        # The writer waits in its open first, as a program piping into the FIFO does.
        writer.start()
        wait_in_fifo_open(writer)
        reader.start()
        reader.join(30)
        if reader.is_alive():
            # An end of file lets the reader go before the test fails.
            os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            reader.join(30)
        writer.join(30)
        assert not broken and got == [items], (n, broken, got)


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
