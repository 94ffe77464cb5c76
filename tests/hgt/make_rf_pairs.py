#!/usr/bin/env python3
"""Prints the random tree pairs of BipartitionsTest.cpp with their Robinson and Foulds distances,
computed by DendroPy (Debian package python3-dendropy). Run once; its output is pasted into the test."""
import random
import dendropy
from dendropy.calculate import treecompare


def random_tree(n, rng):
    roots, edges, nxt = list(range(1, n + 1)), [], n + 1
    while len(roots) > 3:
        a, b = rng.sample(range(len(roots)), 2)
        for k in (a, b):
            edges.append((nxt, roots[k], rng.randint(10, 99) / 100))
        roots = [r for k, r in enumerate(roots) if k not in (a, b)] + [nxt]
        nxt += 1
    for r in roots:
        edges.append((nxt, r, rng.randint(10, 99) / 100))
    return edges


def newick(edges, n):
    adj = {}
    for u, v, l in edges:
        adj.setdefault(u, []).append((v, l))
        adj.setdefault(v, []).append((u, l))
    def walk(v, parent):
        if v <= n:
            return "t%d" % v
        return "(" + ",".join("%s:%g" % (walk(w, v), l) for w, l in adj[v] if w != parent) + ")"
    return walk(2 * n - 2, 0) + ";"


def nni(edges, n, rng):
    # Swap one subtree on each side of a random inner edge.
    inner = [e for e in edges if e[0] > n and e[1] > n]
    u, v, _ = rng.choice(inner)
    su = [e for e in edges if u in e[:2] and v not in e[:2]][0]
    sv = [e for e in edges if v in e[:2] and u not in e[:2]][0]
    out = []
    for e in edges:
        if e == su:
            out.append((v, su[1] if su[0] == u else su[0], e[2]))
        elif e == sv:
            out.append((u, sv[1] if sv[0] == v else sv[0], e[2]))
        else:
            out.append(e)
    return out


rng = random.Random(20240611)
tns = dendropy.TaxonNamespace()
for n, kind in [(6, "lengths"), (7, "nni"), (8, "random"), (9, "nni"), (10, "random"), (12, "random"), (15, "random")]:
    t1 = random_tree(n, rng)
    if kind == "lengths":
        t2 = [(u, v, rng.randint(10, 99) / 100) for u, v, _ in t1]
    elif kind == "nni":
        t2 = nni(t1, n, rng)
    else:
        t2 = random_tree(n, rng)
    a = dendropy.Tree.get(data=newick(t1, n), schema="newick", taxon_namespace=tns, rooting="force-unrooted")
    b = dendropy.Tree.get(data=newick(t2, n), schema="newick", taxon_namespace=tns, rooting="force-unrooted")
    rf = treecompare.symmetric_difference(a, b)
    fmt = lambda t: "{" + ", ".join("{%d, %d, %.2f}" % e for e in t) + "}"
    print("      {%d, %s,\n       %s, %d}," % (n, fmt(t1), fmt(t2), rf))
