#!/usr/bin/env python3
"""How a set's tandem p would come out under another combination of the per-sequence p's,
offline, from the runs that bench/tandem_bench.py keeps in its cache.

    bench/tandem_combination.py CACHE/runs/BUILD [...] [--cache CACHE]

For each cached run with `significance.tandem.sequences` (per sequence its repetition and its
replicates'), the per-sequence p is recomputed as the tool computes it (the share of the S + 1
values at least as high), then combined two ways:
- simes: min over k of N p_(k) / k (the tool's rule);
- count: the smallest, over k, of P(Bin(N, p_(k)) >= k), whose null distribution is computed
  exactly for N independent ranks uniform on 1 .. S + 1 (the product of the sequences' shuffle
  groups): the chance that the ranks' empirical distribution crosses the boundary the observed
  value sets.
The table gives per corpus group and S the sets at or below 0.05 and 0.01 under each.
"""
import argparse
import collections
import glob
import json
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))


def ranks(sequence):
    values = [sequence["repetition"]] + sequence["replicateRepetitions"]
    return sum(1 for v in values if v >= values[0])


def simes(counts, draws):
    counts = sorted(counts)
    n = len(counts)
    return min(n * counts[k] / (k + 1) for k in range(n)) / draws


def binomial_tail(n, u, k):
    return min(1.0, sum(math.comb(n, x) * u ** x * (1 - u) ** (n - x) for x in range(k, n + 1)))


def count_statistic(counts, draws):
    counts = sorted(counts)
    n = len(counts)
    return min(binomial_tail(n, counts[k] / draws, k + 1) for k in range(n))


def count_p(counts, draws):
    n = len(counts)
    level = count_statistic(counts, draws) * (1 + 1e-12)
    bound = []  # for k = 1 .. n, the largest rank r with P(Bin(n, r / draws) >= k) <= level
    for k in range(1, n + 1):
        lo, hi = 0, draws
        while lo < hi:
            mid = (lo + hi + 1) // 2
            if binomial_tail(n, mid / draws, k) <= level:
                lo = mid
            else:
                hi = mid - 1
        bound.append(lo)
    # P(no crossing): for every rank r, fewer than K_r ranks at or below r, K_r = min{k: bound_k >= r}.
    below = [1.0] + [0.0] * n
    for r in range(1, draws + 1):
        limit = next((k for k in range(1, n + 1) if bound[k - 1] >= r), n + 1)
        step = [0.0] * (n + 1)
        q = 1.0 / (draws + 1 - r)
        for c, chance in enumerate(below):
            if chance == 0.0:
                continue
            left = n - c
            for x in range(left + 1):
                if c + x >= limit:
                    break
                step[c + x] += chance * math.comb(left, x) * q ** x * (1 - q) ** (left - x)
        below = step
    return 1.0 - sum(below)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("runs", nargs="+", help="folders of cached run JSON (CACHE/runs/BUILD)")
    parser.add_argument("--cache", default=os.path.join(HERE, "cache"), help="holds corpus/<corpus>/cases.json")
    args = parser.parse_args()
    cases = {}
    for path in glob.glob(os.path.join(args.cache, "corpus", "*", "cases.json")):
        corpus = os.path.basename(os.path.dirname(path))
        for case in json.load(open(path)):
            cases[case["input"]] = (corpus, case["group"])
    table = collections.defaultdict(list)
    for folder in args.runs:
        for path in glob.glob(os.path.join(folder, "*.json")):
            run = json.load(open(path))
            command = run.get("bench", {}).get("command", "")
            where = cases.get(os.path.basename(command.split()[-1])) if command else None
            tandem = run.get("significance", {}).get("tandem", {})
            if where is None or "sequences" not in tandem:
                continue
            draws = tandem["replicates"] + 1
            counts = [ranks(s) for s in tandem["sequences"]]
            widths = "range" if re.search(r"--width=\d+-\d+", command) else "fixed"
            table[where + (tandem["replicates"], widths)].append((simes(counts, draws), count_p(counts, draws)))
    print("| corpus | group | S | widths | sets | simes <= 0.05 | <= 0.01 | count <= 0.05 | <= 0.01 |")
    print("|---|---|---:|---|---:|---:|---:|---:|---:|")
    for key in sorted(table):
        rows = table[key]
        at = lambda i, level: sum(1 for row in rows if row[i] <= level * (1 + 1e-12))
        print(f"| {key[0]} | {key[1]} | {key[2]} | {key[3]} | {len(rows)} | {at(0, 0.05)} | {at(0, 0.01)} | "
              f"{at(1, 0.05)} | {at(1, 0.01)} |")


if __name__ == "__main__":
    main()
