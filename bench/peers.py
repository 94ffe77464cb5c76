#!/usr/bin/env python3
"""Runs Kauri's tree builder and the peer programs on the generated matrices and prints the
figures: one line per method and n with the time and the peak memory of every program, a RATIO
line per n, and TOPOLOGY lines comparing the peers' trees with Kauri's. Called by peers.sh, which
installs the peers and builds kauri_tree.

    peers.py KAURI_TREE NJ_MARGIN WORKDIR N...

NJ_MARGIN may be "-" to leave out the MARGIN lines.

Exits 1 when a program failed to run or its tree could not be read, 0 otherwise (timings and
topology differences are results, not failures).
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, HERE)
import compare_trees  # noqa: E402

R_SCRIPT = os.path.join(HERE, "peers.R")
TIME = "/usr/bin/time"
# Above this size the slow R methods run on the timing matrix only, not on the topology one.
SLOW_R_TOPOLOGY_LIMIT = 1000
# The largest n each peer runs at: the ones that take more than a few minutes beyond it are left
# out there (their time grows as n^3). None: every size.
PEER_LIMITS = {"clearcut": None, "quicktree": None, "ape_nj": 4000, "phangorn_NJ": 4000, "ape_bionj": 2000,
               "phangorn_UNJ": 2000}
# nj_margin recomputes every row sum at every join.
MARGIN_LIMIT = 2000


def runs_at(peer, n):
    limit = PEER_LIMITS.get(peer)
    return limit is None or n <= limit

failures = []


def run(command, stdout_path, stderr_path):
    """Runs command with its output in files. Returns (exit status, wall seconds, peak kB).

    The peak comes from /usr/bin/time: a child started from this Python process directly would
    report at least the interpreter's own resident size."""
    memory_path = stdout_path + ".peak"
    with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
        start = time.perf_counter()
        status = subprocess.call([TIME, "-q", "-f", "%M", "-o", memory_path] + command, stdout=out, stderr=err,
                                 stdin=subprocess.DEVNULL)
        wall = time.perf_counter() - start
    try:
        with open(memory_path) as f:
            peak = int(f.read().split()[-1])
    except (OSError, ValueError, IndexError):
        peak = -1
    return status, wall, peak


def tail(path, lines=5):
    try:
        with open(path, errors="replace") as f:
            return " | ".join(f.read().strip().splitlines()[-lines:])
    except OSError:
        return ""


def fail(what, stderr_path=None):
    message = what + (": " + tail(stderr_path) if stderr_path else "")
    failures.append(message)
    print("# FAILED " + message, flush=True)


class Kauri:
    def __init__(self, binary, workdir):
        self.binary = binary
        self.workdir = workdir
        self.threads = os.environ.get("KAURI_THREADS", "0")

    def tree(self, method, matrix, tag, refit, threads=None):
        """Returns dict(seconds, wall, peak_kb, tree) or None."""
        threads = self.threads if threads is None else threads
        out = os.path.join(self.workdir, "kauri.%s.%s.t%s.nwk" % (tag, method + ("" if refit else ".norefit"), threads))
        err = out + ".err"
        command = [self.binary, method, matrix, "--threads", threads] + ([] if refit else ["--norefit"])
        status, wall, peak = run(command, out, err)
        result = {"wall": wall, "tree": out, "peak_kb": peak}
        if status == 0:
            for line in open(err):
                fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
                if "seconds" in fields and "peak_kb" in fields:
                    result["seconds"] = float(fields["seconds"])
        if status != 0 or "seconds" not in result:
            fail("kauri_tree %s%s on %s (status %d)" % (method, "" if refit else " --norefit", matrix, status), err)
            return None
        return result


def run_clearcut(matrix, out):
    # -N: traditional Neighbor Joining; -r: deterministic joins.
    status, wall, peak = run(["clearcut", "-N", "-r", "-q", "-d", "--in=" + matrix, "--out=" + out],
                             out + ".stdout", out + ".err")
    if status != 0 or not os.path.exists(out) or os.path.getsize(out) == 0:
        fail("clearcut on %s (status %d)" % (matrix, status), out + ".err")
        return None
    return {"wall": wall, "peak_kb": peak, "tree": out}


def run_quicktree(matrix, out):
    status, wall, peak = run(["quicktree", "-in", "m", "-out", "t", matrix], out, out + ".err")
    if status != 0 or os.path.getsize(out) == 0:
        fail("quicktree on %s (status %d)" % (matrix, status), out + ".err")
        return None
    return {"wall": wall, "peak_kb": peak, "tree": out}


def run_r(matrix, prefix, methods):
    """Returns {method: dict(seconds, peak_kb, tree)} for the methods that ran. Each method runs in
    an R process of its own, so that its peak memory (the R process's, matrix included) is its own."""
    results = {}
    for method in methods:
        out = "%s.%s.R.out" % (prefix, method)
        status, _, peak = run(["Rscript", R_SCRIPT, matrix, prefix, method], out, out + ".err")
        for line in open(out):
            fields = line.split()
            if len(fields) == 2 and fields[0] == method:
                results[method] = {"seconds": float(fields[1]), "peak_kb": peak,
                                   "tree": "%s.%s.nwk" % (prefix, method)}
        if status != 0 or method not in results:
            fail("Rscript peers.R %s on %s (status %d)" % (method, matrix, status), out + ".err")
    return results


def margin(binary, matrix, n, kind):
    """Prints how near the NJ criterion comes to a tie on the matrix; returns the trees of the
    reference NJ in double and in single precision, or {} when it did not run."""
    if binary is None:
        return {}
    base = os.path.join(os.path.dirname(matrix), "margin.%s_%d" % (kind, n))
    trees = {"ref": {"tree": base + ".double.nwk"}, "single": {"tree": base + ".single.nwk"}}
    status, _, _ = run([binary, matrix, "--tree", trees["ref"]["tree"], "--single-tree", trees["single"]["tree"]],
                       base + ".out", base + ".err")
    text = open(base + ".out").read().strip()
    if status != 0 or not text.startswith("min_gap="):
        fail("nj_margin on %s (status %d)" % (matrix, status), base + ".err")
        return {}
    print("MARGIN n=%d matrix=%s %s" % (n, kind, text), flush=True)
    return trees


def seconds(result, key="seconds"):
    return "%.3f" % result[key] if result and key in result else "FAILED"


def kb(result):
    return str(result["peak_kb"]) if result and result.get("peak_kb", -1) >= 0 else "FAILED"


def figures(name, result, key="seconds"):
    """name=S name_peak_kb=K, or name=- when the program was left out at this size."""
    if result == "skipped":
        return "%s=-" % name
    return "%s=%s %s_peak_kb=%s" % (name, seconds(result, key), name, kb(result))


def ratio(a, b):
    return "%.2f" % (a / b) if a is not None and b else "FAILED"


def topology(reference, other):
    if reference is None or other is None:
        return "FAILED"
    try:
        verdict = compare_trees.compare(reference["tree"], other["tree"])
    except (OSError, compare_trees.NewickError) as error:
        fail("reading the trees %s and %s: %s" % (reference["tree"], other["tree"], error))
        return "FAILED"
    if verdict == "same":
        return "same"
    print("# %s vs %s: %s" % (os.path.basename(reference["tree"]), os.path.basename(other["tree"]), verdict))
    return "DIFFERENT"


def topology_line(n, kind, method, kauri_tree, peers, references=None):
    """Prints the TOPOLOGY line of Kauri's tree against each (name, result) of peers (the peers
    left out at this size are not listed), then, when the reference NJ ran, against it in double
    and single precision; a peer that differs from Kauri is also compared with the
    single-precision reference."""
    peers = [(name, result) for name, result in peers if name not in PEER_LIMITS or runs_at(name, n)]
    verdicts = [(name, topology(kauri_tree, result)) for name, result in peers]
    if references:
        verdicts.append(("ref_nj", topology(kauri_tree, references["ref"])))
        verdicts.append(("ref_nj_single", topology(kauri_tree, references["single"])))
    print("TOPOLOGY n=%d matrix=%s method=%s %s" % (n, kind, method, " ".join("%s=%s" % v for v in verdicts)))
    if references:
        for (name, result), (_, verdict) in zip(peers, verdicts):
            if verdict == "DIFFERENT" and name not in ("truth", "kauri_refit"):
                single = compare_trees.compare(references["single"]["tree"], result["tree"])
                print("# %s on %s_%d %s the single-precision reference NJ" % (
                    name, kind, n, "has the topology of" if single == "same" else "differs from"))
    sys.stdout.flush()


def main(argv):
    if len(argv) < 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    kauri = Kauri(argv[1], argv[3])
    margin_binary = None if argv[2] == "-" else argv[2]
    workdir = argv[3]
    sizes = [int(a) for a in argv[4:]]
    for n in sizes:
        uniform = os.path.join(workdir, "uniform_%d.phy" % n)
        treefile = os.path.join(workdir, "tree_%d.phy" % n)
        truth = {"tree": os.path.join(workdir, "tree_%d.true.nwk" % n)}

        # Timing, on the uniform matrix.
        k = {}
        for method in ("nj", "bionj", "unj"):
            k[method] = kauri.tree(method, uniform, "uniform_%d" % n, refit=False)
            k[method + "+refit"] = kauri.tree(method, uniform, "uniform_%d" % n, refit=True)
        k["nj.1"] = kauri.tree("nj", uniform, "uniform_%d" % n, refit=False, threads="1")
        k["bionj.1"] = kauri.tree("bionj", uniform, "uniform_%d" % n, refit=False, threads="1")
        cc = run_clearcut(uniform, os.path.join(workdir, "clearcut.uniform_%d.nwk" % n)) \
            if runs_at("clearcut", n) else "skipped"
        qt = run_quicktree(uniform, os.path.join(workdir, "quicktree.uniform_%d.nwk" % n)) \
            if runs_at("quicktree", n) else "skipped"
        r_methods = [m for m in ("ape_nj", "phangorn_NJ", "ape_bionj", "phangorn_UNJ") if runs_at(m, n)]
        r = run_r(uniform, os.path.join(workdir, "R.uniform_%d" % n), r_methods)

        def r_result(method):
            return r.get(method) if runs_at(method, n) else "skipped"

        peers_nj = " ".join([figures("clearcut", cc, "wall"), figures("quicktree", qt, "wall"),
                             figures("ape_nj", r_result("ape_nj")), figures("phangorn_NJ", r_result("phangorn_NJ"))])
        def kauri_figures(name, result):
            """name=compute name_wall=whole process name_peak_kb=K"""
            return "%s=%s %s_wall=%s %s_peak_kb=%s" % (name, seconds(result), name, seconds(result, "wall"), name,
                                                      kb(result))

        print("nj n=%d %s %s %s" % (n, kauri_figures("kauri", k["nj"]), kauri_figures("kauri_1thread", k["nj.1"]),
                                    peers_nj))
        print("nj+refit n=%d %s %s" % (n, kauri_figures("kauri", k["nj+refit"]), peers_nj))
        print("bionj n=%d %s %s kauri_norefit_1thread=%s %s" % (
            n, figures("kauri", k["bionj+refit"]), figures("kauri_norefit", k["bionj"]), seconds(k["bionj.1"]),
            figures("ape_bionj", r_result("ape_bionj"))))
        print("unj n=%d %s %s %s" % (
            n, figures("kauri", k["unj+refit"]), figures("kauri_norefit", k["unj"]),
            figures("phangorn_UNJ", r_result("phangorn_UNJ"))))

        def wall(result):
            return result["wall"] if isinstance(result, dict) and "wall" in result else None

        def compute(result):
            return result["seconds"] if isinstance(result, dict) and "seconds" in result else None

        print("RATIO n=%d nj_wall/clearcut=%s nj_1thread_wall/clearcut=%s bionj/nj=%s bionj_1thread/nj_1thread=%s" % (
            n, ratio(wall(k["nj"]), wall(cc)), ratio(wall(k["nj.1"]), wall(cc)),
            ratio(compute(k["bionj"]), compute(k["nj"])), ratio(compute(k["bionj.1"]), compute(k["nj.1"]))),
            flush=True)

        margins = margin_binary if n <= MARGIN_LIMIT else None
        mu = margin(margins, uniform, n, "uniform")
        mt = margin(margins, treefile, n, "tree")

        # Topology, on the noisy tree metric (the check) and on the uniform matrix (for the record).
        kt = {m: kauri.tree(m, treefile, "tree_%d" % n, refit=False) for m in ("nj", "bionj", "unj")}
        kt_refit = kauri.tree("nj", treefile, "tree_%d" % n, refit=True)
        cct = run_clearcut(treefile, os.path.join(workdir, "clearcut.tree_%d.nwk" % n)) \
            if runs_at("clearcut", n) else None
        qtt = run_quicktree(treefile, os.path.join(workdir, "quicktree.tree_%d.nwk" % n)) \
            if runs_at("quicktree", n) else None
        slow = n <= SLOW_R_TOPOLOGY_LIMIT
        rt = run_r(treefile, os.path.join(workdir, "R.tree_%d" % n),
                   [m for m in ("ape_nj", "phangorn_NJ") if runs_at(m, n)] +
                   (["ape_bionj", "phangorn_UNJ"] if slow else []))

        topology_line(n, "tree", "nj", kt["nj"],
                      [("clearcut", cct), ("quicktree", qtt), ("ape_nj", rt.get("ape_nj")),
                       ("phangorn_NJ", rt.get("phangorn_NJ")), ("kauri_refit", kt_refit), ("truth", truth)], mt)
        if slow:
            topology_line(n, "tree", "bionj", kt["bionj"], [("ape_bionj", rt.get("ape_bionj")), ("truth", truth)])
            topology_line(n, "tree", "unj", kt["unj"], [("phangorn_UNJ", rt.get("phangorn_UNJ")), ("truth", truth)])
        topology_line(n, "uniform", "nj", k["nj"],
                      [("clearcut", cc), ("quicktree", qt), ("ape_nj", r.get("ape_nj")),
                       ("phangorn_NJ", r.get("phangorn_NJ")), ("kauri_refit", k["nj+refit"])], mu)
        topology_line(n, "uniform", "bionj", k["bionj"],
                      [("ape_bionj", r.get("ape_bionj")), ("kauri_refit", k["bionj+refit"])])
        topology_line(n, "uniform", "unj", k["unj"],
                      [("phangorn_UNJ", r.get("phangorn_UNJ")), ("kauri_refit", k["unj+refit"])])

    if failures:
        print("# %d step(s) failed to run:" % len(failures))
        for message in failures:
            print("#   " + message)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
