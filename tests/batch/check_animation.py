#!/usr/bin/env python3
"""Animations from the command line, checked from outside the program:
every frame decoded by an independent decoder (Pillow's ImageSequence) and
compared bit for bit with the picture a single batch run writes for that
item or file, pngcheck on every animated PNG, the video's frame count and
size through ffprobe, and the notes of bad keyword values.

    check_animation.py PROGRAM SOURCE_FOLDER

Exit 77 (skipped) where Pillow is missing; the video cases are skipped
where ffmpeg is, the pngcheck runs where pngcheck is."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

try:
    from PIL import Image, ImageSequence
except ImportError:
    print("Pillow (python3-pil) is not installed: skipped")
    sys.exit(77)

import numpy as np

PROGRAM = SOURCE = None
HAVE_FFMPEG = shutil.which("ffmpeg") is not None and shutil.which("ffprobe") is not None
HAVE_PNGCHECK = shutil.which("pngcheck") is not None
try:
    from osgeo import gdal
    gdal.UseExceptions()
except ImportError:
    gdal = None


def keywords(load, save, map_="Depth,90%", range_="0,100", fact="1", more=()):
    return ["LOAD=" + load, "MAP=" + map_, "SAVE=" + save, "COLOR=Spectrum", "INVERT=NO",
            "PIXEL=3", "RANGE=" + range_, "FACT=" + fact, "UNIT=m", *more]


def frames_of(path):
    with Image.open(path) as image:
        return [np.asarray(frame.convert("RGB")).copy() for frame in ImageSequence.Iterator(image)]


def picture(path):
    with Image.open(path) as image:
        return np.asarray(image.convert("RGB")).copy()


def float_text(x):
    """A 32-bit float written so that it reads back as the same float."""
    return repr(float(np.float32(x)))


def number_code(x):
    """The six-character code of a real in series names."""
    x = float(np.float32(x))
    written = "%.2E" % abs(x)
    mantissa, exponent = written.split("E")
    e = int(exponent)
    part = "+00" if e == 0 else ("-%02d" % abs(e - 2) if e - 2 < 0 else "+%02d" % (e - 2))
    return mantissa[0] + mantissa[2:4] + part


def map_file(items, grids, columns, rows):
    """A map data file whose cells (c, r) hold grids[k][r-1][c-1] for item k;
    a NaN in every grid leaves the cell out."""
    lines = []
    cells = [(c, r) for r in range(1, rows + 1) for c in range(1, columns + 1)
             if not all(np.isnan(g[r - 1][c - 1]) for g in grids)]
    lines.append("%d %d %d %d" % (len(cells), len(items), columns, rows))
    for k, name in enumerate(items):
        lines.append("%d %s" % (k + 1, name))
    lines.append(" ".join("0" for _ in items))
    lines.append(" ".join("100" for _ in items))
    for c, r in cells:
        lines.append("%d %d %s" % (c, r, " ".join(repr(float(g[r - 1][c - 1])) for g in grids)))
    return "\n".join(lines) + "\n"


class AnimationRuns(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def run_program(self, arguments, env=None):
        return subprocess.run([PROGRAM, *arguments], cwd=self.folder, env=env or self.env,
                              capture_output=True, text=True, timeout=120)

    def run_ok(self, arguments):
        done = self.run_program(arguments)
        self.assertEqual(done.returncode, 0, "%s\n%s" % (arguments, done.stderr))
        return done

    def single(self, load, name, **kw):
        """The picture a single batch run writes, as RGB."""
        self.run_ok(keywords(load, name, **kw))
        return picture(self.path(name))

    def check_png(self, name):
        if HAVE_PNGCHECK:
            done = subprocess.run(["pngcheck", self.path(name)], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def assert_same_frames(self, animation, expected):
        frames = frames_of(self.path(animation))
        self.assertEqual(len(frames), len(expected))
        for k, (frame, single) in enumerate(zip(frames, expected)):
            self.assertEqual(frame.shape, single.shape, "frame %d" % (k + 1))
            differ = np.argwhere((frame != single).any(axis=2))
            self.assertEqual(len(differ), 0, "frame %d differs first at row, column %s" %
                             (k + 1, differ[:1].tolist()))

    def write_items_file(self):
        # Four items sharing the name "Depth t=", one other; frame 3 equals
        # frame 2 (a frame of one unchanged pixel), frame 4 changes a corner.
        columns, rows = 9, 6
        base = np.fromfunction(lambda r, c: 10 * c + 5 * r, (rows, columns))
        base[0][0] = np.nan
        second = base.copy()
        second[2:4, 3:6] += 40
        fourth = second.copy()
        fourth[5][8] = 99
        grids = [base, second, second.copy(), fourth, base * 0 + 50]
        names = ["Depth t=1", "Depth t=2", "Depth t=3", "Depth t=4", "Temperature"]
        with open(self.path("items.txt"), "w") as out:
            out.write(map_file(names, grids, columns, rows))
        return names, grids

    def test_items_are_the_frames_each_the_single_run_picture(self):
        names, _ = self.write_items_file()
        self.run_ok(keywords("items.txt", "anim.png", map_="depth t=,80%", more=["FRAMES=ITEMS", "DELAY=120"]))
        self.check_png("anim.png")
        expected = [self.single("items.txt", "one%d.png" % k, map_=names[k] + ",80%") for k in range(4)]
        self.assert_same_frames("anim.png", expected)
        with Image.open(self.path("anim.png")) as image:
            self.assertEqual(image.info.get("loop"), 0)          # for ever
            self.assertEqual(image.info.get("duration"), 120)
            # The default image, what a viewer without APNG shows, is frame 1.
            self.assertTrue((np.asarray(image.convert("RGB")) == expected[0]).all())

    def test_a_full_name_gives_one_frame_and_the_delay_defaults(self):
        self.write_items_file()
        self.run_ok(keywords("items.txt", "one.png", map_="Temperature,50%", more=["FRAMES=ITEMS"]))
        self.check_png("one.png")
        self.assert_same_frames("one.png", [self.single("items.txt", "t.png", map_="Temperature,50%")])
        with Image.open(self.path("one.png")) as image:
            self.assertEqual(image.info.get("duration"), 200)

    def test_range_all_is_the_least_and_greatest_value_times_fact_over_all_frames(self):
        names, grids = self.write_items_file()
        fact = -2.5
        values = np.concatenate([g[~np.isnan(g)] for g in grids[:4]]).astype(np.float32)
        products = values.astype(np.float64) * fact
        bottom, top = float_text(products.min()), float_text(products.max())
        self.run_ok(keywords("items.txt", "all.png", map_="Depth,90%", range_="all", fact=str(fact),
                             more=["FRAMES=ITEMS"]))
        expected = [self.single("items.txt", "r%d.png" % k, map_=names[k] + ",90%", range_=bottom + "," + top,
                                fact=str(fact)) for k in range(4)]
        self.assert_same_frames("all.png", expected)

    def test_range_all_of_a_single_picture_and_in_series_names(self):
        shutil.copytree(os.path.join(SOURCE, "examples", "grids"), self.path("grids"))
        self.run_ok(keywords("grids/grid.txt", "s.png", map_="Temperature,90%", range_="ALL",
                             more=["MULT=2,03/01/2004"]))
        for k in (1, 2):
            data = np.loadtxt(self.path("grids/grid20040301%03d.txt" % k), skiprows=5)
            temperature = data[:, 2].astype(np.float32)   # value position 1
            bottom, top = temperature.min(), temperature.max()
            name = "s20040301%03d%s%s.png" % (k, number_code(bottom), number_code(top))
            self.assertTrue(os.path.exists(self.path(name)), "no %s in %s" % (name, os.listdir(self.folder)))
            single = self.single("grids/grid20040301%03d.txt" % k, "f%d.png" % k, map_="Temperature,90%",
                                 range_=float_text(bottom) + "," + float_text(top))
            self.assertTrue((picture(self.path(name)) == single).all(), name)

    def test_files_of_a_series_are_the_frames(self):
        shutil.copytree(os.path.join(SOURCE, "examples", "grids"), self.path("grids"))
        self.run_ok(keywords("grids/grid.txt", "series.png", more=["MULT=3,03/01/2004", "FRAMES=FILES"]))
        self.check_png("series.png")
        expected = [self.single("grids/grid20040301%03d.txt" % k, "g%d.png" % k) for k in (1, 2, 3)]
        self.assert_same_frames("series.png", expected)
        # With RANGE=ALL the one range of all three files.
        values = np.concatenate([np.loadtxt(self.path("grids/grid20040301%03d.txt" % k), skiprows=5)[:, 2]
                                 for k in (1, 2, 3)]).astype(np.float32)
        found = float_text(values.min()) + "," + float_text(values.max())
        self.run_ok(keywords("grids/grid.txt", "all.png", map_="Temperature,90%", range_="ALL",
                             more=["MULT=3,03/01/2004", "FRAMES=FILES"]))
        expected = [self.single("grids/grid20040301%03d.txt" % k, "h%d.png" % k, map_="Temperature,90%",
                                range_=found) for k in (1, 2, 3)]
        self.assert_same_frames("all.png", expected)

    def test_items_of_every_file_of_a_series_one_file_after_another(self):
        shutil.copytree(os.path.join(SOURCE, "examples", "grids"), self.path("grids"))
        # "" begins every name: both items of each of two files.
        self.run_ok(keywords("grids/grid.txt", "both.png", map_=",90%", more=["MULT=2,03/01/2004", "FRAMES=ITEMS"]))
        expected = [self.single("grids/grid20040301%03d.txt" % k, "b%d%s.png" % (k, item), map_=item + ",90%")
                    for k in (1, 2) for item in ("Depth", "Temperature")]
        self.assert_same_frames("both.png", expected)

    def test_a_posters_range_all_is_over_all_its_tiles(self):
        shutil.copytree(os.path.join(SOURCE, "examples", "grids"), self.path("grids"))
        values = np.concatenate([np.loadtxt(self.path("grids/grid2004030%d%03d.txt" % (d, k)), skiprows=5)[:, 3]   # Depth: value position 2
                                 for d in (1, 2) for k in (1, 2, 3)]).astype(np.float32) * np.float32(3)
        found = float_text(values.min()) + "," + float_text(values.max())
        code = number_code(values.min()) + number_code(values.max())
        poster = ["MULT=3,03/01/2004", "POSTER=2"]
        self.run_ok(keywords("grids/grid.txt", "all.png", fact="3", range_="ALL", more=poster))
        self.run_ok(keywords("grids/grid.txt", "fixed.png", fact="3", range_=found, more=poster))
        self.assertTrue((picture(self.path("POSTERall20040301-20040302003%s.png" % code))
                         == picture(self.path("POSTERfixed20040301-20040302003%s.png" % code))).all())

    def test_the_readme_examples_run_as_written(self):
        shutil.copytree(os.path.join(SOURCE, "examples"), self.path("examples"))
        os.mkdir(self.path("build"))
        os.symlink(PROGRAM, self.path("build/tessaview"))
        grids = self.path("examples/grids")
        for save in ("temperature.png",) + (("temperature.mp4",) if HAVE_FFMPEG else ()):
            done = subprocess.run(["../../build/tessaview", "LOAD=grid.txt", "MULT=3,03/01/2004", "FRAMES=FILES",
                                   "DELAY=300", "MAP=Temperature,90%", "SAVE=" + save, "COLOR=Spectrum",
                                   "INVERT=NO", "PIXEL=4", "RANGE=ALL", "FACT=1", "UNIT=C"],
                                  cwd=grids, env=self.env, capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertGreater(os.path.getsize(os.path.join(grids, save)), 0)
        self.assertEqual(len(frames_of(os.path.join(grids, "temperature.png"))), 3)
        if gdal is None:
            return
        # The year's command on a smaller file of the same kind.
        subprocess.run([sys.executable, "examples/make_daily_netcdf.py", "daily.nc", "12", "36", "18"],
                       cwd=self.folder, check=True)
        done = subprocess.run(["build/tessaview", "LOAD=daily.nc", "MAP=tas,90%", "FRAMES=ITEMS", "DELAY=100",
                               "SAVE=tas-2004.png", "COLOR=Turbo", "INVERT=NO", "PIXEL=2", "RANGE=ALL", "FACT=1",
                               "UNIT=C"], cwd=self.folder, env=self.env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(len(frames_of(self.path("tas-2004.png"))), 12)

    def test_a_series_that_fails_leaves_no_animation(self):
        shutil.copytree(os.path.join(SOURCE, "examples", "grids"), self.path("grids"))
        os.remove(self.path("grids/grid20040301003.txt"))
        for save in ("gone.png",) + (("gone.mp4",) if HAVE_FFMPEG else ()):
            done = self.run_program(keywords("grids/grid.txt", save, more=["MULT=3,03/01/2004", "FRAMES=FILES"]))
            self.assertEqual(done.returncode, 1)
            self.assertIn("File not found!", done.stderr)
            self.assertEqual(sorted(f for f in os.listdir(self.folder) if f != "grids"), ["tessaview.INI"])

    def test_frames_of_different_sizes_are_refused(self):
        with open(self.path("a20040301001.txt"), "w") as out:
            out.write(map_file(["Depth"], [np.full((2, 3), 5.0)], 3, 2))
        with open(self.path("a20040301002.txt"), "w") as out:
            out.write(map_file(["Depth"], [np.full((2, 4), 5.0)], 4, 2))
        done = self.run_program(keywords("a.txt", "a.png", more=["MULT=2,03/01/2004", "FRAMES=FILES"]))
        self.assertEqual(done.returncode, 1)
        self.assertIn("a20040301002.txt: its picture is", done.stderr)
        self.assertFalse(os.path.exists(self.path("a.png")))

    def test_bad_values_get_notes_before_anything_is_written(self):
        self.write_items_file()
        no_ffmpeg = dict(self.env, PATH=self.path("nothing-here"))
        cases = [
            (["FRAMES=EVERY"], "Frames must be ITEMS or FILES.", None),
            (["FRAMES=ITEMS", "DELAY=9"], "Delay must be a whole number", None),
            (["FRAMES=ITEMS", "DELAY=10001"], "Delay must be a whole number", None),
            (["FRAMES=ITEMS", "DELAY=1.5"], "Delay must be a whole number", None),
            (["DELAY=0"], "Delay must be a whole number", None),
            (["FRAMES=FILES"], "FRAMES=FILES takes the files of a series", None),
            (["FRAMES=FILES", "MULT=2,03/01/2004", "POSTER=2"], "A poster (POSTER=) is one picture", None),
            (["FRAMES=ITEMS", "SAVE=anim.bmp"], "With FRAMES=, SAVE= names the animation", None),
            (["FRAMES=ITEMS", "SAVE=anim.mp4"], "ffmpeg is not on PATH", no_ffmpeg),
            (["RANGE=ALLE"], "Range must be two numbers", None),
        ]
        for more, note, env in cases:
            with self.subTest(more=more):
                args = [a for a in keywords("items.txt", "anim.png", map_="Temperature,90%")
                        if not any(a.split("=")[0] == m.split("=")[0] for m in more)] + more
                done = self.run_program(args, env=env)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(note, done.stderr)
                self.assertEqual(sorted(os.listdir(self.folder)), ["items.txt", "tessaview.INI"])

    @unittest.skipUnless(HAVE_FFMPEG, "ffmpeg is not installed")
    def test_video_has_every_frame_at_an_even_size(self):
        shutil.copytree(os.path.join(SOURCE, "examples", "grids"), self.path("grids"))
        # 26 columns at 3 pixels: 78 wide; the height is odd or even with the
        # font, and is padded to even either way.
        self.run_ok(keywords("grids/grid.txt", "v.mp4", more=["MULT=3,03/01/2004", "FRAMES=FILES", "DELAY=250"]))
        single = self.single("grids/grid20040301001.txt", "g.png")
        probe = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                "-show_entries", "stream=nb_read_frames,width,height,codec_name,avg_frame_rate",
                                "-of", "default=nw=1", self.path("v.mp4")], capture_output=True, text=True)
        facts = dict(line.split("=", 1) for line in probe.stdout.split())
        height, width = single.shape[:2]
        self.assertEqual(facts["codec_name"], "h264")
        self.assertEqual(int(facts["nb_read_frames"]), 3)
        self.assertEqual((int(facts["width"]), int(facts["height"])), (width + width % 2, height + height % 2))
        self.assertEqual(facts["avg_frame_rate"], "4/1")
        self.assertEqual(sorted(f for f in os.listdir(self.folder) if f.startswith(".")), [])

    @unittest.skipUnless(HAVE_FFMPEG, "ffmpeg is not installed")
    def test_ffmpeg_reads_the_animated_png_as_we_do(self):
        names, _ = self.write_items_file()
        self.run_ok(keywords("items.txt", "anim.png", more=["FRAMES=ITEMS"], map_="Depth t,90%"))
        height, width = picture(self.path("anim.png")).shape[:2]
        raw = subprocess.run(["ffmpeg", "-v", "error", "-f", "apng", "-i", self.path("anim.png"),
                              "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True).stdout
        frames = np.frombuffer(raw, np.uint8).reshape(-1, height, width, 3)
        expected = [self.single("items.txt", "s%d.png" % k, map_=names[k] + ",90%") for k in range(4)]
        self.assertEqual(len(frames), 4)
        for k in range(4):
            self.assertTrue((frames[k] == expected[k]).all(), "frame %d" % (k + 1))

    @unittest.skipUnless(gdal is not None, "python3-gdal is not installed")
    def test_a_netcdf_variable_of_more_bands_than_the_map_menu_holds(self):
        subprocess.run([sys.executable, os.path.join(SOURCE, "examples", "make_daily_netcdf.py"),
                        self.path("daily.nc"), "104", "20", "10"], check=True)
        self.run_ok(keywords("daily.nc", "year.png", map_="tas,90%", range_="-20,40", more=["FRAMES=ITEMS"]))
        self.check_png("year.png")
        frames = frames_of(self.path("year.png"))
        self.assertEqual(len(frames), 104)
        # Bands within the Map menu's 100 compare with single runs; the last
        # ones with a single run on a file of that day's band alone.
        for k in (0, 1, 57, 99):
            name = "tas time=2004-%s" % gdal_date(k)
            single = self.single("daily.nc", "d%d.png" % k, map_=name + ",90%", range_="-20,40")
            self.assertTrue((frames[k] == single).all(), name)
        source = gdal.Open(self.path("daily.nc"))
        for k in (100, 103):
            day = source.GetRasterBand(k + 1).ReadAsArray()
            tif = gdal.GetDriverByName("GTiff").Create(self.path("day%d.tif" % k), day.shape[1], day.shape[0], 1,
                                                      gdal.GDT_Float32)
            tif.GetRasterBand(1).WriteArray(day)
            tif = None
            single = self.single("day%d.tif" % k, "e%d.png" % k, map_="Band 1,90%", range_="-20,40")
            self.assertTrue((frames[k] == single).all(), "band %d" % (k + 1))
        # Items only beyond the Map menu's 100: 10 to 13 April are bands 101 to 104.
        self.run_ok(keywords("daily.nc", "late.png", map_="tas time=2004-04-1,90%", range_="-20,40",
                             more=["FRAMES=ITEMS"]))
        late = frames_of(self.path("late.png"))
        self.assertEqual(len(late), 4)
        for k in range(4):
            self.assertTrue((late[k] == frames[100 + k]).all(), "band %d" % (101 + k))


def gdal_date(k):
    import datetime
    day = datetime.date(2004, 1, 1) + datetime.timedelta(days=k)
    return day.strftime("%m-%d")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PROGRAM, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
