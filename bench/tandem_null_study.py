#!/usr/bin/env python3
"""How the tandem-repeat test's statistic and null were chosen: single-sequence searches of the
corpora's sequences (bench/corpora.py) and of S shuffles of each, by a null generator of choice,
then per-sequence p-values of candidate statistics on their best segments.

    bench/tandem_null_study.py KELVOR --null klet|block|phased|window|window2|letters|kwindow
        [--replicates S] [--jobs J] [--cache DIR] [--statistics rot,rotmax,...] [--width W]
        [--corpora negatives,positives] [--window L]

Each sequence of every case of the negatives and positives corpora (at the case's fixed width,
or every case at --width) is searched alone by the named form (`KELVOR --width=W --seed=r+1
--threads=1 --type=T`, its defaults) and so is each of its S shuffles; the best segment of every
run is kept in DIR/tandem_null_study/<null>[L][-wW]/ (L: kwindow's --window; reruns use them).
Null generators (the shuffles are made here, in Python, from a seed per case, sequence and
replicate):

  klet    the letters shuffled (protein) or their 2-lets kept (DNA, Euler-path shuffle): what
          the tool's test uses
  block   blocks of W letters (from a random offset) put in random order: the units of the same
          sequence at other places
  phased  DNA: the 2-lets of each codon phase kept (letters tagged with their position mod 3);
          protein as klet
  window  the letters permuted inside consecutive windows of W letters (from a random offset):
          the local composition kept at the scale of a unit, the order inside a unit lost
  window2 the same with windows of 2 W letters
  letters the letters shuffled, DNA too (no 2-let kept)
  kwindow klet inside consecutive windows of --window letters (from a random offset; a window's
          first and last letter stay, so every 2-let of the sequence is kept): the composition
          of each stretch of that size kept, patches included

Statistics of a best segment (copies c, columns p, W letters each; see significance/tandem.h):
  l(d) = sum over copies and columns of ln[(n(c, p + d) + f) / (C f)], the copy's letter
  predicted by the others' column p + d mod W (pseudocount f, the segment's composition);
  rot     l(0) - mean of l(1 .. W - 1)
  rotmax  l(0) - max of l(1 .. W - 1)            (the tool's)
  rotmaxc rotmax / c                             (per copy)
  rotmaxl rotmax / (c W)                         (per letter)
  rotmaxs rotmax / sqrt(c W)
  flank   l(0) less the flanks' score: up to 3 blocks of W letters on either side of the segment,
          each predicted by all copies in register, their mean times c (rotmax's reference where
          no block fits): whether the copies resemble each other more than the sequence beside
          them does

Prints, per corpus, group and statistic, the sequences with p <= 0.05 among those without the
repeat (calibration) and among those with it (power). With S = 29 a sequence reaches p <= 0.05
only by beating all its shuffles: 1 in 30 under the null.
"""
import argparse
import json
import math
import os
import random
import subprocess
import sys
from collections import defaultdict
from multiprocessing import Pool

HERE = os.path.dirname(os.path.abspath(__file__))
DNA, AA = "ACGT", "ACDEFGHIKLMNPQRSTVWY"


def read_fasta(path):
    sequences = []
    for line in open(path):
        if line.startswith(">"):
            sequences.append("")
        elif sequences:
            sequences[-1] += line.strip()
    return sequences


def letter_shuffle(s, rng):
    letters = list(s)
    rng.shuffle(letters)
    return "".join(letters)


def doublet_shuffle(s, rng):
    """A uniform random sequence with the 2-let counts, first and last letter of s (Euler path
    through a random last-exit arborescence drawn by Wilson's loop-erased walks)."""
    if len(s) < 3:
        return s
    edges = {}
    for a, b in zip(s, s[1:]):
        edges.setdefault(a, []).append(b)
    last = s[-1]
    exit_edge, tree = {}, {last}
    for v in list(edges):
        u = v
        while u not in tree:
            exit_edge[u] = rng.choice(edges[u])
            u = exit_edge[u]
        u = v
        while u not in tree:
            tree.add(u)
            u = exit_edge[u]
    order = {}
    for v, outs in edges.items():
        outs = outs[:]
        if v in exit_edge:
            outs.remove(exit_edge[v])
            rng.shuffle(outs)
            outs.append(exit_edge[v])
        else:
            rng.shuffle(outs)
        order[v] = outs
    result, used, u = [s[0]], {v: 0 for v in order}, s[0]
    while u in order and used[u] < len(order[u]):
        nxt = order[u][used[u]]
        used[u] += 1
        result.append(nxt)
        u = nxt
    return "".join(result)


def pieces_of(s, length, rng):
    """s cut into consecutive pieces of `length` letters from a random offset (the first shorter)."""
    offset = rng.randrange(length)
    return ([s[:offset]] if offset else []) + [s[k:k + length] for k in range(offset, len(s), length)]


def block_shuffle(s, width, rng):
    pieces = pieces_of(s, width, rng)
    rng.shuffle(pieces)
    return "".join(pieces)


def phased_shuffle(s, rng):
    tagged = "".join(chr(ord("a") + 4 * (i % 3) + DNA.index(c)) if c in DNA else c for i, c in enumerate(s))
    shuffled = doublet_shuffle(tagged, rng)
    return "".join(DNA[(ord(c) - ord("a")) % 4] if "a" <= c <= "l" else c for c in shuffled)


def window_shuffle(s, window, rng):
    return "".join(letter_shuffle(piece, rng) for piece in pieces_of(s, window, rng))


def kwindow_shuffle(s, window, protein, rng):
    shuffle = letter_shuffle if protein else doublet_shuffle
    return "".join(shuffle(piece, rng) for piece in pieces_of(s, window, rng))


def make_null(s, null, width, protein, rng, window=100):
    if null == "kwindow":
        return kwindow_shuffle(s, window, protein, rng)
    if null in ("window", "window2"):
        return window_shuffle(s, width * (2 if null == "window2" else 1), rng)
    if null == "block":
        return block_shuffle(s, width, rng)
    if protein or null == "letters":
        return letter_shuffle(s, rng)
    return phased_shuffle(s, rng) if null == "phased" else doublet_shuffle(s, rng)


def copies_of(s, segment, width):
    start, copies, gaps = segment
    units, at = [], start
    for c in range(copies):
        units.append(s[at:at + width])
        if c < copies - 1:
            at += width + gaps[c]
    return units


def copy_counts(units, width, alphabet):
    """The pseudocounts f (the copies' composition, one more of each letter) and each column's
    letter counts."""
    composition = defaultdict(int)
    for u in units:
        for x in u:
            if x in alphabet:
                composition[x] += 1
    total = sum(composition.values()) + len(alphabet)
    f = {a: (composition[a] + 1) / total for a in alphabet}
    columns = [defaultdict(int) for _ in range(width)]
    for u in units:
        for p, x in enumerate(u):
            columns[p][x] += 1
    return f, columns


def register_scores(units, width, alphabet):
    """l(d) for d = 0 .. W - 1."""
    count = len(units)
    f, columns = copy_counts(units, width, alphabet)
    scores = []
    for d in range(width):
        score = 0.0
        for u in units:
            for p, x in enumerate(u):
                if x not in f:
                    continue
                q = (p + d) % width
                n = columns[q][x] - (1 if u[q] == x else 0)
                score += math.log((n + f[x]) / (count * f[x]))
        scores.append(score)
    return scores


def flank_score(s, segment, units, width, alphabet, blocks=3):
    """c times the mean over up to `blocks` blocks of W letters on either side of the segment
    of their letters' ln[(n(c, p) + f) / ((C + 1) f)], predicted by all copies in register;
    None when no block fits the line."""
    start, copies, gaps = segment
    end = start + copies * width + sum(gaps[:copies - 1])
    f, columns = copy_counts(units, width, alphabet)
    flanks = [s[b:b + width] for k in range(1, blocks + 1) for b in (start - k * width, end + (k - 1) * width)
              if b >= 0 and b + width <= len(s)]
    if not flanks:
        return None
    values = [sum(math.log((columns[p][x] + f[x]) / ((len(units) + 1) * f[x])) for p, x in enumerate(b) if x in f)
              for b in flanks]
    return len(units) * sum(values) / len(values)


def statistic(name, s, segment, width, alphabet):
    units = copies_of(s, segment, width)
    if len(units) < 2 or width < 2:
        return 0.0
    scores = register_scores(units, width, alphabet)
    if name == "flank":
        flanks = flank_score(s, segment, units, width, alphabet)
        return scores[0] - (max(scores[1:]) if flanks is None else flanks)
    value = scores[0] - (sum(scores[1:]) / (width - 1) if name == "rot" else max(scores[1:]))
    if name == "rotmaxc":
        return value / len(units)
    if name == "rotmaxl":
        return value / (len(units) * width)
    if name == "rotmaxs":
        return value / math.sqrt(len(units) * width)
    return value


def search(job):
    kelvor, folder, name, protein, width, i, r, null, path, window = job
    out = os.path.join(folder, f"{name}.s{i}.r{r}.json")
    if os.path.exists(out):
        return
    s = read_fasta(path)[i]
    if r > 0:
        s = make_null(s, null, width, protein, random.Random(f"{name}/{i}/{r}/{null}"), window)
    fasta, result = out + ".fa", out + ".run.json"
    with open(fasta, "w") as f:
        f.write(f">s\n{s}\n")
    subprocess.run([kelvor, f"--width={width}", f"--seed={r + 1}", "--threads=1", "--quiet", f"--json={result}",
                    "--type=" + ("protein" if protein else "dna"), fasta], capture_output=True, check=True)
    segment = json.load(open(result))["segments"][0]
    json.dump({"sequence": s, "segment": [segment["start"] - 1, segment["copyNumber"], segment["gaps"]]},
              open(out, "w"))
    os.remove(fasta)
    os.remove(result)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kelvor")
    parser.add_argument("--null", default="klet", choices=["klet", "block", "phased", "window", "window2", "letters",
                                                                 "kwindow"])
    parser.add_argument("--window", type=int, default=100, help="kwindow: the window's letters")
    parser.add_argument("--replicates", type=int, default=29)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--cache", default=os.path.join(HERE, "cache"))
    parser.add_argument("--statistics", default="rot,rotmax")
    parser.add_argument("--width", type=int, help="every case at this width (default: its own)")
    parser.add_argument("--corpora", default="negatives,positives")
    args = parser.parse_args()
    name = args.null + (f"{args.window}" if args.null == "kwindow" else "")
    folder = os.path.join(args.cache, "tandem_null_study", name + (f"-w{args.width}" if args.width else ""))
    os.makedirs(folder, exist_ok=True)
    jobs, cases = [], []
    for corpus in args.corpora.split(","):
        table = json.load(open(os.path.join(args.cache, "corpus", corpus, "cases.json")))
        for case in table if isinstance(table, list) else table["cases"]:
            width = args.width or case["widths"]["fixed"]
            path = os.path.join(args.cache, "corpus", corpus, case["input"])
            cases.append((corpus, case, width))
            for i in range(len(case["sequences"])):
                for r in range(args.replicates + 1):
                    jobs.append((os.path.abspath(args.kelvor), folder, case["name"], case["type"] == "protein", width, i,
                                 r, args.null, path, args.window))
    with Pool(args.jobs) as pool:
        for _ in pool.imap_unordered(search, jobs, chunksize=16):
            pass
    for name in args.statistics.split(","):
        tally = defaultdict(lambda: [0, 0])
        for corpus, case, width in cases:
            alphabet = AA if case["type"] == "protein" else DNA
            for i, truth in enumerate(case["sequences"]):
                values = []
                for r in range(args.replicates + 1):
                    run = json.load(open(os.path.join(folder, f"{case['name']}.s{i}.r{r}.json")))
                    values.append(statistic(name, run["sequence"], run["segment"], width, alphabet))
                p = sum(v >= values[0] for v in values) / len(values)
                key = (corpus, case["group"], "with" if truth.get("holds") else "without")
                tally[key][0] += p <= 0.05
                tally[key][1] += 1
        print(f"== {args.null} null, statistic {name} (S = {args.replicates})")
        for key in sorted(tally):
            low, total = tally[key]
            print(f"  {key[0]:10s} {key[1]:20s} {key[2]:8s} p <= 0.05: {low:3d} of {total:3d} ({100 * low / total:.1f} %)")


if __name__ == "__main__":
    sys.exit(main())
