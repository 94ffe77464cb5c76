#!/usr/bin/env python3
"""Compares the topologies of unrooted trees in Newick form by their sets of splits.

    compare_trees.py REFERENCE OTHER...

prints one line per OTHER: "OTHER same", or "OTHER DIFFERENT" followed by the number of splits
found in only one of the two trees (the Robinson-Foulds distance) or by what made the trees
incomparable. A root of degree two, edge lengths, inner labels and comments are ignored. Exits 0
when every file could be read, 2 otherwise.
"""
import sys


class NewickError(Exception):
    pass


def tokens_of(text):
    """Yields '(' ')' ',' ':' ';' and labels (str, quotes removed); skips blanks and [comments]."""
    i, size = 0, len(text)
    while i < size:
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "[":
            end = text.find("]", i)
            if end < 0:
                raise NewickError("unterminated comment at offset %d" % i)
            i = end + 1
        elif c in "(),:;":
            yield c
            i += 1
        elif c == "'":
            label = []
            i += 1
            while True:
                if i >= size:
                    raise NewickError("unterminated quoted label")
                if text[i] == "'":
                    if i + 1 < size and text[i + 1] == "'":
                        label.append("'")
                        i += 2
                        continue
                    i += 1
                    break
                label.append(text[i])
                i += 1
            yield ("label", "".join(label))
        else:
            start = i
            while i < size and text[i] not in "(),:;[']" and not text[i].isspace():
                i += 1
            yield ("label", text[start:i])


def parse_newick(text):
    """Returns (names, children): node 0 is the root; a node without children is a leaf and
    names[node] its label."""
    names, children = [], []
    stack = []  # open inner nodes
    expecting_subtree = True
    finished = False
    tokens = tokens_of(text)

    def new_node(name):
        names.append(name)
        children.append([])
        node = len(names) - 1
        if stack:
            children[stack[-1]].append(node)
        elif node != 0:
            raise NewickError("more than one tree, or text after the tree")
        return node

    for token in tokens:
        if finished:
            raise NewickError("text after ';'")
        if expecting_subtree:
            if token == "(":
                stack.append(new_node(None))
            elif isinstance(token, tuple):
                new_node(token[1])
                expecting_subtree = False
            else:
                raise NewickError("a leaf has no name (found %r where a subtree should start)" % (token,))
            continue
        if token == ":":
            length = next(tokens, None)
            if not isinstance(length, tuple):
                raise NewickError("':' without an edge length")
            try:
                float(length[1])
            except ValueError:
                raise NewickError("bad edge length %r" % length[1])
        elif token == ",":
            if not stack:
                raise NewickError("',' outside the parentheses")
            expecting_subtree = True
        elif token == ")":
            if not stack:
                raise NewickError("unbalanced ')'")
            stack.pop()
        elif isinstance(token, tuple):
            pass  # an inner node's label or support value
        elif token == ";":
            if stack:
                raise NewickError("';' before every parenthesis is closed")
            finished = True
        else:
            raise NewickError("unexpected %r" % (token,))
    if not finished:
        raise NewickError("the tree does not end with ';'")
    return names, children


def splits_of(names, children, bit_of):
    """The non-trivial splits as bit masks over bit_of, each given by the side without bit 0."""
    n = len(bit_of)
    total = (1 << n) - 1
    mask = [0] * len(children)
    order = []
    stack = [0]
    while stack:
        v = stack.pop()
        order.append(v)
        stack.extend(children[v])
    splits = set()
    for v in reversed(order):
        if not children[v]:
            mask[v] = 1 << bit_of[names[v]]
            continue
        m = 0
        for w in children[v]:
            m |= mask[w]
        mask[v] = m
        if v == 0:
            continue
        side = total ^ m if m & 1 else m
        count = bin(side).count("1")
        if 2 <= count <= n - 2:
            splits.add(side)
    return splits


def read_tree(path):
    with open(path) as f:
        text = f.read()
    names, children = parse_newick(text)
    leaves = [names[v] for v in range(len(children)) if not children[v]]
    if len(set(leaves)) != len(leaves):
        raise NewickError("a leaf name appears twice")
    return names, children, leaves


def compare(reference_path, other_path):
    """'same', or 'DIFFERENT ...' with the reason."""
    a_names, a_children, a_leaves = read_tree(reference_path)
    b_names, b_children, b_leaves = read_tree(other_path)
    if set(a_leaves) != set(b_leaves):
        return "DIFFERENT (the leaf sets differ: %d and %d leaves, %d in common)" % (
            len(a_leaves), len(b_leaves), len(set(a_leaves) & set(b_leaves)))
    bit_of = {name: k for k, name in enumerate(sorted(a_leaves))}
    a = splits_of(a_names, a_children, bit_of)
    b = splits_of(b_names, b_children, bit_of)
    if a == b:
        return "same"
    return "DIFFERENT (RF=%d: %d splits only in the first, %d only in the second)" % (
        len(a ^ b), len(a - b), len(b - a))


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    status = 0
    for other in argv[2:]:
        try:
            print("%s %s" % (other, compare(argv[1], other)))
        except (OSError, NewickError) as error:
            print("%s UNREADABLE (%s)" % (other, error))
            status = 2
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
