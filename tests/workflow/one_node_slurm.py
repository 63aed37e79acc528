"""A one-node SLURM cluster on this machine, from Debian's slurm-wlm and munge, for the
workflow's SLURM test and benchmark: munged, slurmctld and slurmd started from a folder of
their own (their own key, socket, ports, state and node name, so that nothing installed on
the machine is read or changed, and two clusters can run side by side), stopped again
whatever happens. Needs root (slurmd starts the jobs as their users).

    with OneNodeSlurm(cpus=8, memory_mb=4000) as cluster:
        subprocess.run(["sbatch", ...], env=cluster.env)

Memory is enforced with cgroups (task/cgroup, ConstrainRAMSpace) where the machine has a
writable cgroup memory controller (v1 or v2); `cluster.enforced` says whether a job over its
--mem was in fact killed (a probe job), `cluster.note` says so in words."""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

START_TIMEOUT = 60  # seconds for the node to come up, and for the jobs to go at the end


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def cgroup_memory():
    """The cgroup plugin with a memory controller this process can use: cgroup/v1,
    cgroup/v2 or None."""
    for plugin, folder, probe in (("cgroup/v1", "/sys/fs/cgroup/memory", "memory.limit_in_bytes"),
                                  ("cgroup/v2", "/sys/fs/cgroup", "cgroup.subtree_control")):
        if not os.path.exists(os.path.join(folder, probe)):
            continue
        if plugin == "cgroup/v2":
            with open(os.path.join(folder, "cgroup.controllers")) as file:
                if "memory" not in file.read().split():
                    continue
        test = os.path.join(folder, f"kelvor-probe-{os.getpid()}")
        try:
            os.mkdir(test)
            os.rmdir(test)
            return plugin
        except OSError:
            continue
    return None


class OneNodeSlurm:
    def __init__(self, cpus=8, memory_mb=4000, min_job_age=2):
        self.cpus = max(1, min(cpus, os.cpu_count() or 1))
        self.memory_mb = memory_mb
        self.min_job_age = min_job_age
        self.processes = {}
        self.enforced = False
        self.note = ""

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="kelvor-slurm-")
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exception):
        self.stop()

    def path(self, name):
        return os.path.join(self.folder, name)

    def start(self):
        self.node = f"kelvor{os.getpid()}"
        self.plugin = cgroup_memory()
        self.env = dict(os.environ, SLURM_CONF=self.path("slurm.conf"))
        for name in ("state", "spool"):
            os.mkdir(self.path(name))
        subprocess.run(["mungekey", "--create", f"--keyfile={self.path('munge.key')}"], check=True)
        self.launch("munged", ["munged", "--foreground", "--force", f"--socket={self.path('munge.socket')}",
                               f"--key-file={self.path('munge.key')}", f"--pid-file={self.path('munged.pid')}",
                               f"--seed-file={self.path('munged.seed')}", f"--log-file={self.path('munged.log')}"])
        self.wait_for(lambda: os.path.exists(self.path("munge.socket")), "munged's socket")
        self.write_config()
        self.launch("slurmctld", ["slurmctld", "-D", "-i"])
        self.launch("slurmd", ["slurmd", "-D", "-N", self.node])
        self.wait_for(self.node_idle, f"node {self.node} idle (sinfo)")
        self.probe_memory()

    def write_config(self):
        host = socket.gethostname().split(".")[0]
        cgroups = self.plugin is not None
        lines = [
            "ClusterName=kelvortest", f"SlurmctldHost={host}(127.0.0.1)",
            f"SlurmctldPort={free_port()}", f"SlurmdPort={free_port()}", "SlurmUser=root", "SlurmdUser=root",
            "AuthType=auth/munge", "CredType=cred/munge", f"AuthInfo=socket={self.path('munge.socket')}",
            f"StateSaveLocation={self.path('state')}", f"SlurmdSpoolDir={self.path('spool')}",
            f"SlurmctldPidFile={self.path('slurmctld.pid')}", f"SlurmdPidFile={self.path('slurmd.pid')}",
            f"SlurmctldLogFile={self.path('slurmctld.log')}", f"SlurmdLogFile={self.path('slurmd.log')}",
            "ProctrackType=" + ("proctrack/cgroup" if cgroups else "proctrack/linuxproc"),
            "TaskPlugin=" + ("task/cgroup" if cgroups else "task/none"),
            "SelectType=select/cons_tres", "SelectTypeParameters=CR_Core_Memory", "SchedulerType=sched/backfill",
            # No accounting, and finished jobs forgotten within seconds: what the workflow must
            # not depend on.
            "AccountingStorageType=accounting_storage/none", "JobAcctGatherType=jobacct_gather/none",
            "JobCompType=jobcomp/none", f"MinJobAge={self.min_job_age}", "MpiDefault=none", "ReturnToService=2",
            f"FirstJobId={1000 + os.getpid() % 100000 * 10}",
            f"NodeName={self.node} NodeHostname={host} NodeAddr=127.0.0.1 CPUs={self.cpus}"
            f" RealMemory={self.memory_mb} State=UNKNOWN",
            f"PartitionName=test Nodes={self.node} Default=YES MaxTime=INFINITE State=UP"]
        with open(self.path("slurm.conf"), "w") as file:
            file.write("\n".join(lines) + "\n")
        with open(self.path("cgroup.conf"), "w") as file:
            if cgroups:
                file.write(f"CgroupPlugin={self.plugin}\nConstrainCores=yes\nConstrainRAMSpace=yes\n"
                           "AllowedRAMSpace=100\n")

    def launch(self, name, command):
        log = open(self.path(f"{name}.out"), "w")
        self.processes[name] = subprocess.Popen(command, env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                                start_new_session=True)
        log.close()

    def wait_for(self, condition, what, timeout=START_TIMEOUT):
        deadline = time.monotonic() + timeout
        while not condition():
            for name, process in self.processes.items():
                if process.poll() is not None:
                    raise RuntimeError(f"{name} ended with status {process.returncode}:\n{self.tail(name)}")
            if time.monotonic() > deadline:
                raise RuntimeError(f"no {what} after {timeout} s:\n" + "\n".join(map(self.tail, self.processes)))
            time.sleep(0.3)

    def tail(self, name):
        text = ""
        for suffix in (".out", ".log"):
            with open(self.path(name + suffix)) if os.path.exists(self.path(name + suffix)) else open(os.devnull) as file:
                text += "".join(file.readlines()[-10:])
        return f"--- {name}\n{text}"

    def run(self, *command):
        return subprocess.run(command, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=60)

    def node_idle(self):
        run = self.run("sinfo", "-h", "-N", "-o", "%T")
        return run.returncode == 0 and run.stdout.strip() == "idle"

    def job_state(self, jobid):
        run = self.run("scontrol", "show", "job", "-o", jobid)
        for field in run.stdout.split():
            if field.startswith("JobState="):
                return field[len("JobState="):]
        return "GONE"

    def probe_memory(self):
        """A job that allocates 200 MiB under --mem=50: killed where memory is enforced."""
        if self.plugin is None:
            self.note = ("memory is NOT enforced: this machine has no writable cgroup memory controller;"
                         " a job's --mem is booked, not a limit")
            return
        out = self.run("sbatch", "--parsable", "--mem=50", f"--output={self.path('probe.log')}", "--wrap",
                       "python3 -c 'x = bytearray(200 * 2**20); x[::4096] = b\"1\" * len(x[::4096])'")
        jobid = out.stdout.strip().split(";")[0]
        states = []
        self.wait_for(lambda: states.append(self.job_state(jobid)) or states[-1] not in ("PENDING", "RUNNING",
                                                                                          "CONFIGURING", "COMPLETING"),
                      "end of the memory probe job")
        self.enforced = states[-1] in ("OUT_OF_MEMORY", "GONE") and "oom" in open(self.path("probe.log")).read().lower()
        self.note = (f"memory is enforced by {self.plugin} (task/cgroup, ConstrainRAMSpace): a job over its --mem"
                     " was killed" if self.enforced else
                     f"memory is NOT enforced although {self.plugin} is there: a job over its --mem ended {states[-1]}")

    def stop(self):
        """Cancels every job, waits for them to go, then stops slurmd, slurmctld and munged."""
        if self.processes.get("slurmctld") and self.processes["slurmctld"].poll() is None:
            jobs = self.run("squeue", "-h", "-o", "%i").stdout.split()
            if jobs:
                self.run("scancel", *jobs)
            deadline = time.monotonic() + START_TIMEOUT
            while self.run("squeue", "-h", "-o", "%i").stdout.split() and time.monotonic() < deadline:
                time.sleep(0.5)
        for name in ("slurmd", "slurmctld", "munged"):
            process = self.processes.pop(name, None)
            if process is None or process.poll() is not None:
                continue
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
