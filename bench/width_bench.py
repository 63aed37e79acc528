#!/usr/bin/env python3
"""Width scan validation: how often a scan over a range of unit widths picks the true width.

    bench/width_bench.py [KELVOR] [--seeds K] [--jobs J] [--options "..."] [--markdown FILE]
                         [--classes dna2,prot27,...] [--per-width]

Planted sets from bench/planted.py: DNA units of width 2, 3, 5, 8, 12, 20 and protein units of
width 2, 6, 10, 15, 27 (random units with no shorter period), 6 sequences, 3 to 6 copies each,
every copy letter substituted with probability 0.1, a gap of 1 to 2 letters between two copies
with probability 0.2 (MaximumGapLength 2), random flanks of 20 to 40 letters; K seeds per class
(default 5). Each set is scanned over ceil(W / 2) .. 2W with KELVOR's width range
(PatterWidth given as MIN-MAX) and the run's options (default --search=thorough), Epsilons 0.5,
MaximumCopyNumber 8, 400 iterations, --seed=1; the chosen width is read from the --json file's
widthScan. With --per-width, every width runs on its own instead and the choice is made here by
the same rule (for studying rules without rebuilding; --raw: by the best score alone).

Prints one row per class (how often the chosen width is the true one, and what was chosen
otherwise) and the total; exit status 0 always.
"""
import argparse
import concurrent.futures
import json
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import planted  # noqa: E402

RAW = False
CLASSES = [("dna", w) for w in (2, 3, 5, 8, 12, 20)] + [("protein", w) for w in (2, 6, 10, 15, 27)]


def class_name(alphabet, width):
    return ("dna" if alphabet == "dna" else "prot") + str(width)


SUBSTITUTION = 0.1


def make_set(folder, alphabet, width, seed):
    names, sequences, truth = planted.generate(alphabet=alphabet, n=6, width=width, copies="3-6", flank="20-40",
                                               substitution=SUBSTITUTION, gap_prob=0.2, max_gap=2, seed=seed)
    path = os.path.join(folder, f"{class_name(alphabet, width)}_{seed}.txt")
    with open(path, "w") as out:
        for sequence in sequences:
            out.write(sequence + "\n")
    return path


def best_score(report_path):
    key = "The maximum unnormalized joint posterior probability is "
    with open(report_path) as report:
        for line in report:
            if line.startswith(key):
                return float(line[len(key):])
    return float("nan")


def run(kelvor, path, kind, low, high, options, folder, tag):
    report = os.path.join(folder, tag + ".report")
    json_path = os.path.join(folder, tag + ".json")
    width = f"{low}-{high}" if low != high else str(low)
    command = [kelvor, "--seed=1", "--threads=1", f"--json={json_path}", *options, path, report,
               "1" if kind == "protein" else "0", "6", width, "8", "2", "0.5", "0.5", "400", "0"]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: {done.stderr.strip()}")
    with open(json_path) as f:
        data = json.load(f)
    return data, best_score(report)


def criterion(score, copies, epsilon_1=0.5):
    """The width criterion of the tool, for --per-width: see report/width_scan.h."""
    return score - copies * math.log(epsilon_1)


def choose(scores):
    """The rule of the tool, for --per-width: see report/width_scan.h."""
    return max(scores, key=lambda w: (scores[w], -w))


def scan_one(kelvor, alphabet, width, seed, options, per_width):
    with tempfile.TemporaryDirectory() as folder:
        path = make_set(folder, alphabet, width, seed)
        low, high = math.ceil(width / 2), 2 * width
        if per_width:
            scores = {}
            for w in range(low, high + 1):
                data, score = run(kelvor, path, alphabet, w, w, options, folder, f"w{w}")
                copies = sum(segment["copyNumber"] for segment in data["segments"])
                scores[w] = score if RAW else criterion(score, copies)
            return choose(scores), scores
        data, _ = run(kelvor, path, alphabet, low, high, options, folder, "scan")
        scan = data["widthScan"]
        return scan["chosen"], {row["width"]: row["criterion"] for row in scan["widths"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kelvor", nargs="?", default="build/KELVOR")
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--options", default="--search=thorough")
    parser.add_argument("--classes", default="")
    parser.add_argument("--per-width", action="store_true")
    parser.add_argument("--raw", action="store_true",
                        help="with --per-width: choose by the best score itself (no copy-prior correction)")
    parser.add_argument("--substitution", type=float, default=0.1, help="per-letter substitution rate of the copies")
    parser.add_argument("--markdown")
    args = parser.parse_args()
    global RAW, SUBSTITUTION
    RAW = args.raw
    SUBSTITUTION = args.substitution
    kelvor = os.path.abspath(args.kelvor)
    options = args.options.split()
    classes = [c for c in CLASSES if not args.classes or class_name(*c) in args.classes.split(",")]
    tasks = [(a, w, s) for a, w in classes for s in range(1, args.seeds + 1)]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda t: (t, scan_one(kelvor, *t, options, args.per_width)), tasks))
    lines = [f"Command: `bench/width_bench.py {' '.join(sys.argv[1:])}`  ",
             f"Tool options: `{args.options}`; scan ceil(W/2)..2W; {args.seeds} seeds per class", "",
             "| class | true W | chosen = true | chosen otherwise |", "|---|---:|---:|---|"]
    total = right = 0
    worst = 1.0
    for alphabet, width in classes:
        mine = [(t, r) for t, r in results if t[0] == alphabet and t[1] == width]
        hits = sum(1 for _, (chosen, _) in mine if chosen == width)
        other = [f"{chosen} (seed {t[2]}: {scores[chosen] - scores.get(width, float('nan')):+.1f})"
                 for t, (chosen, scores) in mine if chosen != width]
        total += len(mine)
        right += hits
        worst = min(worst, hits / len(mine))
        lines.append(f"| {class_name(alphabet, width)} | {width} | {hits}/{len(mine)} | {', '.join(other) or '-'} |")
    lines += ["", f"- overall: {right}/{total} = {100.0 * right / total:.1f}%; worst class {100.0 * worst:.0f}%"]
    text = "\n".join(lines) + "\n"
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as out:
            out.write(text)


if __name__ == "__main__":
    main()
