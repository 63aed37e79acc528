#!/bin/sh
# properties = {properties}
# One Snakemake job in a SLURM job (the profile's jobscript). Its exit status goes to
# .snakemake/slurm-status/<job id> when it ends, for status.py.
( {exec_job} )
status=$?
mkdir -p .snakemake/slurm-status
echo "$status" > ".snakemake/slurm-status/$SLURM_JOB_ID"
exit "$status"
