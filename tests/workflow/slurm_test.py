#!/usr/bin/env python3
"""The workflow on a real scheduler: a one-node SLURM cluster started on this machine from
Debian's slurm-wlm and munge (one_node_slurm.py; root needed), the shipped SLURM profile,
and the same sheet run locally to compare with. `make workflow-slurm-test` (CI) runs it.

    slurm_test.py KELVOR_BINARY

1. The cluster says whether it enforces memory (cgroups) and proves it with a job over its
   --mem; it keeps no accounting and forgets finished jobs within seconds.
2. The sheet of the local workflow test (three good sets, a refusal, a missing input and a
   folder) through the profile with USER unset: Snakemake fails naming the three, every other
   sample finishes, and every result and the summary equal the local run's byte for byte
   (runtime and the JSON's run object aside); the refusal's batch ran once (no retry); each
   job has its SLURM log, no job is killed for memory, and what a job asks for is at most half
   as much again as what it used (its cgroup's peak, where the machine has cgroups).
3. A job cancelled while it runs: Snakemake tries it again, the batch's log shows both
   attempts, the per-sample log and the cancelled job's SLURM log are there, and the workflow
   finishes.
4. The daemons are stopped and nothing of them is left."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import one_node_slurm  # noqa: E402
import workflow_test as local  # noqa: E402

TIMEOUT = 300  # seconds for one workflow run on the cluster


def snakemake(folder, env, *arguments):
    run = subprocess.run(local.snakemake_command(folder, *arguments), env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=TIMEOUT)
    return run.returncode, run.stdout


def prepare(folder, kelvor, names):
    shutil.copytree(local.DATA, os.path.join(folder, "data"))
    with open(os.path.join(folder, "config.yaml"), "w") as file:
        file.write(local.CONFIG + f"kelvor: {kelvor}\n")
    local.write_sheet(folder, names)


def same_files(a, b):
    """The files of a's results/ that differ from b's (runtime masked), or are missing."""
    differ = []
    for root, folders, files in os.walk(os.path.join(a, "results")):
        folders[:] = [name for name in folders if not name.startswith(".")]
        for name in files:
            if name.startswith("."):
                continue
            path = os.path.relpath(os.path.join(root, name), a)
            other = os.path.join(b, path)
            with open(os.path.join(a, path)) as file:
                mine = local.masked(name, file.read())
            theirs = local.masked(name, open(other).read()) if os.path.exists(other) else None
            if mine != theirs:
                differ.append(path)
    return differ


def memory_rows(folder):
    """Per batch job: (batch, MiB asked, MiB used or None), from its batch log."""
    rows = []
    for name in sorted(os.listdir(os.path.join(folder, "logs", "batch"))):
        if name.endswith(".log"):
            with open(os.path.join(folder, "logs", "batch", name)) as file:
                text = file.read()
            memory = re.findall(r"job memory asked ([0-9]+) MiB, used ([0-9.]+) MiB", text)
            print("slurm: " + text.splitlines()[-1])
            asked, peak = memory[-1] if memory else (None, "")
            rows.append((name[:-len(".log")], int(asked) if asked else None, float(peak) if peak else None))
    return rows


def check_sheet_on_the_cluster(cluster, kelvor, top):
    check = local.check
    here, there = os.path.join(top, "local"), os.path.join(top, "slurm")
    for folder in (here, there):
        os.mkdir(folder)
        prepare(folder, kelvor, local.ROWS)
    status, output = local.snakemake(here, "--cores", "4", "--keep-going")
    check(status != 0, "the local run fails")
    env = {key: value for key, value in cluster.env.items() if key not in ("USER", "LOGNAME")}
    env["CI"] = "true"  # Snakemake waits 1 s, not 10, between two rounds of status checks
    start = time.monotonic()
    status, output = snakemake(there, env, "--profile", local.PROFILE)
    print(f"slurm: the sheet of {len(local.ROWS)} samples in {time.monotonic() - start:.1f} s")
    check(status != 0 and "KELVOR workflow: 3 of 6 samples failed" in output,
          f"the run on the cluster: status {status}\n{output[-3000:]}")
    check("Traceback" not in output and "KeyError" not in output, "no Python error on the cluster:\n" + output[-3000:])
    differ = same_files(here, there) + same_files(there, here)
    check(not differ, f"results that differ between the cluster and the local run: {sorted(set(differ))}")
    with open(os.path.join(there, "logs", "batch", batch_of(there, "bad") + ".log")) as file:
        attempts = re.findall(r"attempt ([0-9]+) of", file.read())
    check(attempts == ["1"], f"the refusal's batch ran once: attempts {attempts}")
    for log in os.listdir(os.path.join(there, "logs", "batch")):
        if log.endswith(".log"):
            with open(os.path.join(there, "logs", "batch", log)) as file:
                attempts = re.findall(r"attempt ([0-9]+) of", file.read())
            check(attempts == ["1"], f"{log}: no job was killed for memory (attempts {attempts})")
    check(len(os.listdir(os.path.join(there, "logs", "slurm"))) == 4, "every job has its SLURM log")
    rows = memory_rows(there)
    check(len(rows) == 4 and all(asked for _, asked, _ in rows), f"every job logs its memory: {rows}")
    for name, asked, peak in rows:
        check(peak is not None and asked <= 1.5 * peak, f"{name}: memory asked {asked} MiB, used {peak} MiB")


def batch_of(folder, name):
    for batch in os.listdir(os.path.join(folder, "results", ".workflow", "batches")):
        with open(os.path.join(folder, "results", ".workflow", "batches", batch)) as file:
            if any(line.split("\t")[0] == name for line in file):
                return batch[:-len(".tsv")]
    for log in os.listdir(os.path.join(folder, "logs", "batch")):
        with open(os.path.join(folder, "logs", "batch", log)) as file:
            if re.search(rf"^{name}: ", file.read(), re.M):
                return log[:-len(".log")]
    return "?"


def check_cancelled_job(cluster, kelvor, top):
    check = local.check
    folder = os.path.join(top, "cancel")
    os.mkdir(folder)
    prepare(folder, kelvor, ("dna",))
    with open(os.path.join(folder, "samples.tsv"), "a") as file:
        file.write("slow\tdata/dna_more.txt\t\t\t2\t2000\t\t\n")
    env = dict(cluster.env, CI="true")
    process = subprocess.Popen(local.snakemake_command(folder, "--profile", local.PROFILE), env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    log = os.path.join(folder, "logs", "kelvor", "slow.log")
    deadline = time.monotonic() + TIMEOUT
    while not (os.path.exists(log) and "the run in full" in open(log).read()) and time.monotonic() < deadline:
        time.sleep(0.3)
    jobs = cluster.run("squeue", "-h", "-o", "%i %j").stdout.split("\n")
    slow = [line.split()[0] for line in jobs if line.strip() and "batch-t2-" in line]
    check(len(slow) == 1, f"one job runs the slow sample: {jobs}")
    cluster.run("scancel", *slow)
    output, _ = process.communicate(timeout=TIMEOUT)
    check(process.returncode == 0, f"the workflow finishes after a cancelled job: status {process.returncode}\n"
          + output[-3000:])
    with open(os.path.join(folder, "logs", "batch", "t2-0.log")) as file:
        attempts = re.findall(r"attempt ([0-9]+) of", file.read())
    check(attempts[-2:] == ["1", "2"], f"the cancelled batch ran again: attempts {attempts}")
    check(any(name.endswith(f"-{slow[0]}.log") for name in os.listdir(os.path.join(folder, "logs", "slurm"))),
          "the cancelled job's SLURM log is kept")
    check(os.path.exists(log), "the slow sample's log is kept")
    check([row["name"] for row in local.read_summary(folder)] == ["dna", "slow"], "both samples are in the summary")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: slurm_test.py KELVOR_BINARY")
    missing = [tool for tool in ("snakemake", "slurmctld", "slurmd", "munged", "sbatch") if shutil.which(tool) is None]
    if missing:
        sys.exit(f"slurm test: {', '.join(missing)} not found (scripts/install_deps.sh --with-slurm installs them)")
    if os.geteuid() != 0:
        sys.exit("slurm test: needs root (slurmd runs the jobs)")
    kelvor = os.path.abspath(sys.argv[1])
    # A terminated test still stops its daemons (the cluster's __exit__).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    start = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="kelvor-slurm-test-") as top:
        with one_node_slurm.OneNodeSlurm(cpus=8, memory_mb=4000) as cluster:
            print(f"slurm: one node, {cluster.cpus} CPUs; {cluster.note}")
            check_sheet_on_the_cluster(cluster, kelvor, top)
            check_cancelled_job(cluster, kelvor, top)
            daemons = [process.pid for process in cluster.processes.values()]
        left = [pid for pid in daemons if os.path.exists(f"/proc/{pid}") and
                not open(f"/proc/{pid}/stat").read().split()[2] == "Z"]
        local.check(not left, f"daemons left running: {left}")
    print(f"slurm: {time.monotonic() - start:.0f} s in all")
    if local.failures:
        sys.exit(f"{len(local.failures)} SLURM check(s) failed")
    print("slurm: all checks passed")


if __name__ == "__main__":
    main()
