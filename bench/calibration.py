#!/usr/bin/env python3
"""Calibration of --null (whole-result p-values) and of the presence p-values, on inputs
whose truth is known.

  bench/calibration.py PATH/TO/KELVOR [--orders 1,2] [--per-kind 15] [--replicates 99]
                       [--workers 4] [--options='--search=thorough'] [--out table.md]

--orders lists the shuffle orders k to compare; 0 is the default (no --shuffle-order).

No-repeat inputs (every letter independent of the repeat; the p-values should be uniform):
  dna        8 x 120 i.i.d. uniform DNA, W 5
  at-rich    8 x 120 i.i.d. DNA, A and T 0.35 each, C and G 0.15, W 5
  markov     8 x 120 first-order Markov DNA (the next letter repeats the last with
             probability 0.45, else uniform over the other three), W 5: runs of one letter
             that a letter-only shuffle breaks up
  protein    8 x 100 i.i.d. protein with a typical amino-acid composition, W 6
  shuffled   examples/tandem_dna.txt with every line's letters shuffled (a real set's
             compositions and lengths, the repeat destroyed), W 5
Planted inputs (a clear repeat; p should reach 1/(S + 1)):
  planted-dna      6 x 100-160 DNA, 3 to 5 copies of a random 5-letter unit, gaps 0 to 2,
                   a mutation in 30 % of the copies (as examples/tandem_dna.txt)
  planted-protein  6 x 100-140 protein, 3 to 4 copies of a random 8-letter unit, gaps 0 to 2,
                   one mutation in 30 % of the copies
  planted-micro    8 x 100-140 DNA, 5 to 7 copies of a random 3-letter unit (W 3), no gaps
Presence: 15 DNA sequences of 100 to 160 letters, the first 10 with 3 to 5 copies of one 6-letter
  unit (gaps 0 to 2, 30 % of copies mutated once), the last 5 without; W 6. One input per seed,
  4 chains (with one chain of 300 iterations the search misses the unit of 15 sequences now and
  then; the whole-result p-value then says so, and the presence p-values mean nothing).

Every run: M 5, G 3, Epsilon_1 = Epsilon_2 = 0.5, 300 iterations, RunningMode 0, one chain
(presence: 4), --null=S --threads=1 (the workers run side by side). Prints Markdown tables.
"""
import argparse
import concurrent.futures
import json
import os
import random
import statistics
import shlex
import subprocess
import sys
import tempfile

DNA = "ACGT"
PROTEIN = "ACDEFGHIKLMNPQRSTVWY"
# A typical amino-acid composition (percent, UniProt-like), in PROTEIN order.
PROTEIN_FREQ = [8.3, 1.4, 5.5, 6.7, 3.9, 7.1, 2.3, 5.9, 5.8, 9.7, 2.4, 4.1, 4.7, 3.9, 5.5, 6.6, 5.4, 6.9, 1.1, 2.9]
HERE = os.path.dirname(os.path.abspath(__file__))
ITERATIONS, M, G = 300, 5, 3


def iid(rng, letters, weights, length):
    return "".join(rng.choices(letters, weights=weights, k=length))


def markov(rng, length, stay=0.45):
    s = [rng.choice(DNA)]
    while len(s) < length:
        s.append(s[-1] if rng.random() < stay else rng.choice([a for a in DNA if a != s[-1]]))
    return "".join(s)


def planted(rng, letters, unit, copies, gaps, mutate, length):
    body = ""
    for c in range(copies):
        if c > 0:
            body += "".join(rng.choice(letters) for _ in range(rng.randint(0, gaps)))
        u = list(unit)
        if rng.random() < mutate:
            u[rng.randrange(len(u))] = rng.choice(letters)
        body += "".join(u)
    left = rng.randint(0, max(0, length - len(body)))
    return iid(rng, letters, None, left) + body + iid(rng, letters, None, max(0, length - len(body) - left))


def real_lines():
    lines = [l.strip() for l in open(os.path.join(HERE, "..", "examples", "tandem_dna.txt")) if not l.startswith(">")]
    return [l for l in lines if l]


def make_input(kind, seed):
    """(sequences, SequenceType, W) of one input."""
    rng = random.Random(f"{kind}-{seed}")
    if kind == "dna":
        return [iid(rng, DNA, None, 120) for _ in range(8)], 0, 5
    if kind == "at-rich":
        return [iid(rng, DNA, [35, 15, 15, 35], 120) for _ in range(8)], 0, 5
    if kind == "markov":
        return [markov(rng, 120) for _ in range(8)], 0, 5
    if kind == "protein":
        return [iid(rng, PROTEIN, PROTEIN_FREQ, 100) for _ in range(8)], 1, 6
    if kind == "shuffled":
        return ["".join(rng.sample(l, len(l))) for l in real_lines()], 0, 5
    if kind == "planted-dna":
        unit = iid(rng, DNA, None, 5)
        return [planted(rng, DNA, unit, rng.randint(3, 5), 2, 0.3, rng.randint(100, 160)) for _ in range(6)], 0, 5
    if kind == "planted-protein":
        unit = iid(rng, PROTEIN, None, 8)
        return [planted(rng, PROTEIN, unit, rng.randint(3, 4), 2, 0.3, rng.randint(100, 140)) for _ in range(6)], 1, 8
    if kind == "planted-micro":
        unit = iid(rng, DNA, None, 3)
        while len(set(unit)) < 2:
            unit = iid(rng, DNA, None, 3)
        return [planted(rng, DNA, unit, rng.randint(5, 7), 0, 0.0, rng.randint(100, 140)) for _ in range(8)], 0, 3
    if kind == "presence":
        unit = iid(rng, DNA, None, 6)
        seqs = [planted(rng, DNA, unit, rng.randint(3, 5), 2, 0.3, rng.randint(100, 160)) for _ in range(10)]
        return seqs + [iid(rng, DNA, None, rng.randint(100, 160)) for _ in range(5)], 0, 6
    raise ValueError(kind)


def run(kelvor, kind, seed, order, replicates, options):
    sequences, sequence_type, width = make_input(kind, seed)
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "in.txt")
        with open(path, "w") as f:
            f.write("\n".join(sequences) + "\n")
        arguments = [kelvor, path, os.path.join(work, "report.txt"), str(sequence_type), str(len(sequences)),
                     str(width), str(M), str(G), "0.5", "0.5", str(ITERATIONS), "0", f"--seed={seed}",
                     f"--null={replicates}", "--threads=1", "--json=" + os.path.join(work, "run.json"),
                     "--chains=4" if kind == "presence" else "--chains=1"]
        if order > 0:
            arguments.append(f"--shuffle-order={order}")
        arguments += options
        subprocess.run(arguments, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        document = json.load(open(os.path.join(work, "run.json")))
    significance = document["significance"]
    fit = significance["fit"]
    return {"kind": kind, "seed": seed, "order": order, "pEmpirical": significance["pEmpirical"],
            "pFit": significance["pFit"], "poorFit": fit is None or fit["poorFit"],
            "presenceP": [s["presenceP"] for s in document["segments"]]}


def order_name(k):
    return "default" if k == 0 else str(k)


def fraction(values, test):
    return sum(1 for v in values if v is not None and test(v)) / len(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kelvor")
    parser.add_argument("--orders", default="0,1,2,3")
    parser.add_argument("--per-kind", type=int, default=15)
    parser.add_argument("--planted", type=int, default=10)
    parser.add_argument("--presence-seeds", type=int, default=10)
    parser.add_argument("--replicates", type=int, default=99)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--options", default="",
                        help="more options for every run, e.g. --options=--search=thorough")
    parser.add_argument("--out")
    args = parser.parse_args()
    options = shlex.split(args.options)
    kelvor = os.path.abspath(args.kelvor)
    orders = [int(k) for k in args.orders.split(",")]
    null_kinds = ["dna", "at-rich", "markov", "protein", "shuffled"]
    planted_kinds = ["planted-dna", "planted-protein", "planted-micro"]
    jobs = [(kind, seed, k) for k in orders for kind in null_kinds for seed in range(1, args.per_kind + 1)]
    jobs += [(kind, seed, k) for k in orders for kind in planted_kinds for seed in range(1, args.planted + 1)]
    jobs += [("presence", seed, k) for k in orders for seed in range(1, args.presence_seeds + 1)]
    with concurrent.futures.ThreadPoolExecutor(args.workers) as pool:
        results = list(pool.map(lambda job: run(kelvor, *job, args.replicates, options), jobs))
    S = args.replicates
    out = ["k: the shuffle order (default: 2 for DNA, 1 for protein).", "",
           f"S = {S} replicates; {ITERATIONS} iterations, M {M}, G {G}, one chain; "
           f"{args.per_kind} inputs per no-repeat kind, {args.planted} per planted kind"
           + (f"; every run with `{args.options}`" if options else "") + ".", ""]
    out += ["### No repeat: fraction of inputs with p at or below the level", "",
            "| kind | k | inputs | pEmp <= 0.05 | pEmp <= 0.01 | pFit <= 0.05 | pFit <= 0.01 | poor fit |",
            "|---|---|---|---|---|---|---|---|"]
    for k in orders:
        rows = [r for r in results if r["order"] == k and r["kind"] in null_kinds]
        for kind in null_kinds + ["all"]:
            group = [r for r in rows if kind == "all" or r["kind"] == kind]
            out.append(f"| {'**all**' if kind == 'all' else kind} | {order_name(k)} | {len(group)} | "
                       f"{fraction([r['pEmpirical'] for r in group], lambda p: p <= 0.05):.3f} | "
                       f"{fraction([r['pEmpirical'] for r in group], lambda p: p <= 0.01):.3f} | "
                       f"{fraction([r['pFit'] for r in group], lambda p: p <= 0.05):.3f} | "
                       f"{fraction([r['pFit'] for r in group], lambda p: p <= 0.01):.3f} | "
                       f"{fraction([r['poorFit'] for r in group], bool):.3f} |")
    out += ["", f"### Planted repeat: fraction with pEmp <= 1/(S + 1) = {1 / (S + 1):.3g}", "",
            "| kind | k | inputs | pEmp <= 1/(S+1) | median pFit | largest pFit | poor fit |", "|---|---|---|---|---|---|---|"]
    for k in orders:
        for kind in planted_kinds:
            group = [r for r in results if r["order"] == k and r["kind"] == kind]
            fits = [r["pFit"] if r["pFit"] is not None else 1.0 for r in group]
            out.append(f"| {kind} | {order_name(k)} | {len(group)} | "
                       f"{fraction([r['pEmpirical'] for r in group], lambda p: p <= 1 / (S + 1) + 1e-12):.3f} | "
                       f"{statistics.median(fits):.2g} | {max(fits):.2g} | "
                       f"{fraction([r['poorFit'] for r in group], bool):.3f} |")
    out += ["", "### Presence: 10 sequences with the repeat, 5 without, per seed (4 chains)", "",
            "| k | seed | whole-result pEmp | with repeat: p <= 0.01 | without: p > 0.05 | presence p of the 5 without |",
            "|---|---|---|---|---|---|"]
    for k in orders:
        group = [r for r in results if r["order"] == k and r["kind"] == "presence"]
        for r in group:
            with_repeat, without = r["presenceP"][:10], r["presenceP"][10:]
            out.append(f"| {order_name(k)} | {r['seed']} | {r['pEmpirical']:.2f} | {sum(p <= 0.01 for p in with_repeat)} of 10 | "
                       f"{sum(p > 0.05 for p in without)} of 5 | {', '.join(f'{p:.2f}' for p in without)} |")
        nine = sum(sum(p <= 0.01 for p in r["presenceP"][:10]) >= 9 for r in group)
        all_without = [p for r in group for p in r["presenceP"][10:]]
        out.append(f"| {order_name(k)} | **all** | | >= 9 of 10 in {nine} of {len(group)} seeds | "
                   f"{sum(p > 0.05 for p in all_without)} of {len(all_without)}; all 5 in "
                   f"{sum(all(p > 0.05 for p in r['presenceP'][10:]) for r in group)} of {len(group)} seeds | |")
    text = "\n".join(out) + "\n"
    sys.stdout.write(text)
    if args.out:
        open(args.out, "w").write(text)


if __name__ == "__main__":
    main()
