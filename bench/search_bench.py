#!/usr/bin/env python3
"""Search benchmark: runs KELVOR on a table of cases x configurations x seeds and prints, per
case and configuration, the planted state's score, the best, median and worst best score over
the seeds, how many seeds reached the planted score, the median coverage of the planted copies
and the median processor time.

    bench/search_bench.py [options]

  --kelvor PATH          the tool (default build/KELVOR beside this folder)
  --cases hard|FILE      the case table: hard (bench/hard_cases.py, the default) or a JSON list
                         of cases (as bench/real_sets.py writes; paths relative to the file)
  --only A,B             run only these cases (names)
  --config NAME:OPTIONS[:ITER]
                         a configuration (repeatable; default plain8:--chains=8 and
                         plain16:--chains=16): a name, extra tool options (any, split as a shell
                         would) and optionally ITER, the iterations: a number, or xF for F times
                         the case's own (e.g. thorough:--search=thorough --chains=8:x0.5)
  --equal-cpu TARGET=REF[*F]
                         equal processor time: per case, TARGET's iterations are scaled so that
                         its processor time is F (default 1) times REF's median on that case.
                         REF runs first; TARGET is then timed on the first seed at 1 and at its
                         own iterations, and its iterations set where the straight line through
                         the two meets the goal, re-timed and re-set up to twice more until
                         within 5% (repeatable; REF must not itself be a TARGET)
  --seeds S              seeds per case and configuration (default 5): 1, 10001, 20001, ... (far
                         apart, as chain k of a run uses seed + k)
  --jobs J               tool processes at once (default 4, at most 4)
  --threads T            --threads of each tool process (default 2)
  --tsv FILE, --markdown FILE   the table also as TSV (full precision) and as markdown
  --runs-tsv FILE        one line per run (seed, iterations, score, CPU, coverage, chains line)
  --keep DIR             keep inputs, truths and every run's files in DIR (default: a temporary
                         folder, removed at the end)

A case is a dict: "name", "about", "args" (SequenceType SequenceNumber PatterWidth
MaximumCopyNumber MaximumGapLength Epsilon_1 Epsilon_2 IterationNumber RunningMode, as on the
tool's command line) and either "planted" (bench/planted.py parameters; the input and its truth
are generated) or "input" (a file; optional "fasta": true, and "truth": a planted.py truth JSON,
or a file of lines "SEQUENCE<tab>START,START,..." giving each copy's 1-based start, or absent).

Per run: the best score is "maxLogPosterior" of --json (full precision); the processor time is
the child's user + system time from os.wait4 (all its threads); "reached" means best >= planted
- 1e-6; coverage is the fraction of planted copy letters that lie in reported copies (and
precision, in the runs TSV, the fraction of reported copy letters that lie in planted copies).
The planted state is the truth's segments, and for a sequence without the repeat the best single
copy given the others (score_state.complete_state). Cases without a truth show only scores and
the unit found. CPU time is per process, so running processes in parallel does not bias it.
"""
import argparse
import concurrent.futures
import json
import os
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

DEFAULT_CONFIGS = ["plain8:--chains=8", "plain16:--chains=16"]
REACH_TOLERANCE = 1e-6
SEED_SPACING = 10000
MAX_ITERATIONS = 2**31 - 1  # the tool's IterationNumber is a 32-bit integer


# ---------------------------------------------------------------- cases and their truth

def load_cases(spec):
    """(cases, folder their relative paths start from)."""
    if spec == "hard":
        import hard_cases
        return hard_cases.CASES, os.path.join(HERE, "..")
    with open(spec) as f:
        return json.load(f), os.path.dirname(os.path.abspath(spec))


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


# ---------------------------------------------------------------- configurations

def parse_config(text):
    """NAME:OPTIONS[:ITER] as (name, option list, iteration spec or None)."""
    name, _, rest = text.partition(":")
    iterations = None
    head, sep, tail = rest.rpartition(":")
    if sep and (tail.isdigit() or (tail.startswith("x") and is_number(tail[1:]))):
        rest, iterations = head, tail
    if not name:
        raise ValueError(f"configuration {text!r} has no name")
    return dict(name=name, options=shlex.split(rest), iterations=iterations)


def is_number(text):
    try:
        return float(text) > 0
    except ValueError:
        return False


def case_iterations(case, config):
    nominal = int(case["args"][7])
    spec = config["iterations"]
    if spec is None:
        return nominal
    if spec.startswith("x"):
        return max(1, round(nominal * float(spec[1:])))
    return int(spec)


def parse_equal_cpu(text):
    target, _, ref = text.partition("=")
    ref, _, factor = ref.partition("*")
    if not target or not ref:
        raise ValueError(f"--equal-cpu {text!r}: expected TARGET=REF[*F]")
    return target, ref, float(factor or 1.0)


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


# ---------------------------------------------------------------- the table

def summarize(case, config, runs, reference_cpu=None):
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
    if reference_cpu:
        row["cpu_ratio"] = row["cpu"] / reference_cpu
    return row


COLUMNS = [("case", "case"), ("config", "config"), ("iterations", "iters"), ("planted", "planted"),
           ("best", "best"), ("median", "median"), ("worst", "worst"), ("reached", "reached"),
           ("coverage", "cover"), ("cpu", "CPU s"), ("cpu_ratio", "CPU/ref"), ("found", "best run found")]


def cell(row, key, precise=False):
    value = row.get(key)
    if value is None:
        return "-"
    if key == "reached":
        return f"{value}/{row['runs'] - row['failed']}" + (f" ({row['failed']} failed)" if row["failed"] else "")
    if key in ("planted", "best", "median", "worst"):
        return repr(value) if precise else f"{value:.2f}"
    if key == "coverage":
        return repr(value) if precise else f"{value:.2f}"
    if key == "cpu":
        return repr(value) if precise else f"{value:.3f}"
    if key == "cpu_ratio":
        return repr(value) if precise else f"{value:.2f}"
    return str(value)


def format_text(rows):
    table = [[title for _, title in COLUMNS]] + [[cell(r, k) for k, _ in COLUMNS] for r in rows]
    widths = [max(len(line[i]) for line in table) for i in range(len(COLUMNS))]
    out = []
    for k, line in enumerate(table):
        out.append("  ".join(x.ljust(w) if i in (0, 1, len(COLUMNS) - 1) else x.rjust(w)
                             for i, (x, w) in enumerate(zip(line, widths))).rstrip())
        if k == 0:
            out.append("  ".join("-" * w for w in widths))
    return "\n".join(out)


def format_markdown(rows):
    out = ["| " + " | ".join(title for _, title in COLUMNS) + " |",
           "|" + "|".join("---" if i in (0, 1, len(COLUMNS) - 1) else "---:" for i in range(len(COLUMNS))) + "|"]
    for r in rows:
        out.append("| " + " | ".join(cell(r, k).replace("|", "\\|") for k, _ in COLUMNS) + " |")
    return "\n".join(out)


def format_tsv(rows):
    out = ["\t".join(k for k, _ in COLUMNS)]
    for r in rows:
        out.append("\t".join(cell(r, k, precise=True) for k, _ in COLUMNS))
    return "\n".join(out)


RUN_COLUMNS = ["case", "config", "seed", "iterations", "status", "best", "reached", "coverage",
               "precision", "cpu", "copies", "consensus", "chains_line"]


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
        mine = [r for r in rows if r["config"] == config["name"] and r.get("reached") is not None]
        good = [r for r in mine if r["reached"] >= need]
        cpu = sum(r["cpu"] for r in rows if r["config"] == config["name"] and r["cpu"] is not None)
        lines.append(f"{config['name']}: planted score reached by at least {need} of {seeds} seeds on "
                     f"{len(good)} of {len(mine)} planted cases; sum of median CPU {cpu:.2f} s")
    return lines


# ---------------------------------------------------------------- main

def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kelvor", default=os.path.join(HERE, "..", "build", "KELVOR"))
    parser.add_argument("--cases", default="hard")
    parser.add_argument("--only")
    parser.add_argument("--config", action="append")
    parser.add_argument("--equal-cpu", action="append", default=[])
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--tsv")
    parser.add_argument("--markdown")
    parser.add_argument("--runs-tsv")
    parser.add_argument("--keep")
    args = parser.parse_args(argv)
    if not 1 <= args.jobs <= 4:
        parser.error("--jobs must be 1 to 4")
    kelvor = os.path.abspath(args.kelvor)
    if not os.access(kelvor, os.X_OK):
        parser.error(f"no executable at {kelvor} (make build)")
    try:
        configs = [parse_config(c) for c in (args.config or DEFAULT_CONFIGS)]
        equal = {t: (r, f) for t, r, f in map(parse_equal_cpu, args.equal_cpu)}
    except ValueError as error:
        parser.error(str(error))
    names = [c["name"] for c in configs]
    for target, (ref, _) in equal.items():
        if target not in names or ref not in names or ref in equal:
            parser.error(f"--equal-cpu {target}={ref}: both must be configurations, {ref} not a target")
    cases, base = load_cases(args.cases)
    if args.only:
        wanted = args.only.split(",")
        cases = [c for c in cases if c["name"] in wanted]
        missing = set(wanted) - {c["name"] for c in cases}
        if missing:
            parser.error(f"no case named {', '.join(sorted(missing))}")
    seeds = [1 + SEED_SPACING * i for i in range(args.seeds)]

    root = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="search_bench.")
    try:
        prepared = [prepare_case(c, base, os.path.join(root, c["name"])) for c in cases]
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            run = lambda jobs: run_all(pool, kelvor, jobs, args.threads, root)  # noqa: E731
            free = [c for c in configs if c["name"] not in equal]
            results = run([(case, config, seed, case_iterations(case, config), "")
                           for case in prepared for config in free for seed in seeds])
            reference_cpu = {}
            for case in prepared:
                for config in free:
                    cpu = [r["cpu"] for r in results if r["case"] == case["name"] and r["config"] == config["name"]]
                    reference_cpu[case["name"], config["name"]] = statistics.median(cpu)
            targets = [c for c in configs if c["name"] in equal]
            if targets:
                results += scaled_runs(run, prepared, targets, equal, reference_cpu, seeds)
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)

    rows = []
    for case in prepared:
        for config in configs:
            mine = [r for r in results if r["case"] == case["name"] and r["config"] == config["name"]
                    and not r.get("calibration")]
            ref = equal.get(config["name"])
            rows.append(summarize(case, config, mine, reference_cpu[case["name"], ref[0]] if ref else None))
    print(format_text(rows))
    for line in summary_lines(rows, configs, args.seeds):
        print(line)
    for target, (ref, factor) in equal.items():
        print(f"{target}: iterations scaled per case to {factor:g} x the median CPU time of {ref} "
              f"(CPU/ref is the achieved ratio of medians)")
    failures = [r for r in results if "error" in r]
    told = set()
    for r in failures:
        if (r["case"], r["config"], r["error"][0]) not in told:
            told.add((r["case"], r["config"], r["error"][0]))
            print(f"FAILED {r['case']} {r['config']} seed {r['seed']}: {r['error'][0]}", file=sys.stderr)
    for path, text in ((args.tsv, format_tsv(rows)), (args.markdown, format_markdown(rows)),
                       (args.runs_tsv, format_runs(results))):
        if path:
            with open(path, "w") as f:
                f.write(text + "\n")
    return 1 if failures else 0


def scaled_runs(run, prepared, targets, equal, reference_cpu, seeds, rounds=3):
    """Equal processor time: per case and target, timing runs on the first seed at 1 iteration
    and at the configuration's own iterations, then up to `rounds` - 1 more at the iterations
    where the line through (1 iteration, its CPU) and the last timing meets factor x the
    reference's median CPU (stopping within 5%); then every seed at the last such count."""
    pairs = [(case, config) for case in prepared for config in targets]
    goal = {(c["name"], t["name"]): equal[t["name"]][1] * reference_cpu[c["name"], equal[t["name"]][0]]
            for c, t in pairs}
    timed = run([(c, t, seeds[0], 1, "calibrate1-") for c, t in pairs])
    base = {(r["case"], r["config"]): r for r in timed}
    latest = {(c["name"], t["name"]): case_iterations(c, t) for c, t in pairs}
    open_pairs = pairs
    for _ in range(rounds):
        results = run([(c, t, seeds[0], latest[c["name"], t["name"]], f"calibrate{latest[c['name'], t['name']]}-")
                       for c, t in open_pairs])
        timed += results
        still = []
        for (c, t), r in zip(open_pairs, results):
            key, one = (c["name"], t["name"]), base[c["name"], t["name"]]
            if "error" in r or "error" in one or abs(r["cpu"] - goal[key]) <= 0.05 * goal[key]:
                continue  # a failing configuration runs (and fails) at its own iterations
            slope = max(r["cpu"] - one["cpu"], 1e-9) / max(r["iterations"] - 1, 1)
            latest[key] = min(MAX_ITERATIONS, max(1, round(1 + (goal[key] - one["cpu"]) / slope)))
            still.append((c, t))
        open_pairs = still
        if not open_pairs:
            break
    for r in timed:
        r["calibration"] = True
    return timed + run([(c, t, seed, latest[c["name"], t["name"]], "") for c, t in pairs for seed in seeds])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
