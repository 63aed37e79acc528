#!/usr/bin/env python3
"""Repeats read from either strand: what a KELVOR build finds on DNA sets of which about half
the sequences are reverse-complemented, beside the same sets as first written.

    bench/strands_bench.py [KELVOR] [NAME=OPTIONS ...] [--parts planted,real] [--seeds S]
                           [--jobs J] [--markdown FILE]

Configurations are NAME=OPTIONS (default one= both=--strands=both); every one runs on every set
unflipped and flipped, in the named form

    KELVOR OPTIONS --type=dna --width=W --seed=S --threads=1 --quiet --json=OUT.json SET.fa

with seeds 1, 10001, 20001, ... (--seeds, default 3). A configuration whose options the build
does not know (its --help lacks them) is left out, saying so.

planted  10 sets of 8 sequences (bench/planted.py; generator seed 100 W + k for seed number k): a
         random unit of width 2, 3, 4, 5, 6, 8, 10, 12, 16 or 20 with no shorter period,
         40 // W + 2 .. 120 // W + 3 copies (at least 3 .. 4, at most 12 .. 20), random flanks
         of 30-80 letters; at widths 5, 10 and 16 each copy letter substituted with
         probability 0.1 and a gap of 1-2 letters between two copies with probability 0.2.
         Flipped: --flip half-random (4 of the 8 reverse-complemented). Run at the planted
         width. nPC = TP / (TP + FN + FP) over the letters of the planted copies against those
         of the reported copies, both in the coordinates of the sequence as written, per run;
         the table gives its mean over the sets and seeds.
real     the annotated micro-satellites of the human clones of emboss-test with 60 letters of
         their own flanks (bench/corpora.py's microsat_loci), one set per class under rotation
         and reverse complement that has 2 or more loci. The clones read some loci from one
         strand and some from the other ((GA)n and (TC)n alike), so the sets are made twice:
         aligned, every locus on the strand where its array reads as the class's unit (by its
         letters), and mixed, the 2nd, 4th, ... of those reverse-complemented. Run at the
         unit's width and at the corpus's width range (the unflipped/flipped columns of
         planted are aligned/mixed here). A locus is found when the reported copies cover at
         least 50 % of its array; it counts as strand right only where it is found.

Strand right: a sequence's reported strand ("strand" of its segment; "+" without it) is the
orientation of its array (the planted copies, or the annotated letters) relative to the
orientation of the run's consensus (whichever of the unit and its reverse complement, at any
phase, it is nearer to). A unit equal to a rotation of its reverse complement has no strand to
find: its sets are left out of that column, saying so. Processor time is the tool's user +
system time (os.wait4), summed over the runs.
"""
import argparse
import collections
import concurrent.futures
import copy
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
import corpora  # noqa: E402
import planted  # noqa: E402
from real_sets import fetch  # noqa: E402
from search_bench import CONFIG_NAME, executable_of, finish_tables, parse_config  # noqa: E402
from tandem_bench import SEED_SPACING, table  # noqa: E402

WIDTHS = [2, 3, 4, 5, 6, 8, 10, 12, 16, 20]
NOISY = {5, 10, 16}  # substitutions and gaps
N = 8
FOUND = 0.5
SETS = ("unflipped", "flipped")
REAL_SETS = ("aligned", "mixed")


# ---------------------------------------------------------------- strands

def rc(text):
    return planted.reverse_complement(text)


def palindromic(unit):
    """True when the unit's tandem array reads the same on both strands."""
    return any(rc(unit) == unit[k:] + unit[:k] for k in range(len(unit)))


def orientation(text, unit):
    """"+" when text is nearer (fewest mismatches, at the best phase) to the array of unit
    than to that of its reverse complement, "-" for the converse, None on a tie."""
    def distance(u):
        periodic = u * (len(text) // len(u) + 2)
        return min(sum(x != y for x, y in zip(text, periodic[k:])) for k in range(len(u)))
    forward, reverse = distance(unit), distance(rc(unit))
    return None if forward == reverse else "+" if forward < reverse else "-"


def strands_right(run, unit, truth_strands):
    """Per sequence with a truth strand: whether the run's strand is right (see the module
    text); None for a palindromic unit."""
    if palindromic(unit):
        return None
    motif = orientation(run.get("motif", {}).get("consensus", ""), unit)
    reported = {s["sequence"] - 1: s.get("strand", "+") for s in run.get("segments", [])}
    flip = {"+": "-", "-": "+"}
    return [motif is not None and reported.get(j) == (t if motif == "+" else flip[t])
            for j, t in enumerate(truth_strands)]


# ---------------------------------------------------------------- runs

def run_tool(kelvor, options, path, width, seed):
    """(JSON, processor seconds) of one named-form run, or ({"error": ...}, 0)."""
    out = f"{path}.{abs(hash((tuple(options), width, seed)))}.json"
    command = [kelvor, *options, "--type=dna", f"--width={width}", f"--seed={seed}", "--threads=1", "--quiet",
               f"--json={out}", path]
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    stderr = child.stderr.read()
    _, status, usage = os.wait4(child.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        return dict(error=f"{shlex.join(command)}: {(stderr.strip().splitlines() or ['?'])[-1]}"), 0.0
    with open(out) as f:
        return json.load(f), usage.ru_utime + usage.ru_stime


def reported_letters(run, count):
    letters = [set() for _ in range(count)]
    for c in run.get("copies", []):
        letters[c["sequence"] - 1].update(range(c["start"] - 1, c["end"]))
    return letters


def write_fasta(path, names, sequences):
    planted.write_set(path, None, names, sequences, {}, fasta=True)


# ---------------------------------------------------------------- planted sets

def planted_sets(folder, seeds):
    """[(set name, W, unit, {"unflipped"|"flipped": (path, truth records)}, seed number)]."""
    out = []
    for W in WIDTHS:
        for k in range(seeds):
            options = dict(n=N, width=W, copies=f"{max(3, min(12, 40 // W + 2))}-{max(4, min(20, 120 // W + 3))}",
                           flank="30-80", seed=100 * W + k + 1)
            if W in NOISY:
                options.update(substitution=0.1, gap_prob=0.2, max_gap=2)
            sets = {}
            for kind, flip in zip(SETS, ("none", "half-random")):
                names, sequences, truth = planted.generate(flip=flip, **options)
                records = copy.deepcopy(truth["sequences"])
                if flip == "none":
                    for r in records:
                        planted.place_on_strand(r, W, "+")
                path = os.path.join(folder, f"w{W}-{k + 1}-{kind}.fa")
                write_fasta(path, names, sequences)
                sets[kind] = (path, records)
            out.append((f"W {W}" + (" (subst. 0.1, gaps)" if W in NOISY else ""), W, truth["unit"], sets, k))
    return out


def npc(run, records):
    truth = [set(p for c in r["copies"] for p in range(c["start"], c["end"])) for r in records]
    found = reported_letters(run, len(records))
    tp = sum(len(t & f) for t, f in zip(truth, found))
    wrong = sum(len(t ^ f) for t, f in zip(truth, found))
    return tp / (tp + wrong) if tp + wrong else 0.0


def planted_part(kelvor, configs, seeds, jobs, folder, failures):
    sets = planted_sets(folder, seeds)
    jobs_ = [(s, c, kind) for s in sets for c in configs for kind in SETS]

    def one(job):
        (name, W, unit, paths, k), config, kind = job
        path, records = paths[kind]
        run, cpu = run_tool(kelvor, config["options"], path, W, 1 + SEED_SPACING * k)
        if "error" in run:
            failures.append(run["error"])
            return None
        return dict(npc=npc(run, records), strands=strands_right(run, unit, [r["strand"] for r in records]), cpu=cpu,
                    stranded=any("strand" in s for s in run.get("segments", [])))

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = dict(zip([(s[0], s[4], c["name"], kind) for s, c, kind in jobs_], pool.map(one, jobs_)))
    columns = [(c["name"], kind) for c in configs for kind in SETS]
    names = list(dict.fromkeys(s[0] for s in sets))
    units = {s[0]: [] for s in sets}
    for s in sets:
        units[s[0]].append(s[2] + (" (palindromic)" if palindromic(s[2]) else ""))

    def cell(rows):
        rows = [r for r in rows if r is not None]
        if not rows:
            return "-", "-", 0.0
        right = [x for r in rows if r["strands"] is not None for x in r["strands"]]
        return (f"{statistics.mean(r['npc'] for r in rows):.3f}",
                f"{sum(right)}/{len(right)}" if right else "-", sum(r["cpu"] for r in rows))

    per_set = []
    for name in names:
        row = [name, ", ".join(units[name])]
        for config, kind in columns:
            npc_, right, _ = cell([results[name, k, config, kind] for k in range(seeds)])
            row += [npc_, right]
        per_set.append(row)
    head = ["set", "units (per seed)"] + [f"{c} {k}: {x}" for c, k in columns for x in ("nPC", "strand")]
    summary, reference = [], None
    for config, kind in columns:
        npc_, right, cpu = cell([results[name, k, config, kind] for name in names for k in range(seeds)])
        reference = reference or cpu
        summary.append([f"{config} ({shlex.join(next(c['options'] for c in configs if c['name'] == config)) or 'no option'})",
                        kind, npc_, right, f"{cpu:.1f}", f"{cpu / reference:.2f}" if reference else "-"])
    palins = sorted({u for s in sets for u in [s[2]] if palindromic(u)})
    unstranded = [c["name"] for c in configs if any("--strands=both" in o for o in c["options"])
                  and not any(r and r["stranded"] for (_, _, name, _), r in results.items() if name == c["name"])]
    return ["## Planted sets", "",
            f"{len(names)} sets x {seeds} seeds, {N} sequences each; strand column: sequences whose strand is right"
            + (f" (palindromic units left out: {', '.join(palins)})" if palins else "") + "."
            + "".join(f" No segment of {name} has a strand: this build does not read the other strand yet."
                      for name in unstranded), "",
            table(["configuration", "set", "mean nPC", "strand right", "CPU s", "CPU / first"], summary,
                  ["---", "---", "---:", "---:", "---:", "---:"]), "",
            table(head, per_set, ["---", "---"] + ["---:"] * (len(head) - 2)), ""]


# ---------------------------------------------------------------- real loci

def real_sets(folder, cache):
    """[(class, [locus dicts], widths, {"aligned"|"mixed": path})]: a set per class with 2 or
    more loci. Aligned: every locus on the strand where its array reads as the class's unit
    (the clone's other strand reverse-complemented); mixed: the 2nd, 4th, ... of those
    reverse-complemented. Per locus its array [start, end) and strand in each set."""
    s = corpora.Sources(cache, fetch(cache, False, ["emboss-test"], "strands_bench.py"))
    by_class = collections.defaultdict(list)
    for rec, unit in corpora.microsat_loci(s, corpora.PeerCheck(), 60):
        by_class[corpora.motif_class(unit)].append(rec)
    out = []
    for m, recs in sorted(by_class.items()):
        if len(recs) < 2:
            continue
        loci, sequences = [], {kind: [] for kind in REAL_SETS}
        for j, rec in enumerate(recs):
            r, sequence, L = rec["regions"][0], rec["sequence"], rec["length"]
            clone = orientation(sequence[r["start"]:r["end"]], m)
            a, b = (r["start"], r["end"]) if clone == "+" else (L - r["end"], L - r["start"])
            aligned = sequence if clone == "+" else rc(sequence)
            flipped = j % 2 == 1
            loci.append(dict(name=rec["name"], unit=rec["motif"], length=b - a, clone=clone, flipped=flipped,
                             aligned=(a, b, "+"), mixed=(L - b, L - a, "-") if flipped else (a, b, "+")))
            sequences["aligned"].append(aligned)
            sequences["mixed"].append(rc(aligned) if flipped else aligned)
        paths = {}
        for kind in REAL_SETS:
            paths[kind] = os.path.join(folder, f"real-{m}-{kind}.fa")
            write_fasta(paths[kind], [x["name"] for x in loci], sequences[kind])
        out.append((m, loci, corpora.width_suggestion([len(m)], "dna"), paths))
    return out


def real_part(kelvor, configs, seeds, jobs, folder, cache, failures):
    sets = real_sets(folder, cache)
    columns = [(c, kind, mode) for c in configs for kind in REAL_SETS for mode in ("fixed", "range")]
    jobs_ = [(s, col, k) for s in sets for col in columns for k in range(seeds)]

    def one(job):
        (m, loci, widths, paths), (config, kind, mode), k = job
        run, cpu = run_tool(kelvor, config["options"], paths[kind], widths[mode], 1 + SEED_SPACING * k)
        if "error" in run:
            failures.append(run["error"])
            return None
        truth = [x[kind] for x in loci]
        letters = reported_letters(run, len(loci))
        found = [len(letters[j] & set(range(a, b))) / (b - a) >= FOUND for j, (a, b, _) in enumerate(truth)]
        right = strands_right(run, m, [t for _, _, t in truth])
        inside = sum(len(letters[j] & set(range(a, b))) for j, (a, b, _) in enumerate(truth))
        return dict(found=found, right=right, cpu=cpu, width=run["parameters"]["PatterWidth"], inside=inside,
                    reported=sum(len(x) for x in letters))

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = dict(zip([(j[0][0], j[1][0]["name"], j[1][1], j[1][2], j[2]) for j in jobs_], pool.map(one, jobs_)))
    head = ["class", "locus", "annotated", "array bp", "clone strand", "mixed: flipped"] + [f"{c['name']} {kind} {mode}"
                                                                      for c, kind, mode in columns]
    rows, totals = [], collections.defaultdict(lambda: [0, 0, 0, 0.0, 0, 0])
    for m, loci, widths, _ in sets:
        for j, x in enumerate(loci):
            row = [m, x["name"], x["unit"], x["length"], x["clone"], "yes" if x["flipped"] else "no"]
            for c, kind, mode in columns:
                runs = [results[m, c["name"], kind, mode, k] for k in range(seeds)]
                runs = [r for r in runs if r is not None]
                found = sum(r["found"][j] for r in runs)
                right = sum(r["found"][j] and r["right"][j] for r in runs if r["right"] is not None)
                t = totals[c["name"], kind, mode]
                t[0], t[1], t[2] = t[0] + found, t[1] + right, t[2] + len(runs)
                row.append(f"{found}, {right} of {len(runs)}")
            rows.append(row)
    for m, loci, widths, _ in sets:
        for c, kind, mode in columns:
            done = [r for k in range(seeds) for r in [results[m, c["name"], kind, mode, k]] if r]
            t = totals[c["name"], kind, mode]
            t[3] += sum(r["cpu"] for r in done)
            t[4] += sum(r["inside"] for r in done)
            t[5] += sum(r["reported"] for r in done)
    summary = [[c["name"], kind, mode, f"{t[0]}/{t[2]}", f"{t[1]}/{t[2]}", f"{t[4] / max(t[5], 1):.2f}", f"{t[3]:.1f}"]
               for c, kind, mode in columns for t in [totals[c["name"], kind, mode]]]
    return ["## Real micro-satellite loci", "",
            f"{sum(len(s[1]) for s in sets)} loci in {len(sets)} sets (one per class), {seeds} seeds; fixed width: "
            "the unit's, range: " + ", ".join(f"{m} {w['range']}" for m, _, w, _ in sets)
            + f"; found: >= {FOUND:.0%} of the annotated array covered; per locus, the runs that found it and "
            "that found it with the strand right.", "",
            table(["configuration", "set", "widths", "loci found (runs)", "found, strand right",
                   "reported letters in the array", "CPU s"], summary,
                  ["---", "---", "---", "---:", "---:", "---:", "---:"]), "",
            table(head, rows, ["---", "---", "---", "---:", "---", "---"] + ["---"] * len(columns)), ""]


# ---------------------------------------------------------------- main

def known_options(kelvor, configs, out):
    """The configurations whose options the build's --help names; the others noted in out."""
    help_text = subprocess.run([kelvor, "--help"], capture_output=True, text=True).stdout
    kept = []
    for c in configs:
        missing = [o for o in c["options"] if o.startswith("--") and o.split("=")[0] not in help_text]
        if missing:
            out.append(f"Configuration {c['name']} left out: this build does not know {', '.join(missing)}.  ")
        else:
            kept.append(c)
    return kept


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("arguments", nargs="*", help="[KELVOR] NAME=OPTIONS ...")
    parser.add_argument("--parts", default="planted,real")
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--cache", default=os.path.join(HERE, "cache"))
    parser.add_argument("--markdown")
    args = parser.parse_args(argv)
    kelvor = executable_of(parser, args.arguments, HERE)
    if "real" in args.parts and not (shutil.which("tantan") and shutil.which("trf")):
        parser.error("the real loci need tantan and TRF on PATH (scripts/install_deps.sh --with-bench-tools)")
    configs = [parse_config(t) for t in [a for a in args.arguments if CONFIG_NAME.match(a)]
               or ["one=", "both=--strands=both"]]
    version = subprocess.run([kelvor, "--version"], capture_output=True, text=True).stdout.strip().splitlines()[0]
    out = [f"Command: `bench/strands_bench.py {shlex.join(argv)}`  ", f"Tool: {kelvor} ({version})  "]
    configs = known_options(kelvor, configs, out)
    out.append("")
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        if "planted" in args.parts:
            out += planted_part(kelvor, configs, args.seeds, args.jobs, folder, failures)
        if "real" in args.parts:
            out += real_part(kelvor, configs, args.seeds, args.jobs, folder, os.path.abspath(args.cache), failures)
    return finish_tables(out, failures, args.markdown)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
