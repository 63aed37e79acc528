#!/usr/bin/env python3
"""Settling benchmark: with the named form's defaults, how often a run's chains end apart (the
unsettled warning), whether three seeds report the same segments, and the iterations and
processor time, for the automatic iteration count beside a fixed one, as Markdown tables.

    bench/settle_bench.py [KELVOR] [NAME=OPTIONS ...] [options]

Examples (from the repository's top folder; bench/real_sets.py and bench/corpora.py first):

    bench/settle_bench.py build/KELVOR --jobs 6 --markdown /tmp/settle.md
    bench/settle_bench.py build/KELVOR --variants --jobs 6
    bench/settle_bench.py build/KELVOR auto= 'rungs4=--rungs=4' --tables hard,real

KELVOR is the executable (default build/KELVOR). Each NAME=OPTIONS is a configuration, the extra
options split as a shell would; the default ones are fixed1000=--iterations=1000 (the count of
the defaults before it was automatic) and auto= (the defaults: --iterations=auto). The first
configuration is the one the processor times are compared with.

Inputs (--tables, default all): hard, the search benchmark's generated sets
(bench/hard_cases.py); real, its sets from Debian packages (bench/cache/real, written by
bench/real_sets.py); corpora, the four corpora of bench/corpora.py (bench/cache/corpus), each
case at its suggested fixed width. A table that is not there is left out with a note. Every
input runs with every configuration and seed (1, 10001, 20001: --seeds N) as

    KELVOR [OPTIONS] --type=T --width=W --sequences=N --seed=S --threads=1 --quiet --json=OUT INPUT

and its result is kept in DIR/settle/<build>/<key>.json (DIR is --cache, default bench/cache;
<build> the first 16 hex digits of the executable's SHA-256; <key> a hash of the options, input
bytes, width and seed): a second call with the same arguments runs nothing (--rerun runs again).

Per run: whether standard error has the unsettled warning ("the search has not settled"), the
iterations run (the JSON's parameters.IterationNumber), the processor time (the child's user +
system time from os.wait4) and the letters of the reported copies. Per input, its seeds agree
when every two of them report copies whose letters overlap at least 90 % (|A & B| / |A | B|,
two empty sets agreeing); a looser column counts the inputs where of every two the larger holds
at least 90 % of the smaller's letters (|A & B| / min(|A|, |B|): array ends may differ).

Tables, per input group and in all: inputs; runs with the warning; inputs with it in any seed;
inputs whose seeds agree, by both measures, and whose seeds' best scores lie within 3 nats of
each other; the mean iterations per run; the processor time of
all runs and its ratio to the first configuration's. Then, per configuration, the inputs with
the warning in no seed and in some, and how many of each the seeds agree on (segments, scores).

--variants runs every input and seed once at --iterations=16000 with --trace instead, and
judges rules without running them: a chain's draws do not depend on the iterations planned,
so the chains' best scores after I iterations (the traces' maxLogPosterior column) are those of
a run stopped there. The table gives, per rule (rounds doubling from 1000 to a cap of 1000 ..
16000; rounds of 1000 to 16000; rounds doubling from 500; doubling, stopped early when a round
leaves the spread no narrower; settled only once two or three chains hold the best score
itself; the spread limit 3 nats unless named), the runs that stop unsettled, the inputs whose
reported best scores differ by more than 3 nats between seeds and those whose best scores differ
at all (stand-ins for different segments: the traces hold no states), and the mean iterations. These
runs are kept in the cache too.
"""
import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import hard_cases  # noqa: E402
import search_bench  # noqa: E402
from search_bench import CONFIG_NAME, executable_of, finish_tables, parse_config  # noqa: E402

TABLES = ["hard", "real", "corpora"]
CORPORA = ["negatives", "positives", "single", "microsat"]
SEED_SPACING = 10000
MAX_CORES = 15
AGREE = 0.9          # two seeds agree when their copy letters overlap this much
UNSETTLED = "the search has not settled"
SPREAD = 3.0         # the tool's limit of the chains' best scores (sampler/settling.h)
CAP = 16000          # --variants: the longest run every rule is judged from
CHECKPOINT = 250     # --variants: the iterations between the best scores kept
SAME_SCORE = 1e-6    # two best scores this close are the same state (report/report_model.h)
HUGE = float("inf")


# ---------------------------------------------------------------- inputs

def load_inputs(tables, cache, folder):
    """[(input dict, note)]: name, group, path, type, width, sequences of every case."""
    inputs, notes = [], []
    if "hard" in tables:
        for case in hard_cases.CASES:
            prepared = search_bench.prepare_case(case, os.path.join(HERE, ".."), os.path.join(folder, case["name"]))
            args = case["args"].split()
            inputs.append(dict(name=case["name"], group="hard", path=prepared["path"],
                               type="protein" if args[0] == "1" else "dna", width=int(args[2]),
                               sequences=int(args[1])))
    if "real" in tables:
        path = os.path.join(cache, "real", "cases.json")
        if not os.path.exists(path):
            notes.append(f"no real sets ({path}: run bench/real_sets.py)")
        else:
            with open(path) as f:
                for case in json.load(f):
                    args = case["args"].split()
                    inputs.append(dict(name=case["name"], group="real", path=os.path.join(os.path.dirname(path), case["input"]),
                                       type="protein" if args[0] == "1" else "dna", width=int(args[2]),
                                       sequences=int(args[1])))
    if "corpora" in tables:
        for corpus in CORPORA:
            path = os.path.join(cache, "corpus", corpus, "cases.json")
            if not os.path.exists(path):
                notes.append(f"no corpus {corpus} ({path}: run bench/corpora.py)")
                continue
            with open(path) as f:
                for case in json.load(f):
                    inputs.append(dict(name=case["name"], group=f"{corpus}/{case['group']}",
                                       path=os.path.join(os.path.dirname(path), case["input"]), type=case["type"],
                                       width=case["widths"]["fixed"], sequences=len(case["sequences"])))
    return inputs, notes


def file_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# ---------------------------------------------------------------- one run

def command(kelvor, options, item, seed, json_path):
    return [kelvor, *options, f"--type={item['type']}", f"--width={item['width']}", f"--sequences={item['sequences']}",
            f"--seed={seed}", "--threads=1", "--quiet", f"--json={json_path}", item["path"]]


def wait(child):
    """(exit status, processor seconds) of a child process."""
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return child.returncode, usage.ru_utime + usage.ru_stime


def copy_letters(run):
    """The (sequence, position) of every letter of the reported copies."""
    W = run["parameters"]["PatterWidth"]
    return sorted({(c["sequence"], c["start"] + p) for c in run["copies"] for p in range(W)})


def run_one(kelvor, build, cache, item, config, seed, rerun):
    """The summary of one run (from the cache or run now), or {"error": ...}."""
    key_text = json.dumps([config["options"], file_hash(item["path"]), item["width"], item["sequences"], seed])
    target = os.path.join(cache, "settle", build, hashlib.sha256(key_text.encode()).hexdigest()[:32] + ".json")
    if os.path.exists(target) and not rerun:
        with open(target) as f:
            return json.load(f)
    with tempfile.TemporaryDirectory() as scratch:
        out = os.path.join(scratch, "run.json")
        child = subprocess.Popen(command(kelvor, config["options"], item, seed, out), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True)
        stderr = child.stderr.read()
        status, cpu = wait(child)
        if status != 0:
            return dict(error=(stderr.strip().splitlines() or [f"status {status}"])[-1])
        with open(out) as f:
            run = json.load(f)
    summary = dict(warned=UNSETTLED in stderr, iterations=run["parameters"]["IterationNumber"], cpu=cpu,
                   settled=(run["chains"].get("settling") or {}).get("settled"), letters=copy_letters(run),
                   best=run["statistics"]["maxLogPosterior"])
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target + ".partial", "w") as f:
        json.dump(summary, f)
    os.replace(target + ".partial", target)
    return summary


def overlap(a, b, within=False):
    """|A & B| / |A | B| of two letter lists (1 for two empty ones); with within, / the
    smaller's size instead (how much of the smaller the larger holds)."""
    a, b = set(map(tuple, a)), set(map(tuple, b))
    if not a or not b:
        return 1.0 if a == b else 0.0
    return len(a & b) / (min(len(a), len(b)) if within else len(a | b))


def seeds_agree(runs, within=False):
    return all(overlap(a["letters"], b["letters"], within) >= AGREE for i, a in enumerate(runs) for b in runs[i + 1:])


def scores_agree(runs):
    """The seeds' reported best scores lie within the tool's spread limit of each other."""
    return max(run["best"] for run in runs) - min(run["best"] for run in runs) <= SPREAD


# ---------------------------------------------------------------- tables

def table(head, rows):
    lines = ["| " + " | ".join(head) + " |", "|" + "|".join(["---"] + ["---:"] * (len(head) - 1)) + "|"]
    return "\n".join(lines + ["| " + " | ".join(map(str, row)) + " |" for row in rows])


def share(count, total):
    return f"{count} ({100 * count / total:.0f} %)" if total else "-"


def group_rows(inputs, results, configs, reference_cpu):
    """One row per group and configuration, then the totals."""
    groups = sorted({i["group"] for i in inputs}) + ["all"]
    rows = []
    for group in groups:
        members = [i for i in inputs if group in ("all", i["group"])]
        for config in configs:
            runs = [results[i["name"], config["name"]] for i in members]
            runs = [r for r in runs if r]
            flat = [run for per in runs for run in per]
            if not flat:
                continue
            cpu = sum(run["cpu"] for run in flat)
            ratio = cpu / reference_cpu[group] if reference_cpu.get(group) else float("nan")
            rows.append([group if config is configs[0] else "", config["name"], len(runs),
                         share(sum(run["warned"] for run in flat), len(flat)),
                         share(sum(any(run["warned"] for run in per) for per in runs), len(runs)),
                         share(sum(seeds_agree(per) for per in runs), len(runs)),
                         share(sum(seeds_agree(per, True) for per in runs), len(runs)),
                         share(sum(scores_agree(per) for per in runs), len(runs)),
                         f"{sum(run['iterations'] for run in flat) / len(flat):.0f}", f"{cpu:.1f}", f"{ratio:.2f}"])
    return rows


def truth_rows(inputs, results, configs):
    """Per configuration: the inputs with the warning in no seed and in some, and how many of
    each the seeds agree on (a true warning marks the inputs whose answer another seed changes)."""
    rows = []
    for config in configs:
        runs = [results[i["name"], config["name"]] for i in inputs]
        for warned in (False, True):
            members = [per for per in runs if per and any(run["warned"] for run in per) == warned]
            rows.append([config["name"] if not warned else "", "in some seed" if warned else "in no seed", len(members),
                         share(sum(seeds_agree(per) for per in members), len(members)),
                         share(sum(seeds_agree(per, True) for per in members), len(members)),
                         share(sum(scores_agree(per) for per in members), len(members))])
    return table(["configuration", "the warning", "inputs", "seeds agree", "... the smaller within the larger",
                  f"... their best scores within {SPREAD:g} nats"], rows)


def runs_table(kelvor, build, cache, inputs, configs, seeds, jobs, rerun):
    work = [(i, c, s) for i in inputs for c in configs for s in seeds]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        done = list(pool.map(lambda w: run_one(kelvor, build, cache, *w, rerun), work))
    results, failures = collections.defaultdict(list), []
    for (item, config, seed), run in zip(work, done):
        if "error" in run:
            failures.append(f"{item['name']} {config['name']} seed {seed}: {run['error']}")
        else:
            results[item["name"], config["name"]].append(run)
    reference_cpu = collections.Counter()
    for item in inputs:
        for run in results[item["name"], configs[0]["name"]]:
            reference_cpu[item["group"]] += run["cpu"]
            reference_cpu["all"] += run["cpu"]
    head = ["group", "configuration", "inputs", "runs warned", "inputs warned (any seed)",
            f"inputs whose {len(seeds)} seeds agree", "... the smaller within the larger",
            f"... their best scores within {SPREAD:g} nats", "mean iterations", "CPU s", f"CPU / {configs[0]['name']}"]
    text = table(head, group_rows(inputs, results, configs, reference_cpu))
    text += "\n\nWhether the warning tells the inputs whose seeds disagree:\n\n" + truth_rows(inputs, results, configs)
    return text, failures


# ---------------------------------------------------------------- rules judged from long traces

def best_curves(kelvor, build, cache, item, seed, rerun):
    """Per chain, its best score after every CHECKPOINT iterations of a run of CAP (from the
    cache or run now), or an error."""
    key_text = json.dumps(["variants", CAP, file_hash(item["path"]), item["width"], item["sequences"], seed])
    target = os.path.join(cache, "settle", build, hashlib.sha256(key_text.encode()).hexdigest()[:32] + ".json")
    if os.path.exists(target) and not rerun:
        with open(target) as f:
            return json.load(f)
    with tempfile.TemporaryDirectory() as scratch:
        options = [f"--iterations={CAP}", "--trace=t.tsv"]
        child = subprocess.Popen(command(kelvor, options, item, seed, "r.json"), cwd=scratch,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        stderr = child.stderr.read()
        if wait(child)[0] != 0:
            return dict(error=(stderr.strip().splitlines() or ["failed"])[-1])
        curves = []
        for k in range(len(json.load(open(os.path.join(scratch, "r.json")))["chains"]["chains"])):
            with open(os.path.join(scratch, f"t.{k}.tsv")) as f:
                next(f)
                curves.append([float(line.split("\t")[2]) for t, line in enumerate(f, 1) if t % CHECKPOINT == 0])
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target + ".partial", "w") as f:
        json.dump(dict(curves=curves), f)
    os.replace(target + ".partial", target)
    return dict(curves=curves)


def scores_at(curves, iterations):
    return [curve[iterations // CHECKPOINT - 1] for curve in curves]


def stops_at(curves, ends, spread, stall=False, quorum=None, shared=None):
    """(iterations, settled) of a rule whose rounds end at `ends`; with stall, a round after
    which the spread is no smaller than before also stops the run, unsettled; with quorum, the
    run settles once that many chains lie within the spread of the best (else every chain); with
    shared, it settles only once that many chains also hold the best score itself (within
    SAME_SCORE: the same state, as the report counts the chains that reached the best)."""
    before = None
    for end in ends:
        scores = scores_at(curves, end)
        at_best = sum(1 for score in scores if max(scores) - score <= SAME_SCORE)
        if sum(1 for score in scores if max(scores) - score <= spread) >= (quorum or len(scores)) and \
                at_best >= (shared or 1):
            return end, True
        if stall and before is not None and max(scores) - min(scores) >= before:
            return end, False
        before = max(scores) - min(scores)
    return ends[-1], False


def doubling(first, cap):
    ends = [first]
    while ends[-1] * 2 <= cap:
        ends.append(ends[-1] * 2)
    return ends


# (name, the rounds' ends, the spread limit, whether a round that does not narrow the spread
# stops, the chains that must lie within the limit of the best: None for all, the chains that
# must hold the best score itself: None for one)
RULES = [(f"doubling from 1000 to {cap}", doubling(1000, cap), SPREAD, False, None, None)
         for cap in (1000, 2000, 4000, 8000, 16000)] + [
    ("rounds of 1000 to 16000", list(range(1000, CAP + 1, 1000)), SPREAD, False, None, None),
    ("doubling from 500 to 16000", doubling(500, CAP), SPREAD, False, None, None),
    ("doubling to 16000, stopping when a round does not narrow the spread", doubling(1000, CAP), SPREAD, True, None,
     None),
    ("doubling to 16000, limit 6 nats", doubling(1000, CAP), 6.0, False, None, None),
    ("doubling to 16000, 3 chains within 3 nats of the best", doubling(1000, CAP), SPREAD, False, 3, None),
    ("doubling to 16000, 2 chains within 3 nats of the best", doubling(1000, CAP), SPREAD, False, 2, None),
    ("doubling to 16000, the best held by 2 chains", doubling(1000, CAP), SPREAD, False, None, 2),
    ("doubling to 16000, the best held by 2 chains, any spread", doubling(1000, CAP), HUGE, False, None, 2),
    ("doubling to 16000, the best held by 3 chains", doubling(1000, CAP), SPREAD, False, None, 3),
    ("16000 at once", [CAP], SPREAD, False, None, None),
]


def variants_table(kelvor, build, cache, inputs, seeds, jobs, rerun):
    work = [(i, s) for i in inputs for s in seeds]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        done = list(pool.map(lambda w: best_curves(kelvor, build, cache, *w, rerun), work))
    by_input, failures = collections.defaultdict(list), []
    for (item, seed), run in zip(work, done):
        if "error" in run:
            failures.append(f"{item['name']} seed {seed}: {run['error']}")
        else:
            by_input[item["name"]].append(run["curves"])
    rows = []
    runs = sum(len(v) for v in by_input.values())
    for name, ends, spread, stall, quorum, shared in RULES:
        unsettled = apart = differ = iterations = 0
        for per in by_input.values():
            stopped = [stops_at(curves, ends, spread, stall, quorum, shared) for curves in per]
            unsettled += sum(not settled for _, settled in stopped)
            iterations += sum(end for end, _ in stopped)
            best = [max(scores_at(curves, end)) for curves, (end, _) in zip(per, stopped)]
            apart += max(best) - min(best) > SPREAD
            differ += max(best) - min(best) > SAME_SCORE
        rows.append([name, share(unsettled, runs), share(apart, len(by_input)), share(differ, len(by_input)),
                     f"{iterations / max(runs, 1):.0f}"])
    head = ["rule", "runs unsettled", f"inputs whose seeds' best scores differ by > {SPREAD:g} nats",
            "... differ at all (another state)", "mean iterations"]
    return table(head, rows), failures


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     usage="%(prog)s [KELVOR] [NAME=OPTIONS ...] [options]")
    parser.add_argument("positional", nargs="*", metavar="KELVOR | NAME=OPTIONS")
    parser.add_argument("--cache", default=os.path.join(HERE, "cache"))
    parser.add_argument("--tables", default=",".join(TABLES))
    parser.add_argument("--groups", help="only these input groups (comma-separated)")
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--variants", action="store_true", help="judge rules from runs of 16000 iterations")
    parser.add_argument("--rerun", action="store_true")
    parser.add_argument("--markdown")
    args = parser.parse_intermixed_args(argv)
    if not 1 <= args.jobs <= MAX_CORES:
        parser.error(f"--jobs must be 1 to {MAX_CORES}")
    if args.seeds < 2:
        parser.error("--seeds must be at least 2: agreement compares seeds")
    kelvor = executable_of(parser, args.positional, HERE)
    tables = args.tables.split(",")
    if not set(tables) <= set(TABLES):
        parser.error(f"--tables takes {', '.join(TABLES)}")
    try:
        configs = [parse_config(c) for c in ([p for p in args.positional if CONFIG_NAME.match(p)]
                                              or ["fixed1000=--iterations=1000", "auto="])]
    except ValueError as error:
        parser.error(str(error))
    cache = os.path.abspath(args.cache)
    build = file_hash(kelvor)[:16]
    seeds = [1 + SEED_SPACING * k for k in range(args.seeds)]
    version = subprocess.run([kelvor, "--version"], capture_output=True, text=True).stdout.strip().splitlines()[0]
    with tempfile.TemporaryDirectory() as folder:
        inputs, notes = load_inputs(tables, cache, folder)
        if args.groups:
            inputs = [i for i in inputs if i["group"] in args.groups.split(",")]
        out = [f"Command: `bench/settle_bench.py {' '.join(shlex.quote(a) for a in argv)}`  ",
               f"Tool: {kelvor} ({version}, build {build}); {len(inputs)} inputs; seeds "
               + ", ".join(map(str, seeds)) + "; "
               + ("rules judged from runs of 16000 iterations" if args.variants else
                  "configurations: " + "; ".join(f"`{c['name']}` = `{' '.join(c['options']) or '(none)'}`"
                                                 for c in configs)), ""]
        out += [f"Left out: {note}." for note in notes] + ([""] if notes else [])
        if args.variants:
            text, failures = variants_table(kelvor, build, cache, inputs, seeds, args.jobs, args.rerun)
        else:
            text, failures = runs_table(kelvor, build, cache, inputs, configs, seeds, args.jobs, args.rerun)
    out += [text, ""]
    return finish_tables(out, failures, args.markdown)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
