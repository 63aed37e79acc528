#!/usr/bin/env python3
"""What the Snakemake workflow costs besides the tool, and whether the memory it asks for is
what its jobs use.

    bench/workflow_bench.py memory KELVOR            the estimate against measured peaks
    bench/workflow_bench.py plan [ROWS]              planning a sheet of ROWS (100000) samples
    bench/workflow_bench.py local KELVOR [N]         N (1000) small samples, locally
    bench/workflow_bench.py slurm KELVOR [N]         the same on a one-node SLURM cluster (root)
    options: --options "..." (the samples' options; default: the named form's own),
             --cores C (local lanes, default 8), --batch B (the config's batch), --markdown FILE

A small sample is 6 DNA sequences of 60 to 100 letters with 3 to 5 copies of a planted unit
of 5 letters (bench/planted.py, one seed per sample). `local` and `slurm` run the workflow
from an empty folder to its summary on L lanes (cores, or the node's CPUs, over the runs'
threads); the engine's time is the lanes' time not spent in the runs, L × the wall time less
the runs' own wall times as the batch runner measured them, so that the load of a shared
machine weighs on both alike. For scale, the table also gives the wall time of the same runs
made directly on L lanes. Locally a second table splits the engine's time by the creation
times of the files the workflow writes (ext4, btrfs, tmpfs: GNU stat's %W): Snakemake's start
and plan, each job's start, the runner's work between two runs, the aggregate, the rest.
Memory asked is each job's mem_mb; used is, on the cluster, the
peak of the job's cgroup (Snakemake's process, the batch runner and its runs, and the page
cache, which the limit reclaims, so that it may reach the limit), beside the sum of its
processes (the proportional set sizes of Snakemake's and the runner's, and the largest run's
peak); locally the largest per-run peak the runner saw (a child of the runner starts at the
runner's own size, about 14 MiB). `memory` measures each run's
peak with GNU time (/usr/bin/time), whose
own process is small. Tables go to standard output (and FILE)."""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
SNAKEFILE = os.path.join(SOURCE, "workflow", "Snakefile")
PROFILE = os.path.join(SOURCE, "workflow", "profiles", "slurm")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "workflow"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "workflow"))
import kelvor_batch  # noqa: E402
import kelvor_workflow  # noqa: E402
import planted  # noqa: E402


def write_small_sets(folder, count, options, single_input=False):
    """count small planted sets under folder/in/ and a sheet naming them; the sheet's path."""
    os.makedirs(os.path.join(folder, "in"), exist_ok=True)
    columns = dict(option[2:].split("=", 1) if "=" in option else (option[2:], "yes") for option in options.split())
    columns.setdefault("width", "5")
    with open(os.path.join(folder, "samples.tsv"), "w") as sheet:
        sheet.write("\t".join(["name", "input", *columns]) + "\n")
        for k in range(count):
            path = f"in/s{0 if single_input else k:06d}.txt"
            if not os.path.exists(os.path.join(folder, path)):
                names, sequences, truth = planted.generate(n=6, width=5, flank="20-40", seed=k + 1)
                planted.write_set(os.path.join(folder, path), None, names, sequences, truth)
            sheet.write("\t".join([f"s{k:06d}", path, *columns.values()]) + "\n")
    return os.path.join(folder, "samples.tsv")


def write_config(folder, kelvor, batch):
    with open(os.path.join(folder, "config.yaml"), "w") as file:
        file.write(f"samples: samples.tsv\nkelvor: {kelvor}\nseed: 1\nbatch: {batch}\nruntime: 60\nretries: 2\n"
                   "defaults: {}\n")


def snakemake_command(folder, *arguments):
    return ["snakemake", "-s", SNAKEFILE, "--directory", folder, "--configfile",
            os.path.join(folder, "config.yaml"), *arguments]


def direct_runs(folder, kelvor, lanes):
    """The sheet's runs made directly on `lanes` lanes, into folder/direct/; wall seconds."""
    samples = kelvor_workflow.read_sheet(os.path.join(folder, "samples.tsv"), {"defaults": {}})
    commands = []
    for sample in samples.values():
        out = os.path.join("direct", sample.name)
        os.makedirs(os.path.join(folder, out), exist_ok=True)
        command = kelvor_workflow.kelvor_command(kelvor, sample, sample.threads)
        commands.append([part.replace(f"results/{sample.name}/", f"{out}/") for part in command])
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(lanes) as pool:
        list(pool.map(lambda command: subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL), commands))
    return time.monotonic() - start


def job_memory(folder):
    """Per batch: (MiB asked, MiB used): on the cluster from the batch logs (the job's request
    and its cgroup's peak), locally the largest per-run peak of the batch status file."""
    rows = {}
    for batch in sorted(os.listdir(os.path.join(folder, "results", ".workflow", "batches"))):
        batch = batch[:-len(".tsv")]
        with open(os.path.join(folder, "logs", "batch", f"{batch}.log")) as file:
            memory = re.findall(r"job memory asked ([0-9]+) MiB, used ([0-9.]+) MiB.*; its processes ([0-9.]+) MiB",
                                file.read())
        if memory:
            asked, used, processes = int(memory[-1][0]), float(memory[-1][1]), float(memory[-1][2])
        else:
            asked = processes = None
            used = max(float(row["peak_mb"] or 0) for row in kelvor_batch.read_status(
                kelvor_workflow.batch_status_path(batch).replace("results/", os.path.join(folder, "results/"), 1)))
        rows[batch] = (asked, used, processes)
    return rows


def local_asked(folder, samples_path, threads):
    """mem_mb of each batch as the Snakefile declares it (attempt 1)."""
    cwd = os.getcwd()
    os.chdir(folder)
    try:
        samples = kelvor_workflow.read_sheet(samples_path, {"defaults": {}})
        batches = kelvor_workflow.make_batches(samples, args.batch)
        return {b: kelvor_workflow.batch_memory_mb(samples, names, threads) for b, names in batches.items()}
    finally:
        os.chdir(cwd)


def run_seconds(folder):
    """The wall seconds of every run as the batch runner timed it (status files)."""
    total = 0.0
    batches = os.path.join(folder, "results", ".workflow", "batches")
    for name in os.listdir(batches):
        total += sum(float(row["seconds"] or 0) for row in kelvor_batch.read_status(os.path.join(batches, name)))
    return total


def workflow_table(kind, count, wall_direct, wall_workflow, tool_seconds, lanes, memory):
    """One row of HEADER. The engine's time is the lanes' time not spent in the runs."""
    overhead = wall_workflow * lanes - tool_seconds
    span = lambda values, form: f"{form.format(min(values))}–{form.format(max(values))}" if values else "–"
    asked = [a for a, _, _ in memory.values() if a]
    used = [u for _, u, _ in memory.values() if u]
    processes = [p for _, _, p in memory.values() if p]
    ratios = [a / u for a, u, _ in memory.values() if a and u]
    return [f"| {kind} | {count} | {len(memory)} | {lanes} | {wall_direct:.1f} | {wall_workflow:.1f} |"
            f" {tool_seconds:.1f} | {overhead / count * 1000:.1f} ms ({overhead / tool_seconds * 100:.1f} %) |"
            f" {span(asked, '{}')} | {span(used, '{:.1f}')} | {span(processes, '{:.1f}')} | {span(ratios, '{:.2f}')} |"]


def run_workflow(folder, env, *arguments):
    """The workflow's wall seconds and its start on the clock of the files' times (for
    engine_parts)."""
    start, clock = time.monotonic(), time.time()
    run = subprocess.run(snakemake_command(folder, *arguments), env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    wall = time.monotonic() - start
    if run.returncode != 0:
        sys.exit(f"the workflow failed:\n{run.stdout[-3000:]}")
    return wall, clock


def birth_times(paths):
    """path -> the time the file was created (statx, GNU stat's %W), None where the file
    system does not keep it."""
    times = {}
    for k in range(0, len(paths), 2000):
        out = subprocess.run(["stat", "-c", "%.9W", *paths[k:k + 2000]], stdout=subprocess.PIPE, text=True).stdout
        times.update((path, float(t) or None) for path, t in zip(paths[k:k + 2000], out.split()))
    return times


def engine_parts(folder, lanes, start, end):
    """Where the lanes' time outside the runs went in a local workflow, from the files'
    creation times (logs/batch/B.stderr: the job's shell; logs/batch/B.log: the runner has
    read its rows; logs/kelvor/S.log: a run starts; the status file: the runner ends;
    logs/summary.log: the aggregate ends). Lane seconds, in rows of PARTS_HEADER; [] where the
    file system keeps no creation times. start, end: the workflow's, on the files' clock."""
    batches = [name[:-len(".tsv")] for name in os.listdir(os.path.join(folder, "results", ".workflow", "batches"))]
    rows = {b: kelvor_batch.read_status(os.path.join(folder, kelvor_workflow.batch_status_path(b))) for b in batches}
    paths = [os.path.join(folder, "logs", "summary.log")]
    for b in batches:
        paths += [os.path.join(folder, "logs", "batch", f"{b}.{ext}") for ext in ("stderr", "log")]
        paths.append(os.path.join(folder, kelvor_workflow.batch_status_path(b)))
        paths += [os.path.join(folder, "logs", "kelvor", f"{row['name']}.log") for row in rows[b]]
    times = birth_times(paths)
    if None in times.values():
        return []
    born = lambda *parts: times[os.path.join(folder, *parts)]
    jobs_start = jobs_gaps = jobs_end = 0.0
    for b in batches:
        runs = [born("logs", "kelvor", f"{row['name']}.log") for row in rows[b]]
        ends = [t + float(row["seconds"]) for t, row in zip(runs, rows[b])]
        jobs_start += runs[0] - born("logs", "batch", f"{b}.stderr")
        jobs_gaps += sum(following - ended for following, ended in zip(runs[1:], ends))
        jobs_end += born(kelvor_workflow.batch_status_path(b)) - ends[-1]
    first = min(born("logs", "batch", f"{b}.stderr") for b in batches)
    last = max(born(kelvor_workflow.batch_status_path(b)) for b in batches)
    summary = born("logs", "summary.log")
    count = sum(len(r) for r in rows.values())
    total = lanes * (end - start) - run_seconds(folder)
    parts = [("Snakemake's start and plan, to the first job (× lanes)", lanes * (first - start)),
             ("each job's start: shell, Python, imports, its rows of the sheet", jobs_start),
             ("between two runs of a job (the runner's own work per sample)", jobs_gaps),
             ("each job's end: its status file", jobs_end),
             ("the summary and merged files, from the last job's end (× lanes)", lanes * (summary - last)),
             ("the final check, to Snakemake's exit (× lanes)", lanes * (end - summary)),
             ("the rest: Snakemake between jobs, lanes left idle", None)]
    known = sum(seconds for _, seconds in parts if seconds is not None)
    return [f"| {what} | {total - known if seconds is None else seconds:.2f} |"
            f" {(total - known if seconds is None else seconds) / count * 1000:.2f} |" for what, seconds in parts] + [
            f"| all (lanes × wall less the runs) | {total:.2f} | {total / count * 1000:.2f} |"]


PARTS_HEADER = ["", "| engine's time (local) | lane seconds | ms per sample |", "|---|---:|---:|"]


HEADER = ["| where | samples | jobs | lanes | the runs alone, wall (s) | workflow, wall (s) | its runs (s) |"
          " engine per sample (of the runs' time) | mem asked (MiB) | mem used (MiB) | its processes (MiB) |"
          " asked / used |", "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]


def bench_local(kelvor):
    folder = tempfile.mkdtemp(prefix="kelvor-wf-bench-")
    try:
        samples = write_small_sets(folder, args.count, args.options)
        write_config(folder, kelvor, args.batch)
        threads = next(iter(kelvor_workflow.read_sheet(samples, {"defaults": {}}).values())).threads
        lanes = max(1, args.cores // threads)
        wall_direct = direct_runs(folder, kelvor, lanes)
        wall_workflow, started = run_workflow(folder, None, "--cores", str(args.cores))
        memory = job_memory(folder)
        asked = local_asked(folder, samples, threads)
        memory = {b: (asked[b], used, None) for b, (_, used, _) in memory.items()}
        parts = engine_parts(folder, lanes, started, started + wall_workflow)
        return (workflow_table("local", args.count, wall_direct, wall_workflow, run_seconds(folder), lanes, memory)
                + (PARTS_HEADER + parts if parts else []))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def bench_slurm(kelvor):
    import one_node_slurm
    folder = tempfile.mkdtemp(prefix="kelvor-wf-bench-")
    try:
        samples = write_small_sets(folder, args.count, args.options)
        write_config(folder, kelvor, args.batch)
        threads = next(iter(kelvor_workflow.read_sheet(samples, {"defaults": {}}).values())).threads
        with one_node_slurm.OneNodeSlurm(cpus=args.cores, memory_mb=8000) as cluster:
            print(f"one node, {cluster.cpus} CPUs; {cluster.note}", file=sys.stderr)
            lanes = max(1, cluster.cpus // threads)
            wall_direct = direct_runs(folder, kelvor, lanes)
            env = {key: value for key, value in cluster.env.items() if key not in ("USER", "LOGNAME", "CI")}
            wall_workflow, _ = run_workflow(folder, env, "--profile", PROFILE)
            memory = job_memory(folder)
        return workflow_table("one-node SLURM", args.count, wall_direct, wall_workflow, run_seconds(folder), lanes,
                              memory)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def bench_plan():
    folder = tempfile.mkdtemp(prefix="kelvor-wf-plan-")
    try:
        write_small_sets(folder, args.count, args.options)
        write_config(folder, "KELVOR", args.batch)
        command = ["/usr/bin/time", "-f", "%e %M", "-o", os.path.join(folder, "time.txt"),
                   *snakemake_command(folder, "--dry-run", "--quiet")]
        run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            sys.exit(run.stdout[-3000:])
        seconds, peak = open(os.path.join(folder, "time.txt")).read().split()[-2:]
        jobs = re.search(r"^total\s+([0-9]+)", run.stdout, re.M)
        return ["| rows | jobs planned | seconds | Snakemake's peak (MiB) |", "|---:|---:|---:|---:|",
                f"| {args.count} | {jobs.group(1) if jobs else '?'} | {float(seconds):.1f} | {int(peak) / 1024:.0f} |"]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def lines_of(r, n, length, unit):
    out = []
    for _ in range(n):
        left = r.randint(0, length - 60)
        out.append("".join(r.choices("ACGT", k=left)) + unit * 12 + "".join(r.choices("ACGT", k=length - 60 - left)))
    return "\n".join(out) + "\n"


MEMORY_CASES = [  # (sequences, length, options, threads)
    (6, 100, "", 4), (1000, 100, "", 4), (4000, 100, "", 4), (4000, 100, "--search=plain", 4),
    (4000, 100, "--chains=1", 1), (4000, 100, "--copies=6 --gap=3 --search=plain", 4), (300, 1000, "", 4),
    (3000, 1000, "", 4), (3000, 1000, "--search=plain", 4), (10, 10000, "", 4), (100, 10000, "", 4),
    (3, 100000, "", 4), (3, 100000, "--chains=8", 8), (1, 2000000, "", 4), (1, 2000000, "--search=plain --chains=2", 2),
    (4000, 100, "--width=4-6 --chains=2", 4), (3, 60000, "--null=3 --chains=1", 4), (1000, 100, "--rungs=2", 8)]


def bench_memory(kelvor):
    folder = tempfile.mkdtemp(prefix="kelvor-wf-memory-")
    r = random.Random(5)
    unit = "".join(r.choice("ACGT") for _ in range(5))
    rows = ["| sequences × letters | options | threads | estimate (MiB) | peak (MiB) | estimate / peak |",
            "|---|---|---:|---:|---:|---:|"]
    try:
        for n, length, options, threads in MEMORY_CASES:
            path = os.path.join(folder, f"in_{n}_{length}.txt")
            if not os.path.exists(path):
                with open(path, "w") as file:
                    file.write(lines_of(r, n, length, unit))
            values = dict(option[2:].split("=") for option in options.split())
            values.setdefault("width", "5")
            sample = kelvor_workflow.Sample("s", path, 1, 1, (), values, threads)
            estimate = kelvor_workflow.tool_memory_mb(sample, kelvor_batch.input_shape(path), threads)
            measure = os.path.join(folder, "peak.txt")
            extra = [o for o in options.split() if not o.startswith("--width")]
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", measure, kelvor, f"--width={values['width']}", *extra,
                            f"--threads={threads}", "--seed=1", "--iterations=3", "--quiet", path],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            peak = int(open(measure).read().split()[-1]) / 1024
            rows.append(f"| {n} × {length} | {options or '(defaults)'} | {threads} | {estimate:.1f} | {peak:.1f} |"
                        f" {estimate / peak:.2f} |")
            print(rows[-1], file=sys.stderr)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return rows


def main():
    global args
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("what", choices=("memory", "plan", "local", "slurm"))
    parser.add_argument("kelvor", nargs="?")
    parser.add_argument("count", nargs="?", type=int)
    parser.add_argument("--options", default="")
    parser.add_argument("--cores", type=int, default=8)
    parser.add_argument("--batch", type=int, default=100)
    parser.add_argument("--markdown")
    args = parser.parse_args()
    if args.what == "plan" and args.kelvor and args.kelvor.isdigit():
        args.count, args.kelvor = int(args.kelvor), None
    args.count = args.count or (100000 if args.what == "plan" else 1000)
    if args.what != "plan":
        if not args.kelvor:
            parser.error("give the KELVOR binary")
        kelvor = os.path.abspath(args.kelvor)
    started = time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime())
    if args.what == "memory":
        rows = bench_memory(kelvor)
    elif args.what == "plan":
        rows = bench_plan()
    else:
        rows = HEADER + (bench_local(kelvor) if args.what == "local" else bench_slurm(kelvor))
    text = "\n".join([f"workflow_bench.py {args.what} ({started}, {os.cpu_count()} cores, options"
                      f" {args.options or '(defaults)'}, batch {args.batch})", "", *rows]) + "\n"
    print(text)
    if args.markdown:
        with open(args.markdown, "a") as file:
            file.write(text + "\n")


if __name__ == "__main__":
    main()
