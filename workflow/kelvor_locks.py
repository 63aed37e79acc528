"""Snakemake's directory lock after a run that was killed (kill -9, a machine that went down):
Snakemake leaves .snakemake/locks/ behind and refuses the next run until `--unlock`. Every run
of this workflow holds an flock on .snakemake/kelvor.lock while it lives (the system drops it
when the process dies, however it dies); a run that gets it knows that no other run of the
workflow is alive there, so locks it finds are stale, and it removes them with a note."""
import fcntl
import glob
import os
import sys

_held = []  # the open lock file: held until this process ends


def clear_stale_locks(folder):
    """Takes the run's flock in folder (Snakemake's .snakemake) and, when no other run holds
    it, removes the Snakemake locks left there. Returns the locks removed."""
    os.makedirs(folder, exist_ok=True)
    handle = open(os.path.join(folder, "kelvor.lock"), "a")
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        handle.close()
        return []  # another run of the workflow is alive here: its locks are its own
    _held.append(handle)
    stale = sorted(glob.glob(os.path.join(folder, "locks", "*.lock")))
    for path in stale:
        os.unlink(path)
    if stale:
        print(f"KELVOR workflow: removed the lock of a run that ended without unlocking ({len(stale)} files"
              f" in {folder}/locks/)", file=sys.stderr)
    return stale
