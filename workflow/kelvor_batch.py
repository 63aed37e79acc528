#!/usr/bin/env python3
"""Runs one batch of the KELVOR workflow: the tool on each sample in turn, in a process of its
own (the workflow's rule batch starts it; no Snakemake in this process).

    kelvor_batch.py BATCH THREADS ATTEMPT ATTEMPTS DIGEST SETTINGS NAME...

reads the rows NAME... of the sample sheet as the plan did (SETTINGS: the config's samples,
kelvor, seed and defaults as JSON; DIGEST: kelvor_workflow.run_digest of those rows, so that a
sheet edited since the plan is refused rather than run).

For each sample: an input that is missing, a folder or unreadable fails that sample alone; a
sample whose run finished earlier with the same command line on the same input (its stamp,
results/<name>/.done) is kept; else the tool runs, its standard error going straight to the
sample's log (which survives a killed job). A refusal (status 1 with a KELVOR: line) fails
the sample alone, and the next sample runs. A run killed by a signal or out of memory fails
the sample on the last attempt; on an earlier one the batch ends with status 3 once the other
samples have run, so that the scheduler tries again with more memory and time (the finished
samples are kept). The batch's status file (one row per sample: status, seconds, peak MiB,
error) is written last, whole; the batch log gets one line per sample.

The helpers (input_state, input_shape, run_key, read_status, replacing) are the workflow's
too (kelvor_workflow.py)."""
import contextlib
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

STATUS_COLUMNS = ("name", "status", "seconds", "peak_mb", "error")
STAMP = ".done"
PR_SET_PDEATHSIG = 1


@contextlib.contextmanager
def replacing(path):
    """A text file written beside path and renamed over it once complete, so that a reader
    (or a killed job) never sees half of it."""
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=f".{os.path.basename(path)}.")
    try:
        umask = os.umask(0)
        os.umask(umask)
        os.fchmod(handle, 0o666 & ~umask)
        with os.fdopen(handle, "w") as out:
            yield out
        os.replace(temporary, path)
    except BaseException:
        with contextlib.suppress(OSError):
            os.unlink(temporary)
        raise


def input_state(path):
    """What stands at an input path: "file <size> <mtime_ns>", "missing", "folder", or
    "other" (a device, a socket, ...)."""
    try:
        info = os.stat(path)
    except OSError:
        return "missing"
    if os.path.isdir(path):
        return "folder"
    if not os.path.isfile(path):
        return "other"
    return f"file {info.st_size} {info.st_mtime_ns}"


def input_problem(path):
    """Why the tool cannot read the input at path, or None."""
    state = input_state(path)
    if state == "missing":
        return f"input {path!r} does not exist" if not os.path.islink(path) else f"input {path!r} is a dangling link"
    if state == "folder":
        return f"input {path!r} is a folder, not a file"
    if state == "other":
        return f"input {path!r} is not a regular file"
    try:
        with open(path, "rb") as file:
            file.read(1)
    except OSError as error:
        return f"input {path!r} cannot be read ({error.strerror})"
    return None


def input_shape(path, fasta=False):
    """(letters, sequences, longest) of the input as the tool reads it: FASTA records (joined
    lines) when the text begins with '>' or fasta is set, else one sequence per line, '>'
    lines skipped; gzip recognised by content. (0, 0, 0) for an input that cannot be read."""
    import gzip
    try:
        with open(path, "rb") as probe:
            compressed = probe.read(2) == b"\x1f\x8b"
        opener = gzip.open if compressed else open
        with opener(path, "rb") as file:
            return text_shape(file, fasta)
    except (OSError, EOFError, ValueError):
        return (0, 0, 0)


def text_shape(file, fasta):
    letters = sequences = longest = 0
    record = None  # the length of the FASTA record being read
    first = True
    for line in file:
        if first:
            first = False
            if line.startswith(b"\xef\xbb\xbf"):
                line = line[3:]
            fasta = fasta or line.startswith(b">")
        length = len(line.rstrip(b"\r\n"))
        if line.startswith(b">"):
            if fasta:
                if record is not None:
                    longest = max(longest, record)
                record = 0
                sequences += 1
            continue
        if fasta:
            if record is not None:
                record += length
                letters += length
        elif length:
            letters += length
            sequences += 1
            longest = max(longest, length)
    if record is not None:
        longest = max(longest, record)
    return (letters, sequences, longest)


def run_key(command):
    """What makes two runs the same: the command line without the tool and --threads."""
    return [part for part in command[1:] if not part.startswith("--threads=")]


def read_stamp(folder):
    try:
        with open(os.path.join(folder, STAMP)) as file:
            return json.load(file)
    except (OSError, ValueError):
        return None


def finished_earlier(sample):
    """The stamp of a sample whose run finished with this command on this input, its files
    all there, else None."""
    stamp = read_stamp(sample["folder"])
    if (stamp and stamp.get("run") == run_key(sample["command"])
            and stamp.get("input") == input_state(sample["input"])
            and all(os.path.exists(path) for path in sample["outputs"])):
        return stamp
    return None


def read_status(path):
    """The rows of a batch status file as dicts of STATUS_COLUMNS."""
    with open(path) as file:
        lines = file.read().splitlines()
    return [dict(zip(STATUS_COLUMNS, line.split("\t"))) for line in lines[1:] if line]


def set_parent_death_signal():
    """Sends this process SIGTERM when the process that started it dies, as with kill -9 of
    Snakemake; stop() then ends the run too: no orphan goes on writing results that a resumed
    workflow rewrites."""
    try:
        import ctypes
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


class Batch:
    def __init__(self, plan):
        self.plan = plan
        self.child = None
        self.log = None
        self.stdout = None
        self.largest_run = 0.0  # MiB: the peak of the largest run this process made

    def note(self, text):
        self.log.write(text + "\n")
        self.log.flush()

    def run(self):
        """Runs every sample; returns the exit status (0, or 3 for a retry)."""
        plan = self.plan
        for path in [plan["log"]] + [sample["log"] for sample in plan["samples"][:1]]:
            os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        rows, retry = [], []
        # The runs' standard output (progress, the report's copy), kept in the log on failure.
        with open(plan["log"], "a") as self.log, tempfile.TemporaryFile() as self.stdout:
            self.note(f"batch {plan['batch']}: attempt {plan['attempt']} of {plan['attempts']},"
                      f" {len(plan['samples'])} samples")
            for sample in plan["samples"]:
                row = self.run_sample(sample)
                if row is None:
                    retry.append(sample["name"])
                    continue
                rows.append(row)
                self.note(f"{row['name']}: {row['status']} {row['seconds']} s {row['peak_mb']} MiB {row['error']}".rstrip())
            if retry:
                self.note(f"batch {plan['batch']}: {len(retry)} runs killed ({', '.join(retry)}); the job ends"
                          " with status 3 so that the next attempt asks for more memory and time")
                return 3
            self.note(f"batch {plan['batch']}: done{job_memory_text(self.largest_run)}")
        with replacing(plan["status"]) as out:
            out.write("\t".join(STATUS_COLUMNS) + "\n")
            for row in rows:
                out.write("\t".join(str(row[column]) for column in STATUS_COLUMNS) + "\n")
        return 0

    def run_sample(self, sample):
        """One sample's status row, or None when its run was killed and will be retried."""
        row = {"name": sample["name"], "status": "failed", "seconds": "", "peak_mb": "", "error": ""}
        problem = input_problem(sample["input"])
        if problem:
            with open(sample["log"], "w") as log:
                log.write(f"KELVOR workflow: {problem}\n")
            row["error"] = problem
            return row
        stamp = finished_earlier(sample)
        if stamp:
            row.update(status="ok", seconds=stamp["seconds"], peak_mb=stamp["peak_mb"])
            return row
        folder = sample["folder"]
        os.makedirs(folder, exist_ok=True)
        with contextlib.suppress(FileNotFoundError):
            os.unlink(os.path.join(folder, STAMP))
        status, seconds, peak, message = self.run_tool(sample)
        row.update(seconds=f"{seconds:.3f}", peak_mb=f"{peak:.1f}")
        if status == 0:
            with replacing(os.path.join(folder, STAMP)) as out:
                json.dump({"run": run_key(sample["command"]), "input": input_state(sample["input"]),
                           "seconds": row["seconds"], "peak_mb": row["peak_mb"]}, out)
            row["status"] = "ok"
            return row
        refused = status == 1 and message and message != "KELVOR: out of memory"
        if not refused and self.plan["attempt"] < self.plan["attempts"]:
            return None
        if status < 0:
            name = signal.Signals(-status).name
            message = (f"KELVOR was killed by {name} on attempt {self.plan['attempt']} of {self.plan['attempts']}"
                       " (memory or time ran out?)")
        else:
            message = f"KELVOR exited with status {status}: {message or 'no message'}"
        row["error"] = message
        return row

    def run_tool(self, sample):
        """Runs the tool on a sample: (status, seconds, peak MiB, its last KELVOR: line);
        status is -N for a run killed by signal N."""
        log_path = sample["log"]
        stdout = self.stdout
        stdout.seek(0)
        stdout.truncate()
        with open(log_path, "w") as log:
            log.write(f"command: {join_command(sample['command'])}\n")
            log.flush()
            start = time.monotonic()
            try:
                self.child = subprocess.Popen(sample["command"], stdin=subprocess.DEVNULL, stdout=stdout, stderr=log)
            except OSError as error:
                message = (f"KELVOR: cannot run {sample['command'][0]!r} ({error.strerror}):"
                           " put it on PATH or set kelvor in the config")
                log.write(message + "\n")
                return 127, 0.0, 0.0, message
            _, wait_status, usage = os.wait4(self.child.pid, 0)
            self.child.returncode = status = os.waitstatus_to_exitcode(wait_status)
            self.child = None
            seconds = time.monotonic() - start
            self.largest_run = max(self.largest_run, usage.ru_maxrss / 1024)
            if status == 0:
                return status, seconds, usage.ru_maxrss / 1024, ""
            stdout.seek(0)
            for line in stdout.read().decode("utf-8", "replace").splitlines():
                if not line.endswith("% has finished"):
                    log.write(line + "\n")
        with open(log_path, errors="replace") as log:
            messages = [line.strip() for line in log if line.startswith("KELVOR:")]
        return status, seconds, usage.ru_maxrss / 1024, messages[-1] if messages else ""

    def stop(self, signum, frame):
        """SIGTERM (a time limit, a cancelled job, Snakemake gone): the run stops too."""
        if self.child is not None:
            with contextlib.suppress(OSError):
                self.child.terminate()
        sys.exit(128 + signum)


def join_command(command):
    import shlex
    return shlex.join(command)


def job_memory_text(tool_peak_mb):
    """In a SLURM job: the memory it asked for and what it used: the peak of the job's cgroup
    where it can be read (what the limit holds to; it counts page cache too, which the limit
    reclaims), else the sum of what Snakemake's process that started this one and this one
    hold (their proportional set sizes) and the peak of the largest run, since they run at
    once; both figures are given."""
    asked = os.environ.get("SLURM_MEM_PER_NODE")
    if not asked:
        return ""
    engine, runner = proportional_mb(os.getppid()), proportional_mb(os.getpid())
    processes = engine + runner + tool_peak_mb
    cgroup = cgroup_peak_mb()
    used = f"{cgroup:.1f} MiB (the cgroup's peak)" if cgroup else f"{processes:.1f} MiB (its processes)"
    return (f", job memory asked {asked} MiB, used {used}; its processes {processes:.1f} MiB: Snakemake"
            f" {engine:.1f}, this runner {runner:.1f}, the largest run {tool_peak_mb:.1f}")


def proportional_mb(pid):
    """The proportional set size (Pss) of a live process, in MiB (0 when unknown)."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as file:
            for line in file:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024
    except (OSError, ValueError):
        pass
    return 0.0


def cgroup_peak_mb():
    """The peak memory of this job's cgroup (SLURM's job_<id>, cgroup v1 or v2), or None."""
    try:
        with open("/proc/self/cgroup") as file:
            groups = dict(line.rstrip("\n").split(":", 2)[1:] for line in file)
    except OSError:
        return None
    for controller, name in (("memory", "memory.max_usage_in_bytes"), ("", "memory.peak")):
        path = groups.get(controller)
        if path is None:
            continue
        base = "/sys/fs/cgroup/memory" if controller else "/sys/fs/cgroup"
        parts = path.strip("/").split("/")
        # The job's own group: .../job_<id>, above the step and task groups.
        job = [i for i, part in enumerate(parts) if part.startswith("job_")]
        if not job:
            continue
        try:
            with open(os.path.join(base, *parts[:job[0] + 1], name)) as file:
                return int(file.read()) / 2**20
        except (OSError, ValueError):
            continue
    return None


def main():
    set_parent_death_signal()
    if os.getppid() == 1:
        sys.exit(143)  # Snakemake died before the line above
    import kelvor_workflow
    batch, threads, attempt, attempts, digest, settings, *names = sys.argv[1:]
    try:
        samples = kelvor_workflow.read_batch(json.loads(settings), names, digest)
    except kelvor_workflow.SheetError as error:
        sys.exit(f"KELVOR workflow: {error}")
    plan = kelvor_workflow.batch_plan(batch, samples, json.loads(settings)["kelvor"], int(threads), int(attempt),
                                      int(attempts))
    batch = Batch(plan)
    signal.signal(signal.SIGTERM, batch.stop)
    sys.exit(batch.run())


if __name__ == "__main__":
    main()
