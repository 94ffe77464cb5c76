#!/usr/bin/env python3
"""Scores an alignment against the true one: the sum-of-pairs score (the share of the residue
pairs aligned in the true alignment that the test alignment aligns too) and the column score (the
share of true columns of two residues or more that the test alignment has exactly).

usage: align_scores.py TRUE TEST   (FASTA or interleaved PHYLIP, told apart by the first line)
prints: sp=S tc=T
"""
import sys


def read_alignment(path):
    with open(path) as f:
        lines = [line.rstrip('\r\n') for line in f]
    rows = {}
    if lines and lines[0].startswith('>'):
        name = None
        for line in lines:
            if line.startswith('>'):
                name = line[1:].split()[0]
                rows[name] = []
            elif name is not None:
                rows[name].append(line.strip())
        return {k: ''.join(v) for k, v in rows.items()}
    n = int(lines[0].split()[0])
    order = []
    body = [line for line in lines[1:]]
    k = 0
    block = 0
    for line in body:
        if not line.strip():
            continue
        if block == 0:
            name, rest = line.split(None, 1) if ' ' in line.strip() else (line.strip(), '')
            order.append(name)
            rows[name] = [rest.replace(' ', '')]
        else:
            rows[order[k]].append(line.replace(' ', ''))
        k += 1
        if k == n:
            k = 0
            block += 1
    return {k: ''.join(v) for k, v in rows.items()}


def column_of_residues(rows):
    """For each sequence, the column of each of its residues in order."""
    out = {}
    for name, row in rows.items():
        out[name] = [c for c, ch in enumerate(row) if ch not in '-.']
    return out


def scores(true_rows, test_rows):
    """(sum-of-pairs score, column score) of test_rows against true_rows."""
    names = sorted(true_rows)
    if sorted(test_rows) != names:
        sys.exit('align_scores: the two alignments hold different sequences')
    test_columns = column_of_residues(test_rows)
    for name in names:
        if len(test_columns[name]) != sum(ch not in '-.' for ch in true_rows[name]):
            sys.exit('align_scores: sequence %s differs between the alignments' % name)
    # The test column of each residue, residue by residue along each true row.
    length = len(true_rows[names[0]])
    counters = {name: 0 for name in names}
    test_column_size = {}
    for name in names:
        for c in test_columns[name]:
            test_column_size[c] = test_column_size.get(c, 0) + 1
    pairs_true = pairs_found = 0
    columns_true = columns_found = 0
    for c in range(length):
        placed = []
        for name in names:
            if true_rows[name][c] not in '-.':
                placed.append(test_columns[name][counters[name]])
                counters[name] += 1
        k = len(placed)
        if k < 2:
            continue
        pairs_true += k * (k - 1) // 2
        groups = {}
        for t in placed:
            groups[t] = groups.get(t, 0) + 1
        pairs_found += sum(g * (g - 1) // 2 for g in groups.values())
        columns_true += 1
        if len(groups) == 1 and test_column_size[placed[0]] == k:
            columns_found += 1
    return pairs_found / max(pairs_true, 1), columns_found / max(columns_true, 1)


def main():
    sp, tc = scores(read_alignment(sys.argv[1]), read_alignment(sys.argv[2]))
    print('sp=%.4f tc=%.4f' % (sp, tc))


if __name__ == '__main__':
    main()
