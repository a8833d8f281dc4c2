"""Builds the native part of the tessaview package with the project's own
CMake build: only the module and the core libraries it links, optimised, in
a folder of setuptools' build tree. TESSAVIEW_CMAKE_ARGS adds options."""

import os
import pathlib
import shlex
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DTESSAVIEW_TESTS=OFF", "-DTESSAVIEW_BENCH=OFF", "-DTESSAVIEW_PYTHON=ON",
                     "-DPython_EXECUTABLE=" + sys.executable]
        configure += shlex.split(os.environ.get("TESSAVIEW_CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "_tessaview", "--parallel", jobs], check=True)
        package = build / "python" / "tessaview"
        built = next(package.glob("_tessaview*.so"))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))
        # The raster reader program, where the build has one: the module
        # runs it from beside itself.
        reader = package / "tessaview-raster-reader"
        if reader.exists():
            self.copy_file(str(reader), str(target.parent / reader.name))


setup(ext_modules=[CMakeExtension("tessaview._tessaview")], cmdclass={"build_ext": CMakeBuild})
