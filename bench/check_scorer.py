#!/usr/bin/env python3
"""Checks bench/score_state.py against KELVOR: on many random planted sets (DNA and protein,
gaps or none, characters outside the alphabet, FASTA, CRLF line ends, gzip), runs the tool
with --json, rescores its reported best state and compares with "maxLogPosterior".

    bench/check_scorer.py [--kelvor build/KELVOR] [--runs 60] [--seed 1] [--jobs 4] [--options OPTS]

--options adds tool options to every run (e.g. --options=--search=thorough), split as a shell
would.

Prints one line per run that disagrees and a summary with the largest relative difference;
exit status 1 when any run differs by more than 1e-9 relative (or fails).
"""
import argparse
import concurrent.futures
import gzip
import json
import os
import random
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import planted  # noqa: E402
import score_state  # noqa: E402

TOLERANCE = 1e-9


def random_case(rng, k):
    """Generator parameters and tool arguments of run k."""
    alphabet = rng.choice(["dna", "protein"])
    W = rng.randint(1, 12)
    M = rng.randint(1, 8)
    G = rng.choice([0, 0, 1, 3])
    params = dict(alphabet=alphabet, n=rng.randint(1, 8), width=W, copies=f"1-{M}",
                  flank=f"{rng.randint(W, W + 10)}-{rng.randint(W + 10, 60)}",
                  substitution=rng.choice([0.0, 0.1, 0.3]), gap_prob=0.3 if G else 0.0, max_gap=G,
                  composition=rng.choice(["uniform", "at-rich"]) if alphabet == "dna" else "uniform",
                  outside=rng.choice([0.0, 0.0, 0.05]), absent=rng.choice([0, 0, 1]), seed=1000 + k)
    params["absent"] = min(params["absent"], params["n"] - 1)
    tool = dict(type=1 if alphabet == "protein" else 0, W=W, M=M, G=G,
                e1=rng.choice([0.5, 0.1, 1.0, 2.0]), e2=rng.choice([0.5, 0.1, 1.0]),
                iterations=rng.randint(20, 400), mode=rng.choice([0, 1, 2]),
                chains=rng.choice([1, 1, 2, 4]), seed=rng.randint(0, 2**32 - 1),
                form=rng.choice(["lines", "lines", "fasta", "crlf", "gzip"]))
    return params, tool


def write_input(path, names, sequences, form):
    planted.write_set(path, None, names, sequences, {}, fasta=form == "fasta")
    if form == "crlf":
        with open(path) as f:
            text = f.read()
        with open(path, "w", newline="") as f:
            f.write(text.replace("\n", "\r\n"))
    elif form == "gzip":
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(gzip.compress(data))


def check_one(kelvor, k, params, tool, folder, options=()):
    names, sequences, _ = planted.generate(**params)
    work = os.path.join(folder, f"run{k}")
    os.mkdir(work)
    path = os.path.join(work, "input.txt")
    write_input(path, names, sequences, tool["form"])
    command = [kelvor, *options, f"--seed={tool['seed']}", f"--chains={tool['chains']}", "--threads=1",
               "--json=run.json", "input.txt", "report.txt", str(tool["type"]), str(len(sequences)),
               str(tool["W"]), str(tool["M"]), str(tool["G"]), str(tool["e1"]), str(tool["e2"]),
               str(tool["iterations"]), str(tool["mode"])]
    if tool["form"] == "fasta":
        command.insert(1, "--fasta")
    result = subprocess.run(command, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        return k, None, None, f"tool failed ({result.returncode}): {result.stderr.strip()}"
    with open(os.path.join(work, "run.json")) as f:
        run = json.load(f)
    read = score_state.read_sequences(path, len(sequences), fasta=tool["form"] == "fasta")
    mine = score_state.log_posterior(read, tool["type"], tool["W"], score_state.segments_of_run(run),
                                     tool["e1"], tool["e2"])
    theirs = run["statistics"]["maxLogPosterior"]
    return k, mine, theirs, None


def main(argv):
    parser = argparse.ArgumentParser(description="Checks score_state.py against KELVOR.")
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--kelvor", default=os.path.join(here, "..", "build", "KELVOR"))
    parser.add_argument("--runs", type=int, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--options", default="")
    args = parser.parse_args(argv)
    options = shlex.split(args.options)
    kelvor = os.path.abspath(args.kelvor)
    rng = random.Random(args.seed)
    cases = [random_case(rng, k) for k in range(args.runs)]
    worst, failures = 0.0, 0
    with tempfile.TemporaryDirectory() as folder, \
            concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = [pool.submit(check_one, kelvor, k, p, t, folder, options) for k, (p, t) in enumerate(cases)]
        for job in jobs:
            k, mine, theirs, error = job.result()
            if error is None:
                difference = abs(mine - theirs) / max(1.0, abs(theirs))
                worst = max(worst, difference)
                if difference > TOLERANCE:
                    error = f"score_state {mine!r} against the tool's {theirs!r}"
            if error:
                failures += 1
                print(f"run {k} {cases[k]}: {error}")
    print(f"{args.runs - failures} of {args.runs} runs agree; largest relative difference {worst:.3g} "
          f"(tolerance {TOLERANCE:g})")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
