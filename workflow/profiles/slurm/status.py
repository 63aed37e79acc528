#!/usr/bin/env python3
"""Prints running, success or failed for one SLURM job (Snakemake's --cluster-status).

    status.py JOBID

First the status file the job's jobscript writes when it ends (.snakemake/slurm-status/
JOBID: its exit status), which needs neither accounting nor the controller's memory of the
job; then scontrol while the job is known there. A job that the controller has forgotten
and that wrote no status file died without ending its script (a killed node, say): failed,
so that Snakemake runs it again. When scontrol cannot be reached, running: Snakemake asks
again later (a status command that fails would stop the whole workflow)."""
import os
import re
import subprocess
import sys

RUNNING = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED", "REQUEUE_HOLD",
           "REQUEUE_FED", "RESIZING", "SIGNALING", "STAGE_OUT", "RESV_DEL_HOLD", "STOPPED"}


def status(jobid):
    marker = os.path.join(".snakemake", "slurm-status", jobid)
    try:
        with open(marker) as file:
            return "success" if file.read().strip() == "0" else "failed"
    except OSError:
        pass
    run = subprocess.run(["scontrol", "show", "job", "-o", jobid], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    state = re.search(r"\bJobState=(\S+)", run.stdout)
    if run.returncode == 0 and state:
        if state.group(1) in RUNNING:
            return "running"
        return "success" if state.group(1) == "COMPLETED" else "failed"
    if "Invalid job id" in run.stderr:
        return "failed"
    print(f"status.py: scontrol: {run.stderr.strip()} (asking again later)", file=sys.stderr)
    return "running"


if __name__ == "__main__":
    print(status(sys.argv[1]))
