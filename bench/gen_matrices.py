#!/usr/bin/env python3
"""Writes the random distance matrices of the peer comparison.

For each n: uniform_N.phy, every distance uniform in (0.1, 1) with 6 decimals, and tree_N.phy,
the path lengths of a random binary tree (edges uniform in [0.02, 0.2]) plus uniform noise in
(-0.02, 0.02), with that tree in tree_N.true.nwk. With --points D, only points_N.phy instead: the
Euclidean distances of n random points in the unit cube of D dimensions, with 5 decimals. The layout
is the relaxed PHYLIP one: the object count, then per object its name and n distances. Same seed,
same files.
"""
import argparse
import array
import math
import os
import random
import sys


def names_of(n):
    return ["T%d" % (i + 1) for i in range(n)]


def write_matrix(path, names, row_text):
    with open(path, "w", newline="\n") as out:
        out.write("%d\n" % len(names))
        for i, name in enumerate(names):
            out.write(name)
            out.write(" ")
            out.write(" ".join(row_text(i)))
            out.write("\n")


def square(n, kind):
    """An n x n matrix of zeros as rows of typed arrays (4 or 8 bytes a cell: n = 8000 fits)."""
    return [array.array(kind, bytes(array.array(kind).itemsize * n)) for _ in range(n)]


def uniform_matrix(n, rng):
    # Integers of micro-units, so the text is exactly the value every program reads.
    cells = square(n, "i")
    for i in range(n):
        row = cells[i]
        for j in range(i + 1, n):
            value = 100001 + int(rng.random() * 899999)  # 0.100001 .. 0.999999
            row[j] = value
            cells[j][i] = value
    return cells


def random_tree(n, rng):
    """A random unrooted binary tree: leaves 0..n-1, inner vertices n.., each leaf added on an edge
    chosen uniformly. Returns the edge list [(a, b, length)]."""
    edges = [[0, n, 0.0], [1, n, 0.0], [2, n, 0.0]]
    next_inner = n + 1
    for leaf in range(3, n):
        k = int(rng.random() * len(edges))
        a, b, _ = edges[k]
        w = next_inner
        next_inner += 1
        edges[k] = [a, w, 0.0]
        edges.append([w, b, 0.0])
        edges.append([w, leaf, 0.0])
    for edge in edges:
        edge[2] = 0.02 + 0.18 * rng.random()
    return edges


def tree_metric(n, edges):
    vertex_count = 2 * n - 2
    adjacent = [[] for _ in range(vertex_count)]
    for a, b, length in edges:
        adjacent[a].append((b, length))
        adjacent[b].append((a, length))
    metric = []
    for source in range(n):
        dist = [0.0] * vertex_count
        seen = [False] * vertex_count
        seen[source] = True
        stack = [source]
        while stack:
            v = stack.pop()
            for w, length in adjacent[v]:
                if not seen[w]:
                    seen[w] = True
                    dist[w] = dist[v] + length
                    stack.append(w)
        metric.append(array.array("d", dist[:n]))
    return metric, adjacent


def newick_of(n, adjacent, names):
    root = n
    out = []
    stack = [(root, -1, 0.0, 0)]
    # Iterative walk: (vertex, parent, length of edge to parent, next neighbour index).
    while stack:
        v, parent, length, k = stack.pop()
        if v < n:
            out.append("%s:%.6f" % (names[v], length))
            continue
        if k == 0:
            out.append("(")
        children = [(w, l) for w, l in adjacent[v] if w != parent]
        if k < len(children):
            if k > 0:
                out.append(",")
            stack.append((v, parent, length, k + 1))
            w, l = children[k]
            stack.append((w, v, l, 0))
        else:
            out.append(")")
            if parent >= 0:
                out.append(":%.6f" % length)
    return "".join(out) + ";\n"


def noisy_tree_matrix(n, rng):
    edges = random_tree(n, rng)
    metric, adjacent = tree_metric(n, edges)
    cells = square(n, "q")
    for i in range(n):
        for j in range(i + 1, n):
            value = metric[i][j] + (rng.random() * 2.0 - 1.0) * 0.02
            micro = int(round(value * 1e6))
            cells[i][j] = micro
            cells[j][i] = micro
    return cells, adjacent


def micro_text(row):
    return ["%d.%06d" % divmod(v, 1000000) for v in row]


def points_matrix(n, dimensions, rng):
    """Rows of the Euclidean distances of n random points, as text with 5 decimals."""
    points = [[rng.random() for _ in range(dimensions)] for _ in range(n)]
    rows = []
    for i in range(n):
        p = points[i]
        rows.append(["%.5f" % math.sqrt(sum((a - b) * (a - b) for a, b in zip(p, q))) for q in points])
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("outdir")
    parser.add_argument("sizes", nargs="+", type=int)
    parser.add_argument("--seed", type=int, default=20240611)
    parser.add_argument("--points", type=int, default=0, metavar="D",
                        help="write points_N.phy: distances of random points in D dimensions")
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    for n in args.sizes:
        if n < 3:
            print("gen_matrices: sizes must be at least 3", file=sys.stderr)
            return 2
        names = names_of(n)
        rng = random.Random(args.seed * 7919 + n)
        if args.points > 0:
            rows = points_matrix(n, args.points, rng)
            write_matrix(os.path.join(args.outdir, "points_%d.phy" % n), names, lambda i: rows[i])
            continue
        cells = uniform_matrix(n, rng)
        write_matrix(os.path.join(args.outdir, "uniform_%d.phy" % n), names, lambda i: micro_text(cells[i]))
        cells, adjacent = noisy_tree_matrix(n, rng)
        write_matrix(os.path.join(args.outdir, "tree_%d.phy" % n), names, lambda i: micro_text(cells[i]))
        with open(os.path.join(args.outdir, "tree_%d.true.nwk" % n), "w") as out:
            out.write(newick_of(n, adjacent, names))
    return 0


if __name__ == "__main__":
    sys.exit(main())
