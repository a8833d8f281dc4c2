#!/usr/bin/env python3
"""Writes survey.txt: a made-up coastal survey of a bay, 140 x 100 cells,
three values per cell (depth in metres, water temperature in degrees C and
salinity in PSU) and three map items. Land cells are left out of the file,
so they stay empty in the picture. Deterministic: the same file every time."""

import math
import random

COLUMNS, ROWS = 140, 100
random.seed(20261222)


def depth_at(c, r):
    x, y = c / COLUMNS, r / ROWS
    # The coast runs along the top and the left; the bay opens to the south-east.
    shore = 0.18 + 0.10 * math.sin(6.0 * x) + 0.06 * math.cos(11.0 * x + 1.3)
    left = 0.12 + 0.05 * math.sin(9.0 * y)
    d = min(y - shore, x - left)
    if d <= 0:
        return None
    island = math.hypot(x - 0.62, y - 0.55)
    if island < 0.06:
        return None
    depth = 180.0 * (1 - math.exp(-4.0 * d)) + 25.0 * math.sin(14 * x) * math.sin(9 * y)
    depth -= 60.0 * math.exp(-((island - 0.06) / 0.08) ** 2)
    return max(0.5, depth + random.uniform(-1.5, 1.5))


def main():
    cells = []
    for r in range(1, ROWS + 1):
        for c in range(1, COLUMNS + 1):
            depth = depth_at(c, r)
            if depth is None:
                continue
            x, y = c / COLUMNS, r / ROWS
            temp = 17.5 - 0.035 * depth + 1.2 * math.sin(5 * x + 3 * y) + random.uniform(-0.15, 0.15)
            salt = 31.0 + 3.5 * (1 - math.exp(-depth / 60.0)) - 1.8 * math.exp(-((x - 0.2) ** 2 + (y - 0.2) ** 2) / 0.01)
            cells.append((c, r, depth, temp, salt))
    with open("survey.txt", "w", newline="\n") as f:
        f.write(f"{len(cells)} 3 {COLUMNS} {ROWS}\n")
        f.write("1 Depth\n2 Temperature\n3 Salinity\n")
        f.write("0 8 30\n200 18 35\n")
        for c, r, depth, temp, salt in cells:
            f.write(f"{c} {r} {depth:.1f} {temp:.2f} {salt:.2f}\n")


if __name__ == "__main__":
    main()
