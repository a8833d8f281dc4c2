"""The README's Python examples run as written, from the project folder."""

import os
import re
import subprocess
import sys

from conftest import REPO


def readme_python_blocks():
    text = (REPO / "README.md").read_text()
    section = text.split("## From Python", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"```python\n(.*?)```", section, re.S)


def test_readme_examples_run_as_written(tmp_path):
    blocks = readme_python_blocks()
    assert len(blocks) >= 2
    (tmp_path / "examples").symlink_to(REPO / "examples")
    for block in blocks:
        done = subprocess.run([sys.executable, "-c", block], cwd=tmp_path, capture_output=True, text=True,
                              env=dict(os.environ), timeout=120)
        assert done.returncode == 0, done.stderr
        # What the comments say is printed, is.
        for line in block.splitlines():
            said = re.match(r"print\((.*)\)\s+# (.*)$", line.strip())
            if said and "(" in said.group(2):
                assert said.group(2).split(",")[0].strip("[(") in done.stdout, (line, done.stdout)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["1.BMP", "2.BMP", "examples", "noise.png",
                                                           "survey-viridis.png"]


def test_module_docstring_example_runs(tmp_path, monkeypatch):
    import doctest

    import tessaview

    (tmp_path / "examples").symlink_to(REPO / "examples")
    monkeypatch.chdir(tmp_path)
    runner = doctest.DocTestRunner()
    for test in doctest.DocTestFinder(recurse=False).find(tessaview):
        runner.run(test)
    assert runner.tries >= 3 and runner.failures == 0
    assert (tmp_path / "depth.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
