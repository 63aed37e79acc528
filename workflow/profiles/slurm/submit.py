#!/usr/bin/env python3
"""Submits one Snakemake jobscript to SLURM and prints its job id (Snakemake's --cluster).

    submit.py JOBSCRIPT

sbatch gets --cpus-per-task = the job's threads, --mem = mem_mb, --time = runtime (minutes),
-A and -p from the resources slurm_account and slurm_partition when set, slurm_extra as
further arguments, and --output logs/slurm/<rule>-<batch>-%j.log (the job's own log, kept
whatever happens to the job). Reads the job's properties from the jobscript itself, so
that a submission costs no Snakemake import."""
import json
import os
import shlex
import subprocess
import sys


def properties(jobscript):
    with open(jobscript) as file:
        for line in file:
            if line.startswith("# properties = "):
                return json.loads(line[len("# properties = "):])
    sys.exit(f"submit.py: {jobscript} has no '# properties = ' line")


def sbatch_arguments(job, folder):
    resources = job.get("resources", {})
    name = "-".join([job.get("rule", "job"), *map(str, job.get("wildcards", {}).values())])
    arguments = ["--parsable", f"--job-name=kelvor-{name}", f"--chdir={folder}",
                 f"--output={folder}/logs/slurm/{name}-%j.log", f"--cpus-per-task={job.get('threads', 1)}"]
    if "mem_mb" in resources:
        arguments.append(f"--mem={resources['mem_mb']}")
    if "runtime" in resources:
        arguments.append(f"--time={resources['runtime']}")
    if resources.get("slurm_account"):
        arguments.append(f"--account={resources['slurm_account']}")
    if resources.get("slurm_partition"):
        arguments.append(f"--partition={resources['slurm_partition']}")
    arguments += shlex.split(str(resources.get("slurm_extra", "")))
    return arguments


def main():
    jobscript = sys.argv[-1]
    folder = os.getcwd()
    os.makedirs(os.path.join(folder, "logs", "slurm"), exist_ok=True)
    run = subprocess.run(["sbatch", *sbatch_arguments(properties(jobscript), folder), jobscript],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if run.returncode != 0:
        sys.exit(f"submit.py: sbatch failed ({run.returncode}): {run.stderr.strip()}")
    print(run.stdout.strip().split(";")[0])


if __name__ == "__main__":
    main()
