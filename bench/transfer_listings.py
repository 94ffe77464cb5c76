#!/usr/bin/env python3
"""Runs kauri_transfers on a table of species and gene matrices, option sets and units, and prints
for each run whether it lists what the data as given list (the same clades moved to the same
clades, in the same order, with the same Robinson and Foulds distances).

    bench/transfer_listings.py [--new BIN] [--old BIN] [--pairs N] [--factors F,F,...] [--alone]

--new is the driver to check (default build/bench/kauri_transfers). With --old, the two drivers'
listings of the data as given are compared too, and the runs whose listing changed are named.
With --alone, each matrix is also multiplied alone by each factor, the other as given; those runs
are counted apart, and those whose starting distance changed are named.
The pairs are the examples pair, the 6-species matrices of the command tests and random pairs:
a random tree of 8 to 40 species and the same tree after one to four subtree moves, their path
lengths written with 17 digits, with or without a little noise (fixed seeds)."""
import argparse
import concurrent.futures
import itertools
import os
import random
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SIX_SPECIES = """6
Agathis   0.00 2.50 4.50 4.10 3.80 3.60
Wollemia  2.50 0.00 5.00 4.60 4.30 4.10
Araucaria 4.50 5.00 0.00 2.00 4.30 4.10
Podocarp  4.10 4.60 2.00 0.00 3.90 3.70
Pinus     3.80 4.30 4.30 3.90 0.00 2.00
Taxus     3.60 4.10 4.10 3.70 2.00 0.00
"""
SIX_GENE = """6
Taxus     0.00 3.60 2.40 4.10 3.70 3.70
Agathis   3.60 0.00 4.20 4.50 4.10 2.10
Wollemia  2.40 4.20 0.00 4.70 4.30 4.30
Araucaria 4.10 4.50 4.70 0.00 2.00 4.60
Podocarp  3.70 4.10 4.30 2.00 0.00 4.20
Pinus     3.70 2.10 4.30 4.60 4.20 0.00
"""

OPTIONS = [
    ["--criterion", "ls"],
    ["--criterion", "rf"],
    ["--criterion", "ls", "--scenario", "multiple"],
    ["--criterion", "rf", "--scenario", "multiple"],
    ["--criterion", "ls", "--species-root", "1"],
    ["--criterion", "ls", "--species-root", "3"],
    ["--criterion", "rf", "--gene-root", "1"],
    ["--criterion", "ls", "--species-root", "2", "--gene-root", "4"],
    ["--criterion", "rf", "--species-root", "1", "--gene-root", "1"],
    ["--criterion", "ls", "--species-root", "1", "--gene-root", "1", "--scenario", "multiple"],
    ["--criterion", "rf", "--constraint"],
    ["--criterion", "ls", "--constraint"],
    ["--criterion", "rf", "--species-root", "2", "--constraint"],
    ["--criterion", "rf", "--species-root", "1", "--gene-root", "3", "--constraint"],
]

FACTORS = [1e-3, 1e-2, 0.1, 0.5, 2, 3, 10, 100, 1000, 1e6, 1e12]


def parse(text):
    items = text.split()
    n = int(items[0])
    names, rows = [], []
    for k in range(n):
        base = 1 + k * (n + 1)
        names.append(items[base])
        rows.append([float(x) for x in items[base + 1:base + 1 + n]])
    return names, rows


def write(path, names, rows, factor):
    with open(path, "w") as f:
        f.write("%d\n" % len(names))
        for name, row in zip(names, rows):
            f.write(name + " " + " ".join("%.17g" % (v * factor) for v in row) + "\n")


def random_tree(n, rng):
    """Edges {vertex: {neighbour: length}} of a random unrooted binary tree on leaves 1..n."""
    adj = {1: {}, 2: {}, 3: {}, n + 1: {}}
    for leaf in (1, 2, 3):
        adj[leaf][n + 1] = adj[n + 1][leaf] = rng.uniform(0.05, 0.5)
    nxt = n + 2
    for leaf in range(4, n + 1):
        a = rng.choice(sorted(adj))
        b = rng.choice(sorted(adj[a]))
        length = adj[a].pop(b)
        adj[b].pop(a)
        m = nxt
        nxt += 1
        adj[m] = {a: length / 2, b: length / 2}
        adj[a][m] = adj[b][m] = length / 2
        adj[leaf] = {m: rng.uniform(0.05, 0.5)}
        adj[m][leaf] = adj[leaf][m]
    return adj


def below(adj, v, parent):
    seen, stack = set(), [(v, parent)]
    while stack:
        x, p = stack.pop()
        seen.add(x)
        stack.extend((y, x) for y in adj[x] if y != p)
    return seen


def move_subtree(adj, rng):
    """One subtree prune and regraft on a copy of the tree."""
    adj = {v: dict(w) for v, w in adj.items()}
    while True:
        inner = [v for v in adj if len(adj[v]) == 3]
        u = rng.choice(sorted(inner))
        root = rng.choice(sorted(adj[u]))  # the moved subtree hangs from u through root
        moved = below(adj, root, u)
        p, q = [w for w in sorted(adj[u]) if w != root]
        targets = [(a, b) for a in sorted(adj) for b in sorted(adj[a])
                   if a < b and a not in moved and b not in moved and u not in (a, b)
                   and not {a, b} <= {p, q}]
        if not targets:
            continue
        a, b = rng.choice(targets)
        # Cut u out: p and q joined.
        lp, lq = adj[u].pop(p), adj[u].pop(q)
        adj[p].pop(u)
        adj[q].pop(u)
        adj[p][q] = adj[q][p] = lp + lq
        # Put u in the middle of (a, b).
        length = adj[a].pop(b)
        adj[b].pop(a)
        adj[u][a] = adj[a][u] = length / 2
        adj[u][b] = adj[b][u] = length / 2
        return adj


def path_lengths(adj, n):
    rows = []
    for i in range(1, n + 1):
        dist, stack = {i: 0.0}, [i]
        while stack:
            x = stack.pop()
            for y, length in adj[x].items():
                if y not in dist:
                    dist[y] = dist[x] + length
                    stack.append(y)
        rows.append([dist[j] for j in range(1, n + 1)])
    return rows


def random_pairs(count):
    pairs = []
    for k in range(count):
        rng = random.Random(1000 + k)
        n = rng.choice([8, 10, 12, 16, 20, 28, 40])
        moves = 1 + k % 4
        noise = 0.0 if k % 3 else 0.01
        species = random_tree(n, rng)
        gene = species
        for _ in range(moves):
            gene = move_subtree(gene, rng)
        names = ["S%d" % i for i in range(1, n + 1)]
        s, g = path_lengths(species, n), path_lengths(gene, n)
        for rows in (s, g):
            for i in range(n):
                for j in range(i + 1, n):
                    rows[i][j] = rows[j][i] = rows[i][j] + rng.uniform(-noise, noise)
        pairs.append(("random %d (%d species, %d moves%s)" % (k, n, moves, ", noise" if noise else ""),
                      (names, s), (names, g)))
    return pairs


COUNTER = itertools.count()


def listing(binary, species, gene, options, factor, folder, gene_factor=None):
    k = next(COUNTER)
    s, g = os.path.join(folder, "s%d.phy" % k), os.path.join(folder, "g%d.phy" % k)
    write(s, *species, factor)
    write(g, *gene, factor if gene_factor is None else gene_factor)
    run = subprocess.run([binary, s, g, "--threads", "1"] + options, capture_output=True, text=True)
    if run.returncode != 0:
        return ["exit %d: %s" % (run.returncode, run.stderr.strip().splitlines()[-1:])]
    os.remove(s)
    os.remove(g)
    # Number, clades and RF; the sum is in the unit and printed with six digits only.
    return [line.rsplit("\tls=", 1)[0] for line in run.stdout.splitlines()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--new", default=os.path.join(ROOT, "build/bench/kauri_transfers"))
    parser.add_argument("--old")
    parser.add_argument("--pairs", type=int, default=12)
    parser.add_argument("--factors", default=",".join("%g" % f for f in FACTORS))
    parser.add_argument("--alone", action="store_true")
    args = parser.parse_args()
    factors = [float(f) for f in args.factors.split(",")]
    with open(os.path.join(ROOT, "examples/sample.phy")) as f:
        examples_species = parse(f.read())
    with open(os.path.join(ROOT, "examples/gene.phy")) as f:
        examples_gene = parse(f.read())
    pairs = [("examples", examples_species, examples_gene),
             ("six species", parse(SIX_SPECIES), parse(SIX_GENE))] + random_pairs(args.pairs)
    runs = differ = changed = alone_listing = alone_start = 0
    jobs = [(name, species, gene, options) for name, species, gene in pairs for options in OPTIONS]

    def check(job):
        name, species, gene, options = job
        label = "%s %s" % (name, " ".join(options))
        given = listing(args.new, species, gene, options, 1.0, folder)
        before = listing(args.old, species, gene, options, 1.0, folder) if args.old else given
        others = [f for f in factors if listing(args.new, species, gene, options, f, folder) != given]
        # One matrix alone in another unit: (matrix, factor, listing) of the runs that list otherwise.
        alone = []
        if args.alone:
            for f in factors:
                for which, (sf, gf) in (("species", (f, 1.0)), ("gene", (1.0, f))):
                    got = listing(args.new, species, gene, options, sf, folder, gf)
                    if got != given:
                        alone.append((which, f, got))
        return label, given, before, others, alone

    with tempfile.TemporaryDirectory() as folder:
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
            for label, given, before, others, alone in pool.map(check, jobs):
                runs += 1
                if before != given:
                    changed += 1
                    print("CHANGED %s\n  old: %s\n  new: %s" % (label, before, given))
                if others:
                    differ += 1
                    print("UNIT %s: other listing at %s" % (label, ", ".join("%g" % f for f in others)))
                if alone:
                    alone_listing += 1
                    starts = ["%s x%g" % (which, f) for which, f, got in alone if got[:1] != given[:1]]
                    alone_start += 1 if starts else 0
                    print("ALONE %s: other listing with %s%s" % (
                        label, ", ".join("%s x%g" % (which, f) for which, f, _ in alone),
                        "; other starting distance with " + ", ".join(starts) if starts else ""))
    print("runs=%d other_listing_in_some_unit=%d%s%s" % (
        runs, differ, " changed_from_old=%d" % changed if args.old else "",
        " alone_other_listing=%d alone_other_start=%d" % (alone_listing, alone_start) if args.alone else ""))
    return 1 if differ or alone_start else 0


if __name__ == "__main__":
    sys.exit(main())
