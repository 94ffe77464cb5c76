#!/usr/bin/env python3
"""The alignment comparison behind bench/align_peers.sh: simulates DNA and protein families with
INDELible along a random birth-death tree (the true alignment written beside the unaligned
sequences), aligns each with Kauri (full pairwise mode, the dialog's default, on every processor
and on one; the fast mode on every processor) and with MAFFT in its default mode (one thread and
every thread), and prints for each run the median time of the repeats and the sum-of-pairs and
column scores against the true alignment. With --gaps-dna or --gaps-protein, Kauri's full mode also
runs once for each pair of gap opening and extension given ("OPEN/EXT", blank-separated).

Lines: FAMILY type=... n=... indel_rate=... true_columns=... gap_share=...
       RUN type=... n=... tool=... threads=... [gap_open=... gap_ext=...] seconds=... columns=... sp=... tc=...
       SUMMARY type=... n=... kauri_over_mafft_time=... kauri_over_mafft_sp=...
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import align_scores  # noqa: E402

# The simulated families: a random rooted tree of N leaves, depth in substitutions per site, and
# indels at a rate per substitution (--indel-rate) with lengths from a power law (exponent 1.7, at
# most 20). The tree's total length grows with N at a fixed depth, and so does the share of gaps in
# the true alignment.
MODELS = {
    'protein': ('AMINOACID', '[submodel] WAG', 0.5),
    'dna': ('NUCLEOTIDE', '[submodel] HKY 2.0\n  [statefreq] 0.3 0.2 0.2 0.3', 0.25),
}


def simulate(folder, kind, n, length, seed, indel_rate):
    os.makedirs(folder, exist_ok=True)
    type_name, submodel, depth = MODELS[kind]
    with open(os.path.join(folder, 'control.txt'), 'w') as f:
        f.write('[TYPE] %s 1\n[SETTINGS]\n  [output] FASTA\n  [randomseed] %d\n' % (type_name, seed))
        f.write('[MODEL] m\n  %s\n  [indelmodel] POW 1.7 20\n  [indelrate] %g\n' % (submodel, indel_rate))
        f.write('[TREE] t\n  [rooted] %d 2.4 1.1 0.2566 0.34\n  [treedepth] %g\n' % (n, depth))
        f.write('[PARTITIONS] p\n  [t m %d]\n[EVOLVE] p 1 family\n' % length)
    subprocess.run(['indelible'], cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    unaligned = os.path.join(folder, 'family.fas')
    truth = os.path.join(folder, 'family_TRUE.fas')
    if not (os.path.exists(unaligned) and os.path.exists(truth)):
        sys.exit('align_peers: INDELible wrote no family in %s' % folder)
    return unaligned, truth


def timed(command, output=None):
    start = time.perf_counter()
    with open(output, 'w') if output else open(os.devnull, 'w') as out:
        result = subprocess.run(command, stdout=out if output else subprocess.DEVNULL, stderr=subprocess.PIPE,
                                text=True)
    seconds = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit('align_peers: %s failed: %s' % (' '.join(command), result.stderr.strip()))
    return seconds


def score(truth, test):
    """(sum-of-pairs score, column score, columns of the test alignment)."""
    true_rows = align_scores.read_alignment(truth)
    test_rows = align_scores.read_alignment(test)
    sp, tc = align_scores.scores(true_rows, test_rows)
    return sp, tc, len(next(iter(test_rows.values())))


def gap_settings(text):
    """The (opening, extension) pairs of "OPEN/EXT OPEN/EXT ..."."""
    pairs = []
    for item in text.split():
        opening, _, extension = item.partition('/')
        if not extension:
            sys.exit('align_peers: a gap setting is OPEN/EXT, not "%s"' % item)
        pairs.append((opening, extension))
    return pairs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--kauri', required=True)
    parser.add_argument('--work', required=True)
    parser.add_argument('--sizes', default='50 200 1000')
    parser.add_argument('--repeats', type=int, default=3)
    parser.add_argument('--length', type=int, default=500)
    parser.add_argument('--indel-rate', type=float, default=0.02)
    parser.add_argument('--types', default='dna protein')
    parser.add_argument('--threads', type=int, default=0, help='threads of the runs on "every processor" (0: all)')
    parser.add_argument('--gaps-dna', default='', help='extra Kauri runs: "OPEN/EXT ..." for DNA')
    parser.add_argument('--gaps-protein', default='', help='extra Kauri runs: "OPEN/EXT ..." for proteins')
    args = parser.parse_args()
    processors = args.threads if args.threads > 0 else (os.cpu_count() or 1)
    kauri_threads = ['--threads', str(args.threads)] if args.threads > 0 else []
    mafft_threads = str(args.threads) if args.threads > 0 else '-1'
    gap_runs = {'dna': gap_settings(args.gaps_dna), 'protein': gap_settings(args.gaps_protein)}
    for kind in args.types.split():
        if kind not in MODELS:
            sys.exit('align_peers: the types are dna and protein, not "%s"' % kind)
        for n in [int(x) for x in args.sizes.split()]:
            folder = os.path.join(args.work, '%s_%d' % (kind, n))
            unaligned, truth = simulate(folder, kind, n, args.length, 1000 + n, args.indel_rate)
            true_rows = align_scores.read_alignment(truth)
            columns = len(next(iter(true_rows.values())))
            gaps = sum(sum(ch in '-.' for ch in row) for row in true_rows.values())
            print('FAMILY type=%s n=%d indel_rate=%g true_columns=%d gap_share=%.3f' %
                  (kind, n, args.indel_rate, columns, gaps / (columns * len(true_rows))), flush=True)
            tools = [
                ('kauri', [args.kauri, unaligned, '{out}', '--fasta'] + kauri_threads, 'all', ''),
                ('kauri_fast', [args.kauri, unaligned, '{out}', '--fasta', '--fast'] + kauri_threads, 'all', ''),
                ('mafft', ['mafft', '--thread', '1', '--quiet', unaligned], '1', ''),
                ('mafft', ['mafft', '--thread', mafft_threads, '--quiet', unaligned], 'all', ''),
            ]
            # One thread of Kauri's full mode takes minutes at 1000 sequences: only below that.
            if n <= 200:
                tools.insert(1, ('kauri', [args.kauri, unaligned, '{out}', '--fasta', '--threads', '1'], '1', ''))
            for opening, extension in gap_runs[kind]:
                tools.append(('kauri', [args.kauri, unaligned, '{out}', '--fasta', '--gap-open', opening,
                                        '--gap-ext', extension] + kauri_threads, 'all',
                              ' gap_open=%s gap_ext=%s' % (opening, extension)))
            found = {}
            for name, command, threads, setting in tools:
                label = setting.replace(' gap_open=', '_go').replace(' gap_ext=', '_ge')
                out = os.path.join(folder, '%s_%s%s.fasta' % (name, threads, label))
                times = []
                for _ in range(args.repeats):
                    if name.startswith('kauri'):
                        times.append(timed([out if c == '{out}' else c for c in command]))
                    else:
                        times.append(timed(command, out))
                sp, tc, length = score(truth, out)
                seconds = statistics.median(times)
                if not setting:
                    found[(name, threads)] = (seconds, sp)
                print('RUN type=%s n=%d tool=%s threads=%s%s seconds=%.3f columns=%d sp=%.4f tc=%.4f' %
                      (kind, n, name, threads if threads == '1' else processors, setting, seconds, length, sp, tc),
                      flush=True)
            kauri, mafft = found[('kauri', 'all')], found[('mafft', '1')]
            print('SUMMARY type=%s n=%d kauri_over_mafft_time=%.2f kauri_over_mafft_sp=%.3f' %
                  (kind, n, kauri[0] / mafft[0], kauri[1] / mafft[1]), flush=True)
    print('# kauri is the full pairwise mode (the dialog\'s default) on every processor unless threads=1;')
    print('# the targets at N = 200 compare it with MAFFT\'s default mode on one thread (its own default).')


if __name__ == '__main__':
    main()
