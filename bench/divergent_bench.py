#!/usr/bin/env python3
"""Divergent protein repeats planted in real proteins, one sequence a run: what each
configuration of a KELVOR build finds, beside the same proteins left alone.

    bench/divergent_bench.py KELVOR NAME=OPTIONS ... [--cases K] [--jobs J] [--markdown FILE]

Backgrounds are the real globular proteins of the negative corpus (bench/corpora.py, group
protein-family: one domain, no repeat; built with `python3 bench/corpora.py`). Case k takes
background k (in the corpus's order) and plants into it, at a random place, one array of
4 to 6 copies of a random unit of width 12, 20, 30 or 45 (in turn), each letter of each copy
substituted with probability --substitution (default 0.7: about a third of the letters of two
copies agree, as in old protein repeats) by a like residue (one drawn uniformly from its group:
ILVM, DE, KR, ST, FYW, NQ, AG; H, C and P have none and stay), and deleted or followed by an
inserted letter with probability 0.02 each (bench/planted.py's diverged copies). The groups
are chemistry, not a substitution matrix, so the benchmark does not share the tool's table.
The negatives are the same K backgrounds without an array.

Each run: `KELVOR OPTIONS --type=protein --width=W --seed=1 --threads=1 --quiet --json=...`
at the planted width (the negatives at the width of the case they serve as background for).
Per configuration: the planted arrays covered >= 70 % by the reported segment, the mean
coverage, the runs with a tandem-repeat verdict (with --null) among the planted and among the
negatives.
"""
import argparse
import concurrent.futures
import json
import os
import random
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import planted  # noqa: E402
from real_sets import fasta_records  # noqa: E402
from search_bench import CONFIG_NAME, executable_of, finish_tables, parse_config  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "cache", "corpus", "negatives")
GROUPS = ["ILVM", "DE", "KR", "ST", "FYW", "NQ", "AG"]
WIDTHS = [12, 20, 30, 45]
FOUND = 0.7


def backgrounds():
    """(name, sequence) of every protein of the protein-family sets, in the corpus's order."""
    with open(os.path.join(CORPUS, "cases.json")) as f:
        cases = json.load(f)
    out = []
    for case in cases:
        if case["group"] == "protein-family":
            with open(os.path.join(CORPUS, case["input"])) as f:
                out += [(header.split()[0], sequence) for header, sequence in fasta_records(f.read())]
    return out


def like_residue(rng, x):
    for group in GROUPS:
        if x in group and len(group) > 1:
            return rng.choice([y for y in group if y != x])
    return x


def divergent_array(rng, unit, copies, substitution):
    """copies of unit, each letter replaced by a like residue with probability substitution, deleted or
    followed by a random letter with probability 0.02 each."""
    out = []
    for _ in range(copies):
        for x in unit:
            if rng.random() < substitution:
                x = like_residue(rng, x)
            r = rng.random()
            if r < 0.02:
                continue
            out.append(x)
            if r > 0.98:
                out.append(rng.choice(planted.PROTEIN))
    return "".join(out)


def make_cases(count, substitution):
    """[(name, sequence, width, truth (start, end) or None)], the planted and the negatives."""
    proteins = backgrounds()
    if len(proteins) < count:
        raise SystemExit(f"only {len(proteins)} backgrounds; build the corpus (python3 bench/corpora.py)")
    cases = []
    for k in range(count):
        rng = random.Random(1000 + k)
        name, background = proteins[k]
        width = WIDTHS[k % len(WIDTHS)]
        unit = "".join(rng.choice(planted.PROTEIN) for _ in range(width))
        array = divergent_array(rng, unit, rng.randint(4, 6), substitution)
        at = rng.randint(0, len(background))
        cases.append((f"planted-{k}-{name}", background[:at] + array + background[at:], width, (at, at + len(array))))
        cases.append((f"alone-{k}-{name}", background, width, None))
    return cases


def run_case(kelvor, config, case, folder):
    name, sequence, width, truth = case
    file_name = name.replace("/", "_")  # a Pfam-style name holds its range after a slash
    path = os.path.join(folder, file_name + ".fa")
    if not os.path.exists(path):
        partial = f"{path}.{config['name']}.partial"  # each configuration writes its own
        with open(partial, "w") as f:
            f.write(f">{name}\n{sequence}\n")
        os.replace(partial, path)
    out = os.path.join(folder, f"{file_name}.{config['name']}.json")
    command = [kelvor, *config["options"], "--type=protein", f"--width={width}", "--seed=1", "--threads=1",
               "--quiet", f"--json={out}", path]
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        return dict(error=f"{' '.join(map(shlex.quote, command))}: {(done.stderr.strip().splitlines() or ['?'])[-1]}")
    with open(out) as f:
        run = json.load(f)
    letters = set()
    for copy in run.get("copies", []):
        letters.update(range(copy["start"] - 1, copy["end"]))
    coverage = len(letters & set(range(*truth))) / (truth[1] - truth[0]) if truth else None
    return dict(coverage=coverage, verdict=run.get("verdict"),
                silent=not letters, warnings=done.stderr.count("warning"))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("arguments", nargs="+", help="[KELVOR] NAME=OPTIONS ...")
    parser.add_argument("--cases", type=int, default=20)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--substitution", type=float, default=0.7)
    parser.add_argument("--markdown")
    args = parser.parse_args(argv)
    kelvor = executable_of(parser, args.arguments, HERE)
    configs = [parse_config(text) for text in args.arguments if CONFIG_NAME.match(text)]
    cases = make_cases(args.cases, args.substitution)
    results = {}
    with tempfile.TemporaryDirectory() as folder, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run_case, kelvor, config, case, folder): (config["name"], case[0])
                   for config in configs for case in cases}
        for future in concurrent.futures.as_completed(futures):
            results[futures[future]] = future.result()
    failures = [r["error"] for r in results.values() if "error" in r]
    out = [f"Command: `bench/divergent_bench.py {' '.join(shlex.quote(a) for a in argv)}`", "",
           f"{args.cases} real proteins of the negative corpus, each with a planted divergent array "
           f"(like-residue substitution rate {args.substitution}) and alone.", "",
           "| configuration | planted covered >= 70 % | mean coverage | planted: tandem verdict | "
           "alone: tandem verdict | alone: silent | runs with a warning |",
           "|---|---:|---:|---:|---:|---:|---:|"]
    widths = []
    for config in configs:
        runs = [(case, results[(config["name"], case[0])]) for case in cases]
        if any("error" in r for _, r in runs):
            continue
        planted_runs = [(case, r) for case, r in runs if case[3] is not None]
        alone = [r for case, r in runs if case[3] is None]
        covered = [r["coverage"] >= FOUND for _, r in planted_runs]
        tandem = lambda rs: sum(r["verdict"] == "tandem-repeat" for r in rs)  # noqa: E731
        n, m = len(planted_runs), len(alone)
        out.append(f"| {config['name']} `{shlex.join(config['options'])}` | {sum(covered)}/{n} | "
                   f"{sum(r['coverage'] for _, r in planted_runs) / n:.2f} | {tandem(r for _, r in planted_runs)}/{n} | "
                   f"{tandem(alone)}/{m} | {sum(r['silent'] for r in alone)}/{m} | "
                   f"{sum(r['warnings'] > 0 for _, r in runs)}/{n + m} |")
        per_width = []
        for w in WIDTHS:
            at = [hit for (case, _), hit in zip(planted_runs, covered) if case[2] == w]
            per_width.append(f"W {w} {sum(at)}/{len(at)}")
        widths.append(f"{config['name']}: " + ", ".join(per_width))
    out += ["", "Per width (planted covered >= 70 %): " + "; ".join(widths), ""]
    return finish_tables(out, failures, args.markdown)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
