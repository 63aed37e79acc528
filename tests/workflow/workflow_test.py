#!/usr/bin/env python3
"""The workflow end to end: workflow/Snakefile over a sheet of three small sets, a refusal,
a missing input and a folder, in a temporary folder that is removed afterwards.

    workflow_test.py KELVOR_BINARY

1. --keep-going: Snakemake fails, naming the failed samples; every good sample finishes and
   its results (report, JSON, BED, GFF3) equal a direct run of the named form with the same
   options and seed byte for byte but for the runtime (and the JSON's run object); two rows
   naming one trace file get one each; summary.tsv has a row per sample in sheet order, the
   good ones with the figures of the direct runs, the others with their error;
2. the same command: nothing runs again but the final check (refusals are not retried);
3. the missing input created and the two bad rows removed: that sample alone runs, the
   workflow succeeds; 4. nothing to do; 5. one input touched: that sample alone runs again
   (dna_more.txt is over 100000 bytes: Snakemake 7 compares a smaller input by its checksum);
6. kill -9 of Snakemake during a run: its batch process and the tool end with it, and the
   same command again finishes the workflow (the stale lock is removed);
7. a sample named summary.tsv is refused naming its line; `snakemake --lint` has no
   complaint but the want of a conda environment, and the SLURM profile is read by this Snakemake.
Exits 77 (skipped) where snakemake is not installed."""
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SNAKEFILE = os.path.join(SOURCE, "workflow", "Snakefile")
PROFILE = os.path.join(SOURCE, "workflow", "profiles", "slurm")
DATA = os.path.join(SOURCE, "tests", "workflow", "data")
TIMEOUT = 120  # seconds for one Snakemake invocation; a whole one takes a few
CONFIG_SEED = 7

CONFIG = f"""samples: samples.tsv
seed: {CONFIG_SEED}
batch: 2
defaults:
  width: 5
  copies: 4
  gap: 1
  iterations: 60
"""
HEADER = "name\tinput\twidth\tsequences\tchains\titerations\tseed\ttrace\n"
# The named form with the config's defaults beneath (seed derived); FASTA protein on 2
# chains; the first 6 of 229 sequences on 3 chains with the sheet's seed (both with a trace
# named t.tsv); a sequence shorter than the width; an input that is not there; a folder.
ROWS = {
    "dna": "dna\tdata/dna_lines.txt\t\t\t\t\t\t\n",
    "protein": "protein\tdata/protein.fa\t7\t\t2\t80\t\tt.tsv\n",
    "more": "more\tdata/dna_more.txt\t\t6\t3\t\t12345\tt.tsv\n",
    "bad": "bad\tdata/too_short.txt\t\t\t\t\t\t\n",
    "missing": "missing\tdata/missing.txt\t\t\t\t\t\t\n",
    "folder": "folder\tdata\t\t\t\t\t\t\n",
}
DERIVED = lambda name: int.from_bytes(hashlib.sha256(f"{CONFIG_SEED}:{name}".encode()).digest()[:4], "big")
DEFAULTS = ["--copies=4", "--gap=1"]
# The same runs by hand in the named form: options and the input.
DIRECT = {
    "dna": ([f"--seed={DERIVED('dna')}", "--width=5", "--iterations=60", *DEFAULTS], "data/dna_lines.txt"),
    "protein": ([f"--seed={DERIVED('protein')}", "--width=7", "--chains=2", "--iterations=80", *DEFAULTS,
                 "--trace=direct/protein/t.tsv"], "data/protein.fa"),
    "more": (["--seed=12345", "--width=5", "--sequences=6", "--chains=3", "--iterations=60", *DEFAULTS,
              "--trace=direct/more/t.tsv"], "data/dna_more.txt"),
    "bad": ([f"--seed={DERIVED('bad')}", "--width=5", "--iterations=60", *DEFAULTS], "data/too_short.txt"),
}
GOOD = ("dna", "protein", "more")
OUTPUTS = ("report.txt", "report.json", "report.bed", "report.gff3")
RUNTIME = {"report.txt": [re.compile(r"^The total runtime is .*$", re.M)],
           "report.json": [re.compile(r'"runtimeSeconds": [^,\n]*'),
                           re.compile(r'"run": \{[^}]*\}')]}  # the command line and the date

# The README's command (its --cores aside).
README_COMMAND = ("--cores", "4", "--keep-going", "--rerun-incomplete")
# The one lint left: the tool is a build or a Debian package, not a conda package.
SOFTWARE_LINT = "Specify a conda environment or container for each rule."
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)
    return condition


def snakemake_command(folder, *arguments):
    return ["snakemake", "-s", SNAKEFILE, "--directory", folder, "--configfile",
            os.path.join(folder, "config.yaml"), *arguments]


def snakemake(folder, *arguments):
    """Runs Snakemake on the test's sheet in folder; its status and its output (both streams)."""
    run = subprocess.run(snakemake_command(folder, *arguments), stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=TIMEOUT)
    return run.returncode, run.stdout


def jobs_run(output):
    """The jobs a Snakemake output reports as started: "batch:<id>" and the other rules."""
    jobs = set()
    for rule, body in re.findall(r"^(?:local)?rule (\w+):\n((?:    .*\n)*)", output, re.M):
        if rule == "batch":
            batch = re.search(r"wildcards: batch=(\S+)", body)
            jobs.add("batch:" + (batch.group(1) if batch else "?"))
        elif rule != "all":
            jobs.add(rule)
    return jobs


def write_sheet(folder, names):
    with open(os.path.join(folder, "samples.tsv"), "w") as file:
        file.write(HEADER + "".join(ROWS[name] for name in names))


def modification_times(folder, names=GOOD):
    return {name: os.stat(os.path.join(folder, "results", name, "report.json")).st_mtime_ns for name in names}


def masked(name, text):
    for pattern in RUNTIME.get(name, []):
        text = pattern.sub("<runtime>", text)
    return text


def run_direct(kelvor, folder, name):
    """KELVOR by hand on a sample into direct/<name>/; its stderr."""
    options, path = DIRECT[name]
    out = os.path.join("direct", name)
    os.makedirs(os.path.join(folder, out))
    command = [kelvor, *options, f"--json={out}/report.json", f"--bed={out}/report.bed",
               f"--gff3={out}/report.gff3", path, f"{out}/report.txt"]
    run = subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True, timeout=TIMEOUT)
    check(run.returncode == (1 if name == "bad" else 0), f"direct run of {name}: status {run.returncode}")
    return run.stderr


def check_results_match(folder, name):
    for output in OUTPUTS + ("t.0.tsv", "t.1.tsv"):
        if output.startswith("t.") and name not in ("protein", "more"):
            continue
        with open(os.path.join(folder, "results", name, output)) as file:
            workflow_text = file.read()
        with open(os.path.join(folder, "direct", name, output)) as file:
            direct_text = file.read()
        check(masked(output, workflow_text) == masked(output, direct_text),
              f"results/{name}/{output} differs from the direct run")


def read_summary(folder):
    with open(os.path.join(folder, "results", "summary.tsv")) as file:
        lines = file.read().splitlines()
    header = lines[0].split("\t")
    return [dict(zip(header, line.split("\t"))) for line in lines[1:]]


def check_summary(folder, direct_stderr, names):
    rows = read_summary(folder)
    check([row["name"] for row in rows] == list(names), f"summary rows {[row['name'] for row in rows]}")
    errors = {"bad": [line for line in direct_stderr["bad"].splitlines() if line.startswith("KELVOR:")][-1],
              "missing": "input 'data/missing.txt' does not exist", "folder": "input 'data' is a folder, not a file"}
    for row in rows:
        name = row["name"]
        if name not in GOOD:
            check(errors[name] in row["error"] and row["consensus"] == "",
                  f"summary {name}: error {row['error']!r}, expected {errors[name]!r}")
            continue
        with open(os.path.join(folder, "direct", name, "report.json")) as file:
            result = json.load(file)
        expected = {"width": str(result["motif"]["width"]), "consensus": result["motif"]["consensus"],
                    "best_score": repr(result["statistics"]["maxLogPosterior"]),
                    "copies": str(sum(s["copyNumber"] for s in result["segments"])),
                    "p_empirical": "", "p_fit": "", "error": ""}
        agree = re.search(r"([0-9]+) of ([0-9]+) chains reached", direct_stderr[name])
        rhat = re.search(r"split R-hat ([0-9]+\.[0-9]+|inf),", direct_stderr[name])
        expected["chains_agreeing"] = agree.group(1) if agree else ""
        expected["chains"] = agree.group(2) if agree else ""
        expected["rhat"] = rhat.group(1) if rhat else ""
        for column, value in expected.items():
            check(row.get(column) == value, f"summary {name} {column}: {row.get(column)!r}, expected {value!r}")


def check_merged(folder, names=GOOD):
    bed_lines, gff3_features = 0, 0
    for name in names:
        with open(os.path.join(folder, "results", name, "report.bed")) as file:
            bed_lines += len(file.read().splitlines())
        with open(os.path.join(folder, "results", name, "report.gff3")) as file:
            gff3_features += sum(1 for line in file if line.strip() and not line.startswith("#"))
    with open(os.path.join(folder, "results", "merged.bed")) as file:
        merged_bed = file.read().splitlines()
    check(len(merged_bed) == bed_lines, f"merged.bed: {len(merged_bed)} lines, expected {bed_lines}")
    check(all(line.split("\t")[3].split(":")[0] in names for line in merged_bed),
          "every merged BED name starts with its sample")
    merged_gff3 = os.path.join(folder, "results", "merged.gff3")
    with open(merged_gff3) as file:
        features = [line for line in file if line.strip() and not line.startswith("#")]
    ids = [m.group(1) for line in features for m in [re.search(r"ID=([^;]+)", line)] if m]
    check(len(features) == gff3_features, f"merged.gff3: {len(features)} features, expected {gff3_features}")
    check(len(ids) == len(set(ids)), "merged.gff3 IDs are unique")
    if shutil.which("gt"):
        run = subprocess.run(["gt", "gff3validator", merged_gff3], capture_output=True, text=True)
        check(run.returncode == 0, "gt gff3validator merged.gff3: " + run.stderr.strip())


def processes_naming(text):
    """The processes whose command line holds text."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as file:
                if text.encode() in file.read():
                    found.append(int(pid))
        except OSError:
            continue
    return found


def check_kill_and_resume(folder):
    """kill -9 of Snakemake while a slow sample runs, then the same command again."""
    with open(os.path.join(folder, "samples.tsv"), "a") as file:
        file.write("slow\tdata/dna_more.txt\t\t\t2\t3000\t\t\n")
    log = os.path.join(folder, "logs", "kelvor", "slow.log")
    process = subprocess.Popen(snakemake_command(folder, *README_COMMAND), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + TIMEOUT
    while not (os.path.exists(log) and "the run in full" in open(log).read()) and time.monotonic() < deadline:
        time.sleep(0.2)
    os.kill(process.pid, signal.SIGKILL)
    process.wait()
    time.sleep(1)
    check(not processes_naming(os.path.join(folder, "results", "slow")) and not processes_naming("results/slow/"),
          "the batch and the tool end with Snakemake")
    status, output = snakemake(folder, *README_COMMAND)
    check(status == 0 and "removed the lock of a run that ended without unlocking" in output,
          f"the same command after kill -9: status {status}\n{output[-2000:]}")
    check([row["name"] for row in read_summary(folder)][-1] == "slow", "the slow sample is in the summary")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: workflow_test.py KELVOR_BINARY")
    if shutil.which("snakemake") is None:
        print("snakemake not found: workflow test skipped "
              "(scripts/install_deps.sh --with-test-tools installs it)")
        sys.exit(77)
    kelvor = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="kelvor-workflow-") as folder:
        shutil.copytree(DATA, os.path.join(folder, "data"))
        with open(os.path.join(folder, "config.yaml"), "w") as file:
            file.write(CONFIG + f"kelvor: {kelvor}\n")
        write_sheet(folder, ROWS)

        status, output = snakemake(folder, "--cores", "4", "--keep-going")
        check(status != 0 and "KELVOR workflow: 3 of 6 samples failed" in output,
              f"the run with three bad samples: status {status}\n{output[-2000:]}")
        direct_stderr = {name: run_direct(kelvor, folder, name) for name in DIRECT}
        for name in GOOD:
            check_results_match(folder, name)
        check_summary(folder, direct_stderr, ROWS)
        check_merged(folder)
        before = modification_times(folder)

        status, output = snakemake(folder, "--cores", "4", "--keep-going")
        check(status != 0 and jobs_run(output) == {"finished"},
              f"the same command: status {status}, started {sorted(jobs_run(output))}, expected the final check only")
        check(modification_times(folder) == before, "the same command left the results as they were")

        shutil.copy(os.path.join(folder, "data", "dna_lines.txt"), os.path.join(folder, "data", "missing.txt"))
        write_sheet(folder, ("dna", "protein", "more", "missing"))
        status, output = snakemake(folder, "--cores", "4", "--keep-going")
        check(status == 0, f"with the input there and the bad rows gone: status {status}\n{output[-2000:]}")
        check(modification_times(folder) == before, "the finished samples were kept")
        check([row["error"] for row in read_summary(folder)] == [""] * 4, "no error in the summary")
        check_merged(folder, GOOD + ("missing",))

        status, output = snakemake(folder, "--cores", "4")
        check(status == 0 and "Nothing to be done" in output and not jobs_run(output),
              f"nothing to do: status {status}, started {sorted(jobs_run(output))}")

        os.utime(os.path.join(folder, "data", "dna_more.txt"))
        status, output = snakemake(folder, "--cores", "4")
        after = modification_times(folder)
        check(status == 0 and len([job for job in jobs_run(output) if job.startswith("batch:")]) == 1,
              f"after touching dna_more.txt: status {status}, started {sorted(jobs_run(output))}")
        check([name for name in GOOD if after[name] != before[name]] == ["more"],
              "after touching dna_more.txt only results/more changed")
        check_results_match(folder, "more")

        check_kill_and_resume(folder)

        with open(os.path.join(folder, "samples.tsv"), "a") as file:
            file.write("summary.tsv\tdata/dna_lines.txt\t\t\t\t\t\t\n")
        status, output = snakemake(folder, "--cores", "4", "--dry-run")
        check(status != 0 and "samples.tsv line 7: sample name 'summary.tsv' is a file the workflow writes" in output,
              f"a sample named summary.tsv: status {status}\n{output[-1000:]}")
        write_sheet(folder, GOOD)
        status, output = snakemake(folder, "--lint")
        lints = set(re.findall(r"^    \* (.*):$", output, re.M))
        check(lints <= {SOFTWARE_LINT} and "Error" not in output, "snakemake --lint:\n" + output)
        status, output = snakemake(folder, "--profile", PROFILE, "--dry-run")
        check(status == 0, "dry run with the SLURM profile:\n" + output)
    if failures:
        sys.exit(f"{len(failures)} workflow check(s) failed")
    print("workflow: all checks passed")


if __name__ == "__main__":
    main()
