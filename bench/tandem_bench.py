#!/usr/bin/env python3
"""Tandem-repeat benchmark: a KELVOR build over the corpora of bench/corpora.py, beside tantan
and TRF, as Markdown tables.

    bench/tandem_bench.py KELVOR [NAME=OPTIONS ...] [options]

Examples (from the repository's top folder; bench/corpora.py and bench/peers.py run first):

    bench/tandem_bench.py build/KELVOR default=--null=19 --corpus negatives,positives
    bench/tandem_bench.py build/KELVOR default=--null=19 'ladder=--null=19 --rungs=4' \
        --widths fixed --p-field significance.pEmpirical --p-field significance.tandem.p

Each NAME=OPTIONS is a configuration (default: default=--null=19): the extra options, split as
a shell would. Every case runs with every configuration, width mode and seed in the named form

    KELVOR [OPTIONS] --type=T --seed=S --threads=1 --quiet --width=W|MIN-MAX --json=OUT.json CASE.fa

with the case's suggested widths ("widths" of cases.json): --widths fixed,range (default both).
Seeds are 1, 10001, 20001, ... (--seeds N, default 1).

Cache: every run's JSON is kept in DIR/runs/<build>/<key>.json (DIR is --cache, default
bench/cache; <build> the first 16 hex digits of the SHA-256 of the executable; <key> a hash of
the options, width, case (name and FASTA bytes) and seed), so a second call with the same
arguments rebuilds the tables without running anything (--rerun ignores the cache; --cached
runs nothing and leaves the runs not in the cache out of the tables, saying so).

What is read from a run's JSON: "copies" (each copy's sequence and 1-based start and end),
"segments" (per sequence; the per-sequence p-values named by --seq-p-field, default presenceP
and tandemP), "parameters".PatterWidth (with a range, the chosen width), the set-level p-values
named by --p-field (dotted paths; default significance.pEmpirical, significance.pFit and
significance.tandem.p) and "verdict" (tandem-repeat, shared-motif or none). Any of them may be
absent: the tables then say "-".

--type dna (or protein) keeps the cases of that type only: the groups unrelated, low-complexity
and mixed hold both, and an option for one type (--strands=both) is refused on the other.

Tables (per corpus; every figure pools the seeds):
  sets        per group: sets, and per configuration and width mode, for each p field the
              share of sets with p <= 0.05 and <= 0.01, and the verdicts given
  sequences   per group: sequences with and without the repeat, and per configuration, width
              mode and sequence p field the share of sequences with the repeat at p <= 0.05 and
              of those without at p > 0.05
  coverage    per group (sets with truth): per configuration and width mode the mean coverage
              of the annotated arrays (letters of the truth regions inside reported copies), the
              sequences covered at least 70 %, and the cases whose reported unit is within 10 %
              of the annotated one (all cases, and among those covered at least 70 %); the same
              for tantan and TRF (their regions and period: bench/peers.py), and how many
              sequences without the repeat the peers leave without a repeat
  time        per group and run column: the processor time of the runs ("statistics".
              runtimeSeconds: the whole run, --null included, on --threads=1), in all and per
              run, and its ratio to the first column's over the cases both ran
"""
import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import shlex
import statistics
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peers  # noqa: E402
from search_bench import CONFIG_NAME, executable_of, finish_tables, parse_config  # noqa: E402

CORPORA = ["negatives", "positives", "single", "microsat"]
P_FIELDS = ["significance.pEmpirical", "significance.pFit", "significance.tandem.p"]
SEQ_P_FIELDS = ["presenceP", "tandemP"]
SEED_SPACING = 10000
MAX_CORES = 15
FOUND = 0.7  # a sequence counts as found when its arrays are covered this much
UNIT_TOLERANCE = 0.1


# ---------------------------------------------------------------- runs

def file_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run_key(options, width, case, case_hash, seed):
    text = json.dumps([options, width, case["name"], case_hash, seed])
    return hashlib.sha256(text.encode()).hexdigest()[:32]


def run_one(kelvor, build, cache, folder, case, config, mode, seed, rerun, cached_only=False):
    """The JSON of one run (from the cache, or run now), {"missing": True} for a run not in
    the cache with cached_only, or {"error": ...}."""
    path = os.path.join(folder, case["input"])
    width = str(case["widths"][mode])
    key = run_key(config["options"], width, case, file_hash(path), seed)
    target = os.path.join(cache, "runs", build, key + ".json")
    if os.path.exists(target) and not rerun:
        with open(target) as f:
            return json.load(f)
    if cached_only:
        return dict(missing=True)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    scratch = f"{target}.{os.getpid()}.{threading.get_ident()}.run.json"  # two harnesses may run one case
    command = [kelvor, *config["options"], f"--type={case['type']}", f"--seed={seed}", "--threads=1", "--quiet",
               f"--width={width}", f"--json={scratch}", path]
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    _, stderr = child.communicate()
    if child.returncode != 0:
        return dict(error=(stderr.strip().splitlines() or [f"status {child.returncode}"])[-1], command=command)
    with open(scratch) as f:
        run = json.load(f)
    os.remove(scratch)
    run["bench"] = dict(command=" ".join(shlex.quote(c) for c in command),
                        warnings=[line for line in stderr.splitlines() if "warning" in line.lower()])
    with open(scratch + ".partial", "w") as f:
        json.dump(run, f)
    os.replace(scratch + ".partial", target)
    return run


# ---------------------------------------------------------------- what a run says

def field(document, dotted):
    """The value at a dotted path of nested dicts, or None."""
    value = document
    for part in dotted.split("."):
        if not isinstance(value, dict) or part not in value:
            return None
        value = value[part]
    return value


def reported_letters(run, count):
    """Per sequence (0-based), the set of 0-based positions inside a reported copy."""
    letters = [set() for _ in range(count)]
    for copy in run.get("copies", []):
        letters[copy["sequence"] - 1].update(range(copy["start"] - 1, copy["end"]))
    return letters


def truth_letters(sequence):
    return set(p for r in sequence["regions"] for p in range(r["start"], r["end"]))


def case_unit(case):
    units = [r["unit"] for s in case["sequences"] for r in s["regions"]]
    return collections.Counter(units).most_common(1)[0][0] if units else None


def unit_ok(found, unit):
    return found is not None and unit is not None and abs(found - unit) <= UNIT_TOLERANCE * unit


def score_run(case, run):
    """What one run says about one case: the set's p-values and verdict, per sequence its
    p-values and coverage, the reported width."""
    count = len(case["sequences"])
    letters = reported_letters(run, count)
    segments = {s["sequence"] - 1: s for s in run.get("segments", [])}
    out = dict(verdict=run.get("verdict"), width=field(run, "parameters.PatterWidth"), sequences=[],
               warnings=len(run.get("bench", {}).get("warnings", [])))
    for j, sequence in enumerate(case["sequences"]):
        truth = truth_letters(sequence)
        coverage = len(truth & letters[j]) / len(truth) if truth else None
        out["sequences"].append(dict(holds=sequence["holds"], coverage=coverage, segment=segments.get(j, {})))
    return out


def peer_scores(case, found):
    """Per tool: per sequence the coverage of its truth by the tool's regions and the period
    of the region covering the most truth letters; and whether it reports a repeat at all
    (peers.counts_as_repeat for tantan, any region for TRF)."""
    out = {}
    for tool in ("tantan", "trf"):
        regions = found.get(tool)
        if regions is None:
            continue
        rows = []
        for sequence, mine in zip(case["sequences"], regions):
            truth = truth_letters(sequence)
            best, covered = None, set()
            for r in mine:
                inside = truth & set(range(r["start"], r["end"]))
                covered |= inside
                if inside and (best is None or len(inside) > best[0]):
                    best = (len(inside), r["unit"])
            hits = [r for r in mine if tool == "trf" or peers.counts_as_repeat(r, case["type"])]
            rows.append(dict(coverage=len(covered) / len(truth) if truth else None,
                             unit=best[1] if best else None, any=bool(hits)))
        out[tool] = rows
    return out


# ---------------------------------------------------------------- tables

def share(values):
    values = [v for v in values if v is not None]
    return "-" if not values else f"{sum(values)}/{len(values)} ({100 * sum(values) / len(values):.0f} %)"


def mean(values):
    values = [v for v in values if v is not None]
    return "-" if not values else f"{statistics.mean(values):.2f}"


def table(head, rows, align=None):
    align = align or ["---"] + ["---:"] * (len(head) - 1)
    return "\n".join(["| " + " | ".join(head) + " |", "|" + "|".join(align) + "|"]
                     + ["| " + " | ".join(map(str, r)) + " |" for r in rows])


def p_name(dotted):
    return dotted.split(".", 1)[1] if dotted.startswith("significance.") else dotted


def sets_table(cases, results, columns, p_fields):
    """Per group and run column: for each p field the runs at p <= 0.05 and <= 0.01, and the
    verdicts."""
    head = ["group", "sets", "runs"]
    for p in p_fields:
        head += [f"{p_name(p)} <= 0.05", "<= 0.01"]
    head.append("verdicts")
    rows = []
    for group, members in groups(cases):
        for column in columns:
            runs = [r for c in members for r in results[c["name"], column]]
            row = [group, len(members), column]
            for p in p_fields:
                values = [field(r["run"], p) for r in runs]
                row += [share([v <= 0.05 if v is not None else None for v in values]),
                        share([v <= 0.01 if v is not None else None for v in values])]
            verdicts = collections.Counter(r["score"]["verdict"] for r in runs if r["score"]["verdict"])
            rows.append(row + [", ".join(f"{k} {n}" for k, n in sorted(verdicts.items())) or "-"])
    return table(head, rows, ["---", "---:", "---"] + ["---:"] * (len(head) - 3))


def sequences_table(cases, results, columns, seq_fields):
    """Per group and run column: for each sequence p field the sequences with the repeat at
    p <= 0.05 and those without at p > 0.05."""
    head = ["group", "with", "without", "runs"]
    for p in seq_fields:
        head += [f"{p}: with <= 0.05", "without > 0.05"]
    rows = []
    for group, members in groups(cases):
        seqs = [s for c in members for s in c["sequences"]]
        for column in columns:
            scored = [s for c in members for r in results[c["name"], column] for s in r["score"]["sequences"]]
            row = [group, sum(s["holds"] for s in seqs), sum(not s["holds"] for s in seqs), column]
            for p in seq_fields:
                values = [(s["holds"], s["segment"].get(p)) for s in scored]
                row += [share([v <= 0.05 for h, v in values if h and v is not None] or [None]),
                        share([v > 0.05 for h, v in values if not h and v is not None] or [None])]
            rows.append(row)
    return table(head, rows, ["---", "---:", "---:", "---"] + ["---:"] * (len(head) - 4))


def coverage_row(members, per_case):
    """[mean coverage, sequences covered >= FOUND, unit within 10 %, the same among the cases
    covered >= FOUND on average] over (case, [coverage per holding sequence], unit found)."""
    cov, found, unit, unit_found = [], [], [], []
    for c, seq_cov, width in per_case:
        cov += seq_cov
        found += [x >= FOUND for x in seq_cov]
        ok = unit_ok(width, case_unit(c))
        unit.append(ok)
        if seq_cov and statistics.mean(seq_cov) >= FOUND:
            unit_found.append(ok)
    return [mean(cov), share(found or [None]), share(unit or [None]), share(unit_found or [None])]


def coverage_table(cases, results, columns, found_peers):
    """Per group and run column (the tool's, then tantan's and TRF's): coverage and unit on
    the cases with a truth; for the peers also how many sequences without the repeat they
    leave without one."""
    head = ["group", "cases", "arrays", "runs", "coverage", f"covered >= {FOUND:.0%}", "unit ±10 %",
            "unit ±10 % where covered", "silent on sequences without"]
    rows = []
    for group, members in groups(cases):
        truth = [c for c in members if case_unit(c) is not None]
        holding = sum(s["holds"] for c in truth for s in c["sequences"])
        for column in columns:
            per_case = [(c, [s["coverage"] for s in r["score"]["sequences"] if s["holds"]], r["score"]["width"])
                        for c in truth for r in results[c["name"], column]]
            silent = [not s["segment"] for c in members for r in results[c["name"], column]
                      for s in r["score"]["sequences"] if not s["holds"]]
            rows.append([group, len(truth), holding, column] + coverage_row(truth, per_case)
                        + [share(silent or [None])])
        for tool in ("tantan", "trf"):
            per_case, silent = [], []
            for c in members:
                mine = found_peers.get(c["name"], {}).get(tool)
                if mine is None:
                    continue
                units = [p["unit"] for s, p in zip(c["sequences"], mine) if s["holds"] and p["unit"] is not None]
                if case_unit(c) is not None:
                    per_case.append((c, [p["coverage"] for s, p in zip(c["sequences"], mine) if s["holds"]],
                                     collections.Counter(units).most_common(1)[0][0] if units else None))
                silent += [not p["any"] for s, p in zip(c["sequences"], mine) if not s["holds"]]
            if per_case or silent:
                rows.append([group, len(truth), holding, "TRF" if tool == "trf" else tool]
                            + coverage_row(truth, per_case) + [share(silent or [None])])
    return table(head, rows, ["---", "---:", "---:", "---"] + ["---:"] * (len(head) - 4))


def time_table(cases, results, columns):
    """Per group and run column: the processor time of the runs in all and per run, and its
    ratio to the first column's over the cases that both columns ran."""
    def seconds(case, column):
        values = [field(r["run"], "statistics.runtimeSeconds") for r in results[case["name"], column]]
        return (None if not values or None in values else sum(values)), len(values)

    head = ["group", "sets", "runs", "CPU s", "CPU s per run", f"/ {columns[0]}"]
    rows = []
    for group, members in groups(cases):
        for column in columns:
            mine = [seconds(c, column) for c in members]
            total, runs = sum(t for t, _ in mine if t is not None), sum(n for t, n in mine if t is not None)
            paired = [(t, seconds(c, columns[0])[0]) for c, (t, _) in zip(members, mine) if t is not None]
            paired = [(t, f) for t, f in paired if f]
            ratio = f"{sum(t for t, _ in paired) / sum(f for _, f in paired):.2f}" if paired else "-"
            rows.append([group, len(members), column, f"{total:.0f}" if runs else "-",
                         f"{total / runs:.1f}" if runs else "-", ratio])
    return table(head, rows, ["---", "---:", "---"] + ["---:"] * (len(head) - 3))


def peers_negatives_line(cases, found_peers):
    flags = [p["any"] for c in cases for tool in ("tantan", "trf")
             for p in (found_peers.get(c["name"], {}).get(tool) or [])]
    return f"peers report a repeat by bench/peers.py's rule in {sum(flags)} of {len(flags)} (sequence, tool) pairs"


def groups(cases):
    order = []
    for c in cases:
        if c["group"] not in order:
            order.append(c["group"])
    return [(g, [c for c in cases if c["group"] == g]) for g in order]


# ---------------------------------------------------------------- main

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     usage="%(prog)s [KELVOR] [NAME=OPTIONS ...] [options]")
    parser.add_argument("positional", nargs="*", metavar="KELVOR | NAME=OPTIONS")
    parser.add_argument("--config", action="append", default=[], metavar="NAME=OPTIONS")
    parser.add_argument("--cache", default=os.path.join(HERE, "cache"))
    parser.add_argument("--corpus", default=",".join(CORPORA))
    parser.add_argument("--groups", help="only these groups (comma-separated)")
    parser.add_argument("--only", help="only these cases (comma-separated names)")
    parser.add_argument("--type", choices=["dna", "protein"], help="only the cases of this type")
    parser.add_argument("--widths", default="fixed,range")
    parser.add_argument("--seeds", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--p-field", action="append", dest="p_fields")
    parser.add_argument("--seq-p-field", action="append", dest="seq_p_fields")
    parser.add_argument("--rerun", action="store_true")
    parser.add_argument("--cached", action="store_true", help="run nothing: tables of the runs in the cache")
    parser.add_argument("--markdown")
    args = parser.parse_intermixed_args(argv)
    if not 1 <= args.jobs <= MAX_CORES:
        parser.error(f"--jobs must be 1 to {MAX_CORES}")
    kelvor = executable_of(parser, args.positional, HERE)
    try:
        configs = [parse_config(c) for c in (args.config + [p for p in args.positional if CONFIG_NAME.match(p)]
                                              or ["default=--null=19"])]
    except ValueError as error:
        parser.error(str(error))
    modes = args.widths.split(",")
    if not set(modes) <= {"fixed", "range"}:
        parser.error("--widths takes fixed, range or both")
    p_fields, seq_fields = args.p_fields or P_FIELDS, args.seq_p_fields or SEQ_P_FIELDS
    cache = os.path.abspath(args.cache)
    build = file_hash(kelvor)[:16]
    seeds = [1 + SEED_SPACING * k for k in range(args.seeds)]
    columns = [f"{c['name']}/{m}" for c in configs for m in modes]
    version = subprocess.run([kelvor, "--version"], capture_output=True, text=True).stdout.strip().splitlines()[0]
    out = [f"Command: `bench/tandem_bench.py {' '.join(shlex.quote(a) for a in argv)}`  ",
           f"Tool: {kelvor} ({version}, build {build}); seeds {', '.join(map(str, seeds))}; configurations: "
           + "; ".join(f"`{c['name']}` = `{' '.join(c['options']) or '(none)'}`" for c in configs)
           + f"; widths: {', '.join(modes)} (each case's suggestion)", ""]
    failures = []
    for corpus in args.corpus.split(","):
        folder = os.path.join(cache, "corpus", corpus)
        try:
            with open(os.path.join(folder, "cases.json")) as f:
                cases = json.load(f)
        except FileNotFoundError:
            parser.error(f"no corpus {corpus} in {os.path.join(cache, 'corpus')} (run bench/corpora.py)")
        if args.groups:
            cases = [c for c in cases if c["group"] in args.groups.split(",")]
        if args.only:
            cases = [c for c in cases if c["name"] in args.only.split(",")]
        if args.type:
            cases = [c for c in cases if c["type"] == args.type]
        if not cases:
            continue
        peers_path = os.path.join(folder, "peers.json")
        found_peers = {}
        if os.path.exists(peers_path):
            with open(peers_path) as f:
                found_peers = {name: peer_scores(next(c for c in cases if c["name"] == name), found)
                               for name, found in json.load(f)["cases"].items() if any(c["name"] == name for c in cases)}
        jobs = [(c, config, mode, seed) for c in cases for config in configs for mode in modes for seed in seeds]
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            runs = list(pool.map(lambda j: run_one(kelvor, build, cache, folder, *j, args.rerun, args.cached), jobs))
        results, missing = collections.defaultdict(list), collections.Counter()
        for (c, config, mode, seed), run in zip(jobs, runs):
            if run.get("missing"):
                missing[f"{config['name']}/{mode}", c["group"]] += 1
                continue
            if "error" in run:
                failures.append(f"{corpus}/{c['name']} {config['name']}/{mode} seed {seed}: {run['error']}")
                continue
            results[c["name"], f"{config['name']}/{mode}"].append(dict(run=run, score=score_run(c, run)))
        not_run = "".join(f" {column} not run on {n} cases of {group} (not in the cache)."
                          for (column, group), n in sorted(missing.items()))
        out += [f"## {corpus}", "", f"{len(cases)} cases; {peers_negatives_line(cases, found_peers)}.{not_run}", "",
                "Sets (share of runs with the whole result's p at or below the level):", "",
                sets_table(cases, results, columns, p_fields), "",
                "Sequences (per-sequence p of the segments):", "",
                sequences_table(cases, results, columns, seq_fields), ""]
        out += ["Coverage of the annotated arrays and the unit, beside tantan and TRF (the tool is "
                "silent on a sequence when it reports no segment there):", "",
                coverage_table(cases, results, columns, found_peers), "",
                "Processor time (the runs' own, --null included):", "",
                time_table(cases, results, columns), ""]
    return finish_tables(out, failures, args.markdown)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
