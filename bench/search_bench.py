#!/usr/bin/env python3
"""Search benchmark: KELVOR on a table of cases with known truth x configurations x seeds, at
equal processor time, as a Markdown table.

    bench/search_bench.py KELVOR [NAME=OPTIONS ...] [options]

Examples (from the repository's top folder, the tool built into build/):

    bench/search_bench.py build/KELVOR plain1=--chains=1 plain8=--chains=8
    bench/search_bench.py build/KELVOR plain=--search=plain thorough=--search=thorough \
        'thorough8=--search=thorough --chains=8' --cpu-factor 2 --markdown search.md
    bench/real_sets.py && bench/search_bench.py build/KELVOR --cases hard,real
    bench/search_bench.py build/KELVOR --quick --only prot-kpgkedgn,dna-ca-microsat

KELVOR is the executable (default build/KELVOR). Each NAME=OPTIONS is a configuration: a name
and the extra tool options it runs with, split as a shell would ("plain=" for none; default
plain1=--chains=1 plain8=--chains=8). Every case runs with every configuration and every seed
(--seed=1, 10001, 20001, ...: far apart, as chain k of a run uses seed + k).

Equal processor time: the reference configuration (the first, or --reference NAME) runs with the
case's own IterationNumber; its median processor time over the seeds is the case's budget. Every
other configuration gets its IterationNumber scaled, per case, so that its median processor
time over the seeds is at most --cpu-factor F (default 1) times the budget: timed at 1 iteration
(first seed) and with every seed at the case's own iterations, then at the count where the line
through the nearest timings meets 0.92 F x budget, up to 5 rounds, until the median lies within
[0.85, 0.97] F x budget (a margin for timing noise); the runs of the round that got there are
the results.
--unscaled NAME,... runs those configurations at the case's own iterations instead (their
processor time is still shown). --iterations-scale S multiplies every case's own IterationNumber
by S (a larger or smaller budget for every configuration). The table shows the measured median
processor times and their ratio to the budget, so a configuration that went over is visible.

Options:
  --config NAME=OPTIONS  a configuration given as an option (repeatable); these come before the
                         positional ones, so the first --config is the default reference
  --reference NAME       the configuration whose processor time is the budget (default: the first)
  --cpu-factor F         scaled configurations get at most F x the budget (default 1)
  --unscaled A,B         configurations run at the case's own iterations, not scaled
  --iterations-scale S   multiply every case's IterationNumber by S (default 1)
  --cases LIST           comma-separated case tables: hard (bench/hard_cases.py, the default),
                         real (bench/cache/real/cases.json, written by bench/real_sets.py from
                         Debian packages), or a JSON file of cases (paths relative to the file)
  --only A,B             only these cases (names)
  --seeds S              seeds per case and configuration (default 5)
  --quick                3 seeds, and the hard table's cases only: a look, not a result
  --jobs J               tool processes at once (default 4); J x --threads may not pass 4 cores
  --threads T            --threads of each tool process (default 1)
  --markdown FILE        the tables (and the command line) as Markdown; also printed
  --tsv FILE             the per-configuration rows as TSV, full precision
  --runs-tsv FILE        one line per run (seed, iterations, score, CPU, coverage, chains line)
  --keep DIR             keep inputs, truths and every run's files in DIR (default: a temporary
                         folder, removed at the end)

Output, per case: the planted state's score ("planted": the truth's segments scored by
bench/score_state.py with the tool's log posterior; for a sequence without the repeat, its best
single copy given the others), and per configuration the best score over the seeds, how many
seeds reached the planted score or better ("reached": best >= planted - 1e-6 nats), and the
median processor time with its ratio to the budget and the iterations run. A second table has,
per case and configuration, the median and worst best score, the median coverage (fraction of
planted copy letters inside reported copies) and the unit the best run found. Real sets have no
truth: their "planted" column is a reference state built without the tool (bench/real_sets.py),
a lower bound for the optimum, not the optimum.

A case is a dict: "name", "about", "args" (SequenceType SequenceNumber PatterWidth
MaximumCopyNumber MaximumGapLength Epsilon_1 Epsilon_2 IterationNumber RunningMode, as on the
tool's command line) and either "planted" (bench/planted.py parameters; the input and its truth
are generated) or "input" (a file; optional "fasta": true, and "truth": a planted.py truth JSON,
or a file of lines "SEQUENCE<tab>START,START,..." giving each copy's 1-based start, or absent).

Per run: the best score is "maxLogPosterior" of --json (full precision); the processor time is
the child's user + system time from os.wait4 (all its threads), so running processes side by
side does not bias it (a busy machine still slows caches a little). Every reported best state
is rescored with bench/score_state.py; a run where the two differ by more than 1e-9 relative
counts as failed. Exit status 1 if any run failed (its row shows the failures).
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import planted  # noqa: E402
import score_state  # noqa: E402

DEFAULT_CONFIGS = ["plain1=--chains=1", "plain8=--chains=8"]
MAX_CORES = 4  # the benchmark shares the machine
QUICK_SEEDS = 3
REACH_TOLERANCE = 1e-6
# Scaled configurations aim at AIM x the goal and stop within [LOW, HIGH] x the goal, a margin
# below it for the timing noise of runs of a tenth of a second.
AIM, LOW, HIGH = 0.92, 0.85, 0.97
SCORER_TOLERANCE = 1e-9  # relative, as bench/check_scorer.py
SEED_SPACING = 10000
MAX_ITERATIONS = 2**31 - 1  # the tool's IterationNumber is a 32-bit integer


# ---------------------------------------------------------------- cases and their truth

REAL_CASES = os.path.join(HERE, "cache", "real", "cases.json")


def load_cases(tables):
    """[(case, folder its relative paths start from)] of a comma-separated list of tables."""
    out = []
    for table in tables.split(","):
        if table == "hard":
            import hard_cases
            out += [(c, os.path.join(HERE, "..")) for c in hard_cases.CASES]
            continue
        path = REAL_CASES if table == "real" else table
        if not os.path.exists(path):
            hint = " (run bench/real_sets.py first)" if table == "real" else ""
            raise ValueError(f"no case table {path}{hint}")
        with open(path) as f:
            out += [(c, os.path.dirname(os.path.abspath(path))) for c in json.load(f)]
    return out


def truth_from_copy_starts(path, W, count):
    """Segments from lines 'SEQUENCE<tab>START,START,...' (1-based copy starts)."""
    segments = [None] * count
    with open(path) as f:
        for line in f:
            if not line.strip():
                continue
            j, starts = line.split()
            starts = [int(x) - 1 for x in starts.split(",")]
            gaps = [b - a - W for a, b in zip(starts, starts[1:])]
            segments[int(j) - 1] = (starts[0], gaps)
    return segments


def prepare_case(case, base, folder):
    """Writes the case's input into folder; returns a dict with its paths, tool arguments,
    truth segments (or None) and planted score (or None)."""
    args = case["args"].split()
    sequence_type, count, W = int(args[0]), int(args[1]), int(args[2])
    epsilon_1, epsilon_2 = float(args[5]), float(args[6])
    fasta = bool(case.get("fasta"))
    os.makedirs(folder, exist_ok=True)
    truth = None
    if "planted" in case:
        names, sequences, truth_doc = planted.generate(**case["planted"])
        path = os.path.join(folder, "input.fa" if fasta else "input.txt")
        planted.write_set(path, os.path.join(folder, "truth.json"), names, sequences, truth_doc, fasta)
        truth = score_state.segments_of_truth(truth_doc)
    else:
        path = os.path.normpath(os.path.join(base, case["input"]))
        if case.get("truth"):
            truth_path = os.path.normpath(os.path.join(base, case["truth"]))
            if truth_path.endswith(".json"):
                with open(truth_path) as f:
                    truth = score_state.segments_of_truth(json.load(f))
            else:
                truth = truth_from_copy_starts(truth_path, W, count)
    sequences = score_state.read_sequences(path, count, fasta)
    prepared = dict(name=case["name"], about=case.get("about", ""), path=path, fasta=fasta, args=args,
                    sequences=sequences, sequence_type=sequence_type, W=W, truth=None, planted=None,
                    planted_letters=None)
    if truth is not None:
        truth = truth[:count]
        M, G = int(args[3]), int(args[4])
        for j, segment in enumerate(truth):
            if segment is not None and (len(segment[1]) + 1 > M or any(g > G for g in segment[1])):
                raise ValueError(f"case {case['name']}: the truth of sequence {j + 1} needs more copies "
                                 f"or longer gaps than MaximumCopyNumber {M} / MaximumGapLength {G}")
        state = score_state.complete_state(sequences, sequence_type, W, truth, epsilon_1, epsilon_2)
        prepared["planted"] = score_state.log_posterior(sequences, sequence_type, W, state, epsilon_1, epsilon_2)
        prepared["truth"] = truth
        prepared["planted_letters"] = copy_letters(truth, W)
    return prepared


def copy_letters(segments, W):
    """The set of (sequence, position) of every copy letter of the segments (None skipped)."""
    letters = set()
    for j, segment in enumerate(segments):
        if segment is None:
            continue
        for position in score_state.copy_positions(segment, W):
            letters.update((j, position + p) for p in range(W))
    return letters


# ---------------------------------------------------------------- one run

def run_tool(kelvor, case, config, seed, iterations, threads, folder):
    """Runs the tool once in folder; returns a dict with score, CPU seconds and what it found."""
    os.makedirs(folder, exist_ok=True)
    args = list(case["args"])
    args[7] = str(iterations)
    command = [kelvor, *config["options"], f"--seed={seed}", f"--threads={threads}", "--json=run.json"]
    if case["fasta"]:
        command.append("--fasta")
    command += [case["path"], "report.txt", *args]
    with open(os.path.join(folder, "stderr.txt"), "w") as err:
        child = subprocess.Popen(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
    result = dict(case=case["name"], config=config["name"], seed=seed, iterations=iterations,
                  cpu=usage.ru_utime + usage.ru_stime, status=child.returncode)
    with open(os.path.join(folder, "stderr.txt")) as f:
        stderr = f.read()
    result["chains_line"] = next((line.split("; ")[-1] for line in stderr.splitlines()
                                  if "chains reached" in line), "")
    if child.returncode != 0:
        result["error"] = stderr.strip().splitlines()[-1:] or [f"status {child.returncode}"]
        return result
    with open(os.path.join(folder, "run.json")) as f:
        run = json.load(f)
    result["best"] = run["statistics"]["maxLogPosterior"]
    result["consensus"] = run["motif"]["consensus"]
    segments = score_state.segments_of_run(run)
    # Every reported state rescored: the planted score is only comparable if the scorer agrees.
    rescored = score_state.log_posterior(case["sequences"], case["sequence_type"], case["W"], segments,
                                         float(args[5]), float(args[6]))
    if abs(rescored - result["best"]) > SCORER_TOLERANCE * max(1.0, abs(result["best"])):
        result["error"] = [f"score_state.py gives {rescored!r} for the reported state, the tool {result['best']!r}"]
    result["copies"] = sum(len(g) + 1 for _, g in segments)
    if case["planted_letters"] is not None:
        found = copy_letters(segments, case["W"])
        common = len(found & case["planted_letters"])
        result["coverage"] = common / max(1, len(case["planted_letters"]))
        result["precision"] = common / max(1, len(found))
        result["reached"] = result["best"] >= case["planted"] - REACH_TOLERANCE
    return result


def run_all(pool, kelvor, jobs, threads, root):
    """Runs (case, config, seed, iterations, tag) jobs in the pool; returns their results."""
    futures = []
    for case, config, seed, iterations, tag in jobs:
        folder = os.path.join(root, case["name"], config["name"], f"{tag}seed{seed}")
        futures.append(pool.submit(run_tool, kelvor, case, config, seed, iterations, threads, folder))
    return [f.result() for f in futures]


# ---------------------------------------------------------------- configurations

CONFIG_NAME = re.compile(r"^[A-Za-z0-9_.+-]+=")


def executable_of(parser, positional, here):
    """The one executable among the positional arguments that are not NAME=OPTIONS (default
    build/KELVOR beside here's folder); a parser error when there are several or it cannot run."""
    paths = [p for p in positional if not CONFIG_NAME.match(p)]
    if len(paths) > 1:
        parser.error(f"one executable expected, got {', '.join(paths)}")
    kelvor = os.path.abspath(paths[0] if paths else os.path.join(here, "..", "build", "KELVOR"))
    if not os.access(kelvor, os.X_OK):
        parser.error(f"no executable at {kelvor} (make build)")
    return kelvor

def finish_tables(out, failures, markdown):
    """Prints the lines of out (and the failed runs after them), writes them to markdown when
    given, and returns the exit status: 1 when a run failed."""
    if failures:
        out = out + ["Failed runs:", ""] + [f"- {f}" for f in failures] + [""]
    text = "\n".join(out)
    print(text)
    if markdown:
        with open(markdown, "w") as f:
            f.write(text + "\n")
    return 1 if failures else 0


def parse_config(text):
    """NAME=OPTIONS as {name, options (a list)}."""
    if not CONFIG_NAME.match(text):
        raise ValueError(f"configuration {text!r}: expected NAME=OPTIONS (NAME of letters, digits, _.+-)")
    name, _, options = text.partition("=")
    return dict(name=name, options=shlex.split(options))


ITERATION_SCALE = [1.0]  # --iterations-scale


def nominal_iterations(case):
    """The case's IterationNumber (times --iterations-scale): what the reference runs."""
    return min(MAX_ITERATIONS, max(1, round(int(case["args"][7]) * ITERATION_SCALE[0])))


# ---------------------------------------------------------------- equal processor time

def scaled_runs(run, prepared, scaled, reference_cpu, factor, seeds, rounds=5):
    """The runs of every scaled configuration, every seed, at the iterations that put its median
    processor time over the seeds within [LOW, HIGH] x factor x the reference's median on that
    case. Per case and configuration: the first seed at 1 iteration, then every seed at the
    case's own iterations, then at the count where the line through the two nearest timings
    around AIM x the goal (or through 1 iteration and the latest) meets it, up to `rounds`
    times; the first count within the window gives the results, else the largest count tried
    whose median is at most HIGH x the goal (else the smallest tried). The other timings are
    returned too, marked as calibration."""
    pairs = [(c, t) for c in prepared for t in scaled]
    key_of = lambda c, t: (c["name"], t["name"])  # noqa: E731
    goal = {key_of(c, t): factor * reference_cpu[c["name"]] for c, t in pairs}
    timed = run([(c, t, seeds[0], 1, "calibrate1-") for c, t in pairs])
    points = {(r["case"], r["config"]): [(1, r["cpu"])] for r in timed}
    failing = {(r["case"], r["config"]) for r in timed if "error" in r}
    tried = {key_of(c, t): {} for c, t in pairs}  # iterations -> runs of every seed
    latest = {key_of(c, t): nominal_iterations(c) for c, t in pairs}
    open_pairs = pairs
    for _ in range(rounds):
        jobs = [(c, t, seed, latest[key_of(c, t)], "") for c, t in open_pairs for seed in seeds]
        results = run(jobs)
        still = []
        for k, (c, t) in enumerate(open_pairs):
            key, n = key_of(c, t), latest[key_of(c, t)]
            mine = results[k * len(seeds):(k + 1) * len(seeds)]
            tried[key][n] = mine
            cpu = statistics.median(r["cpu"] for r in mine)
            points[key].append((n, cpu))
            if key in failing or any("error" in r for r in mine) or LOW * goal[key] <= cpu <= HIGH * goal[key]:
                latest[key] = n
                continue  # a failing configuration runs (and fails) at the case's iterations
            aim = AIM * goal[key]
            below = max((p for p in points[key] if p[1] <= aim), default=None)
            above = min((p for p in points[key] if p[1] > aim), default=None)
            (n0, c0), (n1, c1) = (below, above) if below and above else (points[key][0], (n, cpu))
            slope = max(c1 - c0, 1e-9) / max(n1 - n0, 1)
            guess = min(MAX_ITERATIONS, max(1, round(n0 + (aim - c0) / slope)))
            if guess in tried[key]:
                continue
            latest[key] = guess
            still.append((c, t))
        open_pairs = still
        if not open_pairs:
            break
    chosen, out = {}, []
    for c, t in pairs:
        key = key_of(c, t)
        medians = {n: statistics.median(r["cpu"] for r in runs) for n, runs in tried[key].items()}
        inside = [n for n, m in medians.items() if LOW * goal[key] <= m <= HIGH * goal[key]]
        under = [n for n, m in medians.items() if m <= HIGH * goal[key]]
        chosen[key] = (latest[key] if latest[key] in inside else max(under) if under else min(medians))
        for n, runs in tried[key].items():
            if n != chosen[key]:
                for r in runs:
                    r["calibration"] = True
            out += runs
    for r in timed:
        r["calibration"] = True
    return timed + out


# ---------------------------------------------------------------- the tables

def summarize(case, config, runs, budget):
    scores = [r["best"] for r in runs if "best" in r]
    row = dict(case=case["name"], config=config["name"], iterations=runs[0]["iterations"] if runs else None,
               planted=case["planted"], runs=len(runs), failed=sum("error" in r for r in runs),
               cpu=statistics.median(r["cpu"] for r in runs) if runs else None)
    if scores:
        best_run = max((r for r in runs if "best" in r), key=lambda r: r["best"])
        row.update(best=max(scores), median=statistics.median(scores), worst=min(scores),
                   found=f"{best_run['consensus']} ({best_run['copies']} copies)")
    if case["planted"] is not None and scores:
        row["reached"] = sum(bool(r.get("reached")) for r in runs)
        row["coverage"] = statistics.median(r["coverage"] for r in runs if "coverage" in r)
    if budget and row["cpu"] is not None:
        row["cpu_ratio"] = row["cpu"] / budget
    return row


def reached_cell(row):
    if row.get("reached") is None:
        return "-" if not row["failed"] else f"{row['failed']} failed"
    done = row["runs"] - row["failed"]
    return f"{row['reached']}/{done}" + (f" ({row['failed']} failed)" if row["failed"] else "")


def score_cell(value, precise=False):
    if value is None:
        return "-"
    return repr(value) if precise else f"{value:.2f}"


def cpu_cell(row):
    if row["cpu"] is None:
        return "-"
    return f"{row['cpu']:.3f} ({row.get('cpu_ratio', 0):.2f}x, {row['iterations']} it)"


def wide_table(prepared, configs, rows):
    """One line per case: planted score, then per configuration best, reached, CPU."""
    by = {(r["case"], r["config"]): r for r in rows}
    head = ["case", "W", "planted"]
    for c in configs:
        head += [f"{c['name']} best", f"{c['name']} reached", f"{c['name']} CPU s (x budget, iters)"]
    out = ["| " + " | ".join(head) + " |", "|---|---:|---:|" + "---:|---:|---:|" * len(configs)]
    for case in prepared:
        line = [case["name"], str(case["W"]), score_cell(case["planted"])]
        for c in configs:
            r = by[case["name"], c["name"]]
            line += [score_cell(r.get("best")), reached_cell(r), cpu_cell(r)]
        out.append("| " + " | ".join(line) + " |")
    return "\n".join(out)


def detail_table(rows):
    head = ["case", "config", "median", "worst", "cover", "best run found"]
    out = ["| " + " | ".join(head) + " |", "|---|---|---:|---:|---:|---|"]
    for r in rows:
        cover = "-" if r.get("coverage") is None else f"{r['coverage']:.2f}"
        out.append("| " + " | ".join([r["case"], r["config"], score_cell(r.get("median")),
                                      score_cell(r.get("worst")), cover, r.get("found", "-")]) + " |")
    return "\n".join(out)


def cases_table(prepared):
    out = ["| case | arguments | what |", "|---|---|---|"]
    for case in prepared:
        out.append(f"| {case['name']} | `{' '.join(case['args'])}` | {case['about'].replace('|', '/')} |")
    return "\n".join(out)


TSV_COLUMNS = ["case", "config", "iterations", "planted", "best", "median", "worst", "reached", "runs",
               "failed", "coverage", "cpu", "cpu_ratio", "found"]


def format_tsv(rows):
    out = ["\t".join(TSV_COLUMNS)]
    for r in rows:
        out.append("\t".join(repr(r[k]) if isinstance(r.get(k), float) else str(r.get(k, "")) for k in TSV_COLUMNS))
    return "\n".join(out)


RUN_COLUMNS = ["case", "config", "seed", "iterations", "status", "best", "reached", "coverage",
               "precision", "cpu", "copies", "consensus", "chains_line", "calibration"]


def format_runs(results):
    out = ["\t".join(RUN_COLUMNS)]
    for r in results:
        out.append("\t".join(repr(r[k]) if isinstance(r.get(k), float) else str(r.get(k, "")) for k in RUN_COLUMNS))
    return "\n".join(out)


def summary_lines(rows, configs, seeds):
    """Per configuration: the planted cases reached by at least 4 of 5 seeds (scaled to S)."""
    need = -(-4 * seeds // 5)
    lines = []
    for config in configs:
        mine = [r for r in rows if r["config"] == config["name"] and r["planted"] is not None]
        good = [r for r in mine if (r.get("reached") or 0) >= need]
        failed = sum(1 for r in rows if r["config"] == config["name"] and r["failed"])
        ratios = [r["cpu_ratio"] for r in rows if r["config"] == config["name"] and r.get("cpu_ratio")]
        cpu = f"; CPU / budget {min(ratios):.2f} to {max(ratios):.2f}" if ratios else ""
        lines.append(f"- {config['name']}: planted score reached in at least {need} of {seeds} seeds on "
                     f"{len(good)} of {len(mine)} cases with a planted state{cpu}"
                     + (f"; failed runs on {failed} cases" if failed else ""))
    return lines


# ---------------------------------------------------------------- main

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     usage="%(prog)s [KELVOR] [NAME=OPTIONS ...] [options]")
    parser.add_argument("positional", nargs="*", metavar="KELVOR | NAME=OPTIONS")
    parser.add_argument("--kelvor", help="the executable (instead of the first positional argument)")
    parser.add_argument("--config", action="append", default=[], metavar="NAME=OPTIONS",
                        help="a configuration (for options starting with --, e.g. --config='p8=--chains=8')")
    parser.add_argument("--reference")
    parser.add_argument("--cpu-factor", type=float, default=1.0)
    parser.add_argument("--unscaled", default="")
    parser.add_argument("--iterations-scale", type=float, default=1.0)
    parser.add_argument("--cases", default="hard")
    parser.add_argument("--only")
    parser.add_argument("--seeds", type=int)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--tsv")
    parser.add_argument("--markdown")
    parser.add_argument("--runs-tsv")
    parser.add_argument("--keep")
    args = parser.parse_intermixed_args(argv)
    if args.jobs < 1 or args.threads < 1 or args.jobs * args.threads > MAX_CORES:
        parser.error(f"--jobs x --threads must be 1 to {MAX_CORES} (the machine is shared)")
    if args.cpu_factor <= 0 or args.iterations_scale <= 0:
        parser.error("--cpu-factor and --iterations-scale must be positive")
    ITERATION_SCALE[0] = args.iterations_scale
    kelvor_paths = [p for p in args.positional if not CONFIG_NAME.match(p)]
    config_texts = args.config + [p for p in args.positional if CONFIG_NAME.match(p)]
    if args.kelvor:
        kelvor_paths.insert(0, args.kelvor)
    if len(kelvor_paths) > 1:
        parser.error(f"one executable expected, got {', '.join(kelvor_paths)}")
    kelvor = os.path.abspath(kelvor_paths[0] if kelvor_paths else os.path.join(HERE, "..", "build", "KELVOR"))
    if not os.access(kelvor, os.X_OK):
        parser.error(f"no executable at {kelvor} (make build)")
    try:
        configs = [parse_config(c) for c in (config_texts or DEFAULT_CONFIGS)]
        cases = load_cases("hard" if args.quick else args.cases)
    except ValueError as error:
        parser.error(str(error))
    names = [c["name"] for c in configs]
    if len(set(names)) != len(names):
        parser.error("configuration names must differ")
    reference = args.reference or names[0]
    unscaled = set(filter(None, args.unscaled.split(",")))
    for name in unscaled | {reference}:
        if name not in names:
            parser.error(f"no configuration named {name}")
    if args.only:
        wanted = args.only.split(",")
        cases = [(c, b) for c, b in cases if c["name"] in wanted]
        missing = set(wanted) - {c["name"] for c, _ in cases}
        if missing:
            parser.error(f"no case named {', '.join(sorted(missing))}")
    seed_count = args.seeds or (QUICK_SEEDS if args.quick else 5)
    seeds = [1 + SEED_SPACING * i for i in range(seed_count)]

    root = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="search_bench.")
    try:
        try:
            prepared = [prepare_case(c, base, os.path.join(root, c["name"])) for c, base in cases]
        except ValueError as error:
            parser.error(str(error))
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            run = lambda jobs: run_all(pool, kelvor, jobs, args.threads, root)  # noqa: E731
            free = [c for c in configs if c["name"] == reference or c["name"] in unscaled]
            scaled = [c for c in configs if c not in free]
            results = run([(case, config, seed, nominal_iterations(case), "")
                           for case in prepared for config in free for seed in seeds])
            reference_cpu = {case["name"]: statistics.median(
                r["cpu"] for r in results if r["case"] == case["name"] and r["config"] == reference)
                for case in prepared}
            if scaled:
                results += scaled_runs(run, prepared, scaled, reference_cpu, args.cpu_factor, seeds)
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)

    rows = []
    for case in prepared:
        for config in configs:
            mine = [r for r in results if r["case"] == case["name"] and r["config"] == config["name"]
                    and not r.get("calibration")]
            rows.append(summarize(case, config, mine, reference_cpu[case["name"]]))

    version = subprocess.run([kelvor, "--version"], capture_output=True, text=True).stdout.strip()
    command = "bench/search_bench.py " + " ".join(shlex.quote(a) for a in argv)
    budget = (f"budget per case: the median processor time of `{reference}` at the case's own "
              f"IterationNumber; " + (f"{', '.join(t['name'] for t in scaled)} scaled to at most "
                                      f"{args.cpu_factor:g} x budget" if scaled else "nothing scaled")
              + (f"; {', '.join(sorted(unscaled))} unscaled" if unscaled else ""))
    configs_text = "; ".join(f"`{c['name']}` = `{' '.join(c['options']) or '(no extra option)'}`" for c in configs)
    text = "\n".join([
        f"Command: `{command}`  ",
        f"Tool: {kelvor} ({version}); {seed_count} seeds ({', '.join(map(str, seeds))}); "
        f"{args.jobs} processes x {args.threads} threads  ",
        f"Configurations: {configs_text}  ",
        f"Equal processor time: {budget}.",
        "",
        wide_table(prepared, configs, rows),
        "",
        *summary_lines(rows, configs, seed_count),
        "",
        "Per case and configuration:",
        "",
        detail_table(rows),
        "",
        "Cases:",
        "",
        cases_table(prepared),
    ])
    print(text)
    failures = [r for r in results if "error" in r]
    told = set()
    for r in failures:
        if (r["case"], r["config"], r["error"][0]) not in told:
            told.add((r["case"], r["config"], r["error"][0]))
            print(f"FAILED {r['case']} {r['config']} seed {r['seed']}: {r['error'][0]}", file=sys.stderr)
    for path, content in ((args.tsv, format_tsv(rows)), (args.markdown, text), (args.runs_tsv, format_runs(results))):
        if path:
            with open(path, "w") as f:
                f.write(content + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
