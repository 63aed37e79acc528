#!/usr/bin/env python3
"""Every sequence of a corpus's sets run alone: how often each configuration of a KELVOR build
gives one sequence a tandem verdict, group by group (what a user who asks about one protein or
one stretch of DNA at a time gets).

    bench/alone_bench.py KELVOR NAME=OPTIONS ... [--corpus negatives] [--type protein]
                         [--groups G,...] [--widths fixed|range] [--jobs J] [--markdown FILE]

The sets are those of bench/corpora.py (bench/cache/corpus/CORPUS/cases.json; built with
`python3 bench/corpora.py`). Each sequence is written alone and run as
`KELVOR OPTIONS --type=TYPE --width=W --seed=1 --threads=1 --quiet --json=...`, W its set's
fixed width or width range. On the negative corpus every tandem verdict is a false call.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from real_sets import fasta_records  # noqa: E402
from search_bench import CONFIG_NAME, executable_of, finish_tables, parse_config  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def sequences_alone(corpus, kind, groups, widths):
    """[(group, name, sequence, type, width)] of every sequence of the chosen sets."""
    folder = os.path.join(HERE, "cache", "corpus", corpus)
    with open(os.path.join(folder, "cases.json")) as f:
        cases = json.load(f)
    out = []
    for case in cases:
        if (kind and case["type"] != kind) or (groups and case["group"] not in groups):
            continue
        with open(os.path.join(folder, case["input"])) as f:
            for header, sequence in fasta_records(f.read()):
                out.append((case["group"], f"{case['name']}-{header.split()[0]}", sequence, case["type"],
                            case["widths"][widths]))
    return out


def run_alone(kelvor, config, item, folder):
    group, name, sequence, kind, width = item
    file_name = name.replace("/", "_")
    path = os.path.join(folder, file_name + ".fa")
    if not os.path.exists(path):
        partial = f"{path}.{config['name']}.partial"
        with open(partial, "w") as f:
            f.write(f">{name}\n{sequence}\n")
        os.replace(partial, path)
    out = os.path.join(folder, f"{file_name}.{config['name']}.json")
    command = [kelvor, *config["options"], f"--type={kind}", f"--width={width}", "--seed=1", "--threads=1",
               "--quiet", f"--json={out}", path]
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        return dict(error=f"{' '.join(map(shlex.quote, command))}: {(done.stderr.strip().splitlines() or ['?'])[-1]}")
    with open(out) as f:
        run = json.load(f)
    return dict(verdict=run.get("verdict"), copies=max((s["copyNumber"] for s in run["segments"]), default=0))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("arguments", nargs="+", help="[KELVOR] NAME=OPTIONS ...")
    parser.add_argument("--corpus", default="negatives")
    parser.add_argument("--type", choices=["dna", "protein"])
    parser.add_argument("--groups", help="only these groups (comma-separated)")
    parser.add_argument("--widths", choices=["fixed", "range"], default="fixed")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--markdown")
    args = parser.parse_args(argv)
    kelvor = executable_of(parser, args.arguments, HERE)
    configs = [parse_config(text) for text in args.arguments if CONFIG_NAME.match(text)]
    items = sequences_alone(args.corpus, args.type, set(args.groups.split(",")) if args.groups else None, args.widths)
    results = {}
    with tempfile.TemporaryDirectory() as folder, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        futures = {pool.submit(run_alone, kelvor, config, item, folder): (config["name"], item[1])
                   for config in configs for item in items}
        for future in concurrent.futures.as_completed(futures):
            results[futures[future]] = future.result()
    failures = [r["error"] for r in results.values() if "error" in r]
    groups = collections.OrderedDict((item[0], None) for item in items)
    out = [f"Command: `bench/alone_bench.py {' '.join(shlex.quote(a) for a in argv)}`", "",
           f"Every sequence of the {args.corpus} corpus's {args.type or ''} sets alone, widths {args.widths}.", "",
           "| group | sequences | configuration | tandem verdict | two copies or more reported |",
           "|---|---:|---|---:|---:|"]
    for group in groups:
        members = [item for item in items if item[0] == group]
        for config in configs:
            runs = [results[(config["name"], item[1])] for item in members]
            if any("error" in r for r in runs):
                continue
            n = len(runs)
            tandem = sum(r["verdict"] == "tandem-repeat" for r in runs)
            out.append(f"| {group} | {n} | {config['name']} `{shlex.join(config['options'])}` | "
                       f"{tandem}/{n} ({100 * tandem / n:.1f} %) | {sum(r['copies'] >= 2 for r in runs)}/{n} |")
    out.append("")
    return finish_tables(out, failures, args.markdown)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
