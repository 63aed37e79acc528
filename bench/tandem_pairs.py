#!/usr/bin/env python3
"""Two configurations of the tandem bench side by side, case by case, from its cache (runs
nothing), as Markdown tables.

    bench/tandem_pairs.py KELVOR A=OPTIONS B=OPTIONS [--cache DIR] [--corpus LIST]
        [--groups LIST] [--type dna|protein] [--width fixed|range] [--markdown FILE]

The arguments name the runs as bench/tandem_bench.py does (the same cache keys, seed 1); a case
that lacks either run is left out. Tables:
  cases       per case: each configuration's verdict, tandem p, shared-motif p (pEmpirical) and
              processor time; * marks a verdict that differs
  inside      per group and configuration, medians over the sequences: copies of the joint
              segment and of the segment found alone by the tandem test, the repetition of the
              latter and the median of its shuffles' repetitions, segments on the reverse strand
  skew        the sequences by thirds of their strand skew (|A-T| + |C-G|) / n (DNA): the
              median of the shuffles' median repetition and the sequences at tandem p <= 0.05
              (with or without a repeat), per configuration
"""
import argparse
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import tandem_bench as tb  # noqa: E402
from score_state import read_sequences  # noqa: E402
from search_bench import executable_of, finish_tables, parse_config  # noqa: E402

SHORT = {"tandem-repeat": "tandem", "shared-motif": "shared", "none": "none"}


def strand_skew(sequence):
    """(|A - T| + |C - G|) / the count of A, C, G and T (upper or lower case); 0 without any."""
    s = sequence.upper()
    n = sum(s.count(x) for x in "ACGT")
    return (abs(s.count("A") - s.count("T")) + abs(s.count("C") - s.count("G"))) / n if n else 0.0


def inner(run):
    """Per sequence of a run: (joint segment, the tandem test's entry) with the entry {} when absent."""
    tests = tb.field(run, "significance.tandem.sequences") or []
    return [(s, tests[k] if k < len(tests) else {}) for k, s in enumerate(run.get("segments", []))]


def cases_table(pairs, names):
    head = ["group", "case"] + [f"verdict {n}" for n in names] + [f"tandem p {n}" for n in names] \
        + [f"shared-motif p {n}" for n in names] + [f"CPU s {n}" for n in names]
    rows = []
    for case, runs in pairs:
        verdicts = [r.get("verdict") for r in runs]
        mark = "" if verdicts[0] == verdicts[1] else " *"
        number = [lambda r: tb.field(r, "significance.tandem.p"), lambda r: tb.field(r, "significance.pEmpirical")]
        row = [case["group"], case["name"] + mark] + [SHORT.get(v, v or "-") for v in verdicts]
        for get in number:
            row += [f"{get(r):.3g}" if get(r) is not None else "-" for r in runs]
        row += [f"{tb.field(r, 'statistics.runtimeSeconds') or 0:.0f}" for r in runs]
        rows.append(row)
    return tb.table(head, rows, ["---", "---"] + ["---"] * 2 + ["---:"] * (len(head) - 4))


def median(values):
    return statistics.median(values) if values else None


def inside_table(pairs, names):
    head = ["group", "config", "sequences", "copies, joint (median)", "copies, alone (median)",
            "repetition alone (median)", "shuffles' median repetition (median)", "joint segments on -"]
    rows = []
    for group, members in tb.groups([case for case, _ in pairs]):
        chosen = [runs for case, runs in pairs if case in members]
        for k, name in enumerate(names):
            entries = [e for runs in chosen for e in inner(runs[k])]
            alone = [t for _, t in entries if t.get("found")]
            figures = [median([s["copyNumber"] for s, _ in entries]), median([t["found"]["copyNumber"] for t in alone]),
                       median([t["repetition"] for t in alone]),
                       median([statistics.median(t["replicateRepetitions"]) for t in alone if t.get("replicateRepetitions")])]
            rows.append([group, name, len(entries)] + [f"{x:.1f}" if x is not None else "-" for x in figures]
                        + [sum(s.get("strand") == "-" for s, _ in entries)])
    return tb.table(head, rows, ["---", "---"] + ["---:"] * (len(head) - 2))


def skew_table(pairs, names, folders):
    rows = []
    for case, runs in pairs:
        letters = read_sequences(os.path.join(folders[case["name"]], case["input"]), fasta=True)
        per_config = [inner(r) for r in runs]
        for j, sequence in enumerate(letters):
            tests = [entries[j][1] if j < len(entries) else {} for entries in per_config]
            if all(t.get("replicateRepetitions") for t in tests):
                rows.append((strand_skew(sequence), tests))
    rows.sort(key=lambda r: r[0])
    head = ["strand skew", "sequences"] + [f"shuffles' median repetition, {n}" for n in names] \
        + [f"tandem p <= 0.05, {n}" for n in names]
    out = []
    for third in range(3):
        part = rows[third * len(rows) // 3:(third + 1) * len(rows) // 3]
        if not part:
            continue
        out.append([f"{part[0][0]:.2f}-{part[-1][0]:.2f}", len(part)]
                   + [f"{median([statistics.median(t[k]['replicateRepetitions']) for _, t in part]):.1f}" for k in range(2)]
                   + [sum(t[k]["p"] <= 0.05 for _, t in part) for k in range(2)])
    return tb.table(head, out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("positional", nargs="+", metavar="KELVOR | NAME=OPTIONS")
    parser.add_argument("--cache", default=os.path.join(HERE, "cache"))
    parser.add_argument("--corpus", default=",".join(tb.CORPORA))
    parser.add_argument("--groups")
    parser.add_argument("--type", choices=["dna", "protein"])
    parser.add_argument("--width", choices=["fixed", "range"], default="fixed")
    parser.add_argument("--markdown")
    args = parser.parse_args(argv)
    kelvor = executable_of(parser, args.positional, HERE)
    configs = [parse_config(p) for p in args.positional if tb.CONFIG_NAME.match(p)]
    if len(configs) != 2:
        parser.error("two configurations NAME=OPTIONS expected")
    cache, build = os.path.abspath(args.cache), tb.file_hash(kelvor)[:16]
    pairs, folders, missing = [], {}, 0
    for corpus in args.corpus.split(","):
        folder = os.path.join(cache, "corpus", corpus)
        with open(os.path.join(folder, "cases.json")) as f:
            cases = json.load(f)
        for case in cases:
            if (args.groups and case["group"] not in args.groups.split(",")) or (args.type and case["type"] != args.type):
                continue
            runs = [tb.run_one(kelvor, build, cache, folder, case, c, args.width, 1, False, cached_only=True) for c in configs]
            if any(r.get("missing") or "error" in r for r in runs):
                missing += 1
                continue
            pairs.append((case, runs))
            folders[case["name"]] = folder
    names = [c["name"] for c in configs]
    out = [f"{len(pairs)} cases with both runs in the cache ({missing} without). `*`: the verdict differs.", "",
           cases_table(pairs, names), "", inside_table(pairs, names), "", skew_table(pairs, names, folders), ""]
    return finish_tables(out, [], args.markdown)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
