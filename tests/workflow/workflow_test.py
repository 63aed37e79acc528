#!/usr/bin/env python3
"""The workflow end to end: workflow/Snakefile over a sheet of three small sets and one bad
one, in a temporary folder that is removed afterwards.

    workflow_test.py KELVOR_BINARY

1. --cores 4 --keep-going: Snakemake fails, the bad sample's log holds the tool's KELVOR: line,
   and each good result (report, JSON, BED, GFF3) equals a direct run of KELVOR with the same
   seed byte for byte but for the runtime (and the JSON's run object: command line and date);
2. the bad row removed: only the aggregate runs; summary.tsv holds the three rows, with the
   figures of the direct runs; the merged BED and GFF3 hold every sample's lines;
3. nothing to do; 4. one input touched: that sample and the aggregate run again, no other
   (dna_more.txt is over 100000 bytes: Snakemake 7 compares a smaller input by its checksum
   and does not run again for a touch that leaves the content as it was);
5. `snakemake --lint` has no complaint, and the SLURM profile is read by this Snakemake.
Exits 77 (skipped) where snakemake is not installed."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SNAKEFILE = os.path.join(SOURCE, "workflow", "Snakefile")
PROFILE = os.path.join(SOURCE, "workflow", "profiles", "slurm")
DATA = os.path.join(SOURCE, "tests", "workflow", "data")
TIMEOUT = 120  # seconds for one Snakemake invocation; a whole one takes a few
CONFIG_SEED = 7

CONFIG = f"""samples: samples.tsv
seed: {CONFIG_SEED}
defaults:
  type: 0
  n: all
  width: 5
  copies: 4
  gap: 1
  epsilon1: 0.5
  epsilon2: 0.5
  iterations: 60
  mode: 0
  options: ""
"""
HEADER = "name\tinput\ttype\tn\twidth\tcopies\tgap\tepsilon1\tepsilon2\titerations\tmode\tseed\toptions\n"
# Line format with all defaults (n counted, seed derived); wrapped FASTA protein on 2 chains;
# the first 6 of 229 sequences on 3 chains with the sheet's seed; a sequence shorter than the width.
ROWS = {
    "dna": "dna\tdata/dna_lines.txt\t\t\t\t\t\t\t\t\t\t\t\n",
    "protein": "protein\tdata/protein.fa\t1\t\t7\t\t\t\t\t80\t\t\t--fasta --chains=2\n",
    "more": "more\tdata/dna_more.txt\t\t6\t\t\t\t\t\t\t\t12345\t--chains=3\n",
    "bad": "bad\tdata/too_short.txt\t\t\t\t\t\t\t\t\t\t\t\n",
}
DERIVED = lambda name: int.from_bytes(hashlib.sha256(f"{CONFIG_SEED}:{name}".encode()).digest()[:4], "big")
# The same runs by hand: options, then the positional arguments after the two paths.
DIRECT = {
    "dna": ([f"--seed={DERIVED('dna')}"], "data/dna_lines.txt", "0 6 5 4 1 0.5 0.5 60 0"),
    "protein": ([f"--seed={DERIVED('protein')}", "--fasta", "--chains=2"], "data/protein.fa",
                "1 5 7 4 1 0.5 0.5 80 0"),
    "more": (["--seed=12345", "--chains=3"], "data/dna_more.txt", "0 6 5 4 1 0.5 0.5 60 0"),
    "bad": ([f"--seed={DERIVED('bad')}"], "data/too_short.txt", "0 3 5 4 1 0.5 0.5 60 0"),
}
GOOD = ("dna", "protein", "more")
OUTPUTS = ("report.txt", "report.json", "report.bed", "report.gff3")
RUNTIME = {"report.txt": [re.compile(r"^The total runtime is .*$", re.M)],
           "report.json": [re.compile(r'"runtimeSeconds": [^,\n]*'),
                           re.compile(r'"run": \{[^}]*\}')]}  # the command line and the date

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)
    return condition


def snakemake(folder, *arguments):
    """Runs Snakemake on the test's sheet in folder; its status and its output (both streams)."""
    command = ["snakemake", "-s", SNAKEFILE, "--directory", folder, "--configfile",
               os.path.join(folder, "config.yaml"), *arguments]
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         timeout=TIMEOUT)
    return run.returncode, run.stdout


def jobs_run(output):
    """The jobs a Snakemake output reports as started: "kelvor:<name>" and "summary"."""
    jobs = set()
    for rule, body in re.findall(r"^(?:local)?rule (\w+):\n((?:    .*\n)*)", output, re.M):
        if rule == "kelvor":
            name = re.search(r"wildcards: name=(\S+)", body)
            jobs.add("kelvor:" + (name.group(1) if name else "?"))
        elif rule != "all":
            jobs.add(rule)
    return jobs


def modification_times(folder):
    return {name: os.stat(os.path.join(folder, "results", name, "report.json")).st_mtime_ns
            for name in GOOD}


def masked(name, text):
    for pattern in RUNTIME.get(name, []):
        text = pattern.sub("<runtime>", text)
    return text


def run_direct(kelvor, folder, name):
    """KELVOR by hand on a sample into direct/<name>/; its stderr."""
    options, path, positional = DIRECT[name]
    out = os.path.join("direct", name)
    os.makedirs(os.path.join(folder, out))
    command = [kelvor, *options, f"--json={out}/report.json", f"--bed={out}/report.bed",
               f"--gff3={out}/report.gff3", path, f"{out}/report.txt", *positional.split()]
    run = subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True, timeout=TIMEOUT)
    check(run.returncode == (1 if name == "bad" else 0), f"direct run of {name}: status {run.returncode}")
    return run.stderr


def check_results_match(folder, name):
    for output in OUTPUTS:
        with open(os.path.join(folder, "results", name, output)) as file:
            workflow_text = file.read()
        with open(os.path.join(folder, "direct", name, output)) as file:
            direct_text = file.read()
        check(masked(output, workflow_text) == masked(output, direct_text),
              f"results/{name}/{output} differs from the direct run")


def check_summary(folder, direct_stderr):
    with open(os.path.join(folder, "results", "summary.tsv")) as file:
        lines = file.read().splitlines()
    header = lines[0].split("\t")
    rows = [dict(zip(header, line.split("\t"))) for line in lines[1:]]
    check([row["name"] for row in rows] == list(GOOD), f"summary rows {[row['name'] for row in rows]}")
    for row in rows:
        name = row["name"]
        with open(os.path.join(folder, "direct", name, "report.json")) as file:
            result = json.load(file)
        expected = {"width": str(result["motif"]["width"]), "consensus": result["motif"]["consensus"],
                    "best_score": repr(result["statistics"]["maxLogPosterior"]),
                    "copies": str(sum(s["copyNumber"] for s in result["segments"])),
                    "p_empirical": "", "p_fit": ""}
        agree = re.search(r"([0-9]+) of ([0-9]+) chains reached", direct_stderr[name])
        rhat = re.search(r"split R-hat ([0-9]+\.[0-9]+|inf),", direct_stderr[name])
        expected["chains_agreeing"] = agree.group(1) if agree else ""
        expected["chains"] = agree.group(2) if agree else ""
        expected["rhat"] = rhat.group(1) if rhat else ""
        for column, value in expected.items():
            check(row.get(column) == value, f"summary {name} {column}: {row.get(column)!r}, expected {value!r}")
    check(rows[1]["chains"] == "2" and rows[2]["chains"] == "3" and rows[2]["rhat"] != "",
          "the chain figures of the runs on several chains are in the summary")


def check_merged(folder):
    bed_lines, gff3_features = 0, 0
    for name in GOOD:
        with open(os.path.join(folder, "results", name, "report.bed")) as file:
            bed_lines += len(file.read().splitlines())
        with open(os.path.join(folder, "results", name, "report.gff3")) as file:
            gff3_features += sum(1 for line in file if line.strip() and not line.startswith("#"))
    with open(os.path.join(folder, "results", "merged.bed")) as file:
        merged_bed = file.read().splitlines()
    check(len(merged_bed) == bed_lines, f"merged.bed: {len(merged_bed)} lines, expected {bed_lines}")
    check(all(line.split("\t")[3].split(":")[0] in GOOD for line in merged_bed),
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
        with open(os.path.join(folder, "samples.tsv"), "w") as file:
            file.write(HEADER + "".join(ROWS.values()))

        status, output = snakemake(folder, "--cores", "4", "--keep-going")
        check(status != 0, "the run with a bad sample exits non-zero")
        check(jobs_run(output) >= {f"kelvor:{name}" for name in ROWS}, f"first run started {sorted(jobs_run(output))}")
        direct_stderr = {name: run_direct(kelvor, folder, name) for name in ROWS}
        bad_line = [line for line in direct_stderr["bad"].splitlines() if line.startswith("KELVOR:")]
        with open(os.path.join(folder, "logs", "kelvor", "bad.log")) as file:
            bad_log = file.read().splitlines()
        check(len(bad_line) == 1 and bad_line[0] in bad_log, f"bad.log holds {bad_line}: {bad_log}")
        check(not os.path.exists(os.path.join(folder, "results", "summary.tsv")), "no summary after a failure")
        for name in GOOD:
            check_results_match(folder, name)

        with open(os.path.join(folder, "samples.tsv"), "w") as file:
            file.write(HEADER + "".join(ROWS[name] for name in GOOD))
        before = modification_times(folder)
        status, output = snakemake(folder, "--cores", "4", "--keep-going")
        check(status == 0, "second run: status " + str(status))
        check(jobs_run(output) == {"summary"}, f"second run started {sorted(jobs_run(output))}, expected the summary only")
        check(modification_times(folder) == before, "second run left the results as they were")
        check_summary(folder, direct_stderr)
        check_merged(folder)

        status, output = snakemake(folder, "--cores", "4")
        check(status == 0 and "Nothing to be done" in output and not jobs_run(output),
              f"third run: status {status}, started {sorted(jobs_run(output))}")

        os.utime(os.path.join(folder, "data", "dna_more.txt"))
        status, output = snakemake(folder, "--cores", "4")
        after = modification_times(folder)
        check(status == 0 and jobs_run(output) == {"kelvor:more", "summary"},
              f"after touching dna_more.txt: status {status}, started {sorted(jobs_run(output))}")
        check([name for name in GOOD if after[name] != before[name]] == ["more"],
              "after touching dna_more.txt only results/more changed")
        check_results_match(folder, "more")

        status, output = snakemake(folder, "--lint")
        check(status == 0 and "Lints for" not in output, "snakemake --lint:\n" + output)
        status, output = snakemake(folder, "--profile", PROFILE, "--dry-run")
        check(status == 0, "dry run with the SLURM profile:\n" + output)
    if failures:
        sys.exit(f"{len(failures)} workflow check(s) failed")
    print("workflow: all checks passed")


if __name__ == "__main__":
    main()
