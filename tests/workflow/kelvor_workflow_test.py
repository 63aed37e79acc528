#!/usr/bin/env python3
"""The workflow's helper modules (workflow/kelvor_workflow.py, kelvor_batch.py,
kelvor_locks.py) without Snakemake: seeds, the sample sheet in the named form, batches, the
input's shape and the memory estimate against the tool itself, a batch run with its
failures, the chain figures of the tool's standard error, the summary and the merged GFF3,
and the stale lock of a killed run.

    kelvor_workflow_test.py KELVOR_BINARY"""
import contextlib
import fcntl
import gzip
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "workflow"))
import kelvor_batch as kb  # noqa: E402
import kelvor_locks  # noqa: E402
import kelvor_workflow as kw  # noqa: E402

KELVOR = None  # set from the command line
EXAMPLE = os.path.join(SOURCE, "examples", "tandem_dna.txt")
CONFIG = {"seed": 1, "defaults": {"width": 5, "iterations": 100}}
RUNTIME = [re.compile(r"^The total runtime is .*$", re.M), re.compile(r'"runtimeSeconds": [^,\n]*'),
           re.compile(r'"run": \{[^}]*\}')]


def run_kelvor(folder, *arguments):
    """KELVOR in folder; its status and standard error."""
    run = subprocess.run([KELVOR, *arguments], cwd=folder, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, timeout=60)
    return run.returncode, run.stderr


def read_sheet_text(text, config=CONFIG, encoding="utf-8"):
    with tempfile.NamedTemporaryFile("wb", suffix=".tsv", delete=False) as sheet:
        sheet.write(text.encode(encoding) if isinstance(text, str) else text)
    try:
        return kw.read_sheet(sheet.name, config)
    finally:
        os.unlink(sheet.name)


def masked(text):
    for pattern in RUNTIME:
        text = pattern.sub("<runtime>", text)
    return text


class Seeds(unittest.TestCase):
    def test_derived_seeds_are_the_documented_digest_in_every_process(self):
        # Fixed values (from `printf 7:dna | sha256sum`): a change of the formula, or Python's
        # per-process salted hash(), breaks them (and with them every earlier study's seeds).
        for base, name, seed in ((1, "tandem_dna_w6", 4105213437), (7, "dna", 452885857),
                                 (0, "x", 3687699749)):
            self.assertEqual(kw.derive_seed(base, name), seed, (base, name))
        code = "import kelvor_workflow as kw; print(kw.derive_seed(7, 'dna'))"
        for salt in ("1", "2", "random"):
            out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                                 env=dict(os.environ, PYTHONHASHSEED=salt,
                                          PYTHONPATH=os.path.join(SOURCE, "workflow")))
            self.assertEqual(out.stdout.strip(), "452885857", f"PYTHONHASHSEED={salt}")

    def test_sheet_seed_wins_and_the_others_differ_by_name(self):
        samples = read_sheet_text("name\tinput\tseed\na\tin.txt\t42\nb\tin.txt\t\nc\tin.txt\n")
        self.assertEqual(samples["a"].seed, 42)
        self.assertEqual(samples["b"].seed, kw.derive_seed(1, "b"))
        self.assertNotEqual(samples["b"].seed, samples["c"].seed)


class Sheet(unittest.TestCase):
    def test_a_row_is_the_named_form_with_the_config_defaults_beneath(self):
        # Columns in any order and any subset, comments and blank lines skipped, a byte-order
        # mark dropped; an empty cell takes the config's default, an option set nowhere is
        # left to the tool (no --copies, no --chains: the named form's own).
        samples = read_sheet_text("\ufeff# a study\nname\twidth\tinput\tfasta\tchains\tsearch\n\n"
                                  "one\t8\tone.fa\tyes\t2\tplain\n"
                                  "two\t\ttwo.txt\tno\t\t\n"
                                  "three\t4-6\tthree.txt\t\t3\t\n")
        self.assertEqual(list(samples), ["one", "two", "three"])
        one, two, three = samples.values()
        self.assertEqual(one.options, ("--width=8", "--iterations=100", "--fasta", "--chains=2", "--search=plain"))
        self.assertEqual(two.options, ("--width=5", "--iterations=100"))
        self.assertEqual(three.options, ("--width=4-6", "--iterations=100", "--chains=3"))
        self.assertEqual([s.threads for s in samples.values()], [2, 4, 3])
        self.assertEqual((two.value("chains"), two.value("search"), two.value("copies")), ("4", "thorough", None))
        command = kw.kelvor_command("KELVOR", one, 2)
        self.assertEqual(command[:5], ["KELVOR", f"--seed={one.seed}", "--json=results/one/report.json",
                                       "--bed=results/one/report.bed", "--gff3=results/one/report.gff3"])
        self.assertEqual(command[-3:], ["--threads=2", "one.fa", "results/one/report.txt"])

    def test_output_options_stay_inside_each_sample_s_folder(self):
        # Two rows naming the same trace file write two traces; the config's default too.
        samples = read_sheet_text("name\tinput\ttrace\n"
                                  "a\tin.txt\tt.tsv\nb\tin.txt\tt.tsv\nc\tin.txt\tplots/t.tsv\n",
                                  {"defaults": {"width": 5, "html": "page.html"}})
        self.assertEqual([[o for o in s.options if not o.startswith("--width")] for s in samples.values()],
                         [["--trace=results/a/t.tsv", "--html=results/a/page.html"],
                          ["--trace=results/b/t.tsv", "--html=results/b/page.html"],
                          ["--trace=results/c/plots/t.tsv", "--html=results/c/page.html"]])

    def test_refuses_what_it_cannot_run_naming_the_line(self):
        for text, wording in (
                ("name\tinput\tepsilon_1\n", "line 1: unknown column 'epsilon_1'"),
                ("name\tinput\tn\n", "line 1: column 'n' is from the positional sheet: its column is now 'sequences'"),
                ("name\tinput\toptions\n", "line 1: column 'options' is from the positional sheet"),
                ("name\tinput\twidth\twidth\n", "line 1: column 'width' is named twice"),
                ("name\ttype\n", "line 1: no 'input' column"),
                ("name\tinput\nok\ta.txt\nok\tb.txt\n", "line 3: sample 'ok' appears twice (line 2)"),
                ("name\tinput\nSample\ta.txt\nsample\tb.txt\n", "line 3: sample 'sample' differs from 'Sample' (line 2) only in case"),
                ("name\tinput\na/b\tin.txt\n", "line 2: sample name 'a/b'"),
                ("name\tinput\nsummary.tsv\tin.txt\n", "line 2: sample name 'summary.tsv' is a file the workflow writes"),
                ("name\tinput\n\nmerged.bed\tin.txt\n", "line 3: sample name 'merged.bed' is a file the workflow writes"),
                ("name\tinput\nMerged.GFF3\tin.txt\n", "line 2: sample name 'Merged.GFF3' is a file the workflow writes"),
                ("name\tinput\na\t\n", "line 2: sample 'a' has no input"),
                ("name\tinput\twidth\na\tin.txt\t5x\n", "line 2: width '5x' of sample 'a'"),
                ("name\tinput\twidth\na\tin.txt\t9-4\n", "line 2: width '9-4' of sample 'a'"),
                ("name\tinput\twidth\na\tin.txt\t1-101\n", "line 2: width '1-101' of sample 'a'"),
                ("name\tinput\tseed\na\tin.txt\t4294967296\n", "line 2: seed '4294967296'"),
                ("name\tinput\tseed\na\tin.txt\t-1\n", "line 2: seed '-1'"),
                ("name\tinput\tjson\na\tin.txt\tx.json\n", "line 2: option --json of sample 'a' is set by the workflow"),
                ("name\tinput\tfasta\na\tin.txt\tmaybe\n", "line 2: fasta 'maybe' of sample 'a' is not yes or no"),
                ("name\tinput\ttrace\na\tin.txt\t/tmp/t.tsv\n", "line 2: trace '/tmp/t.tsv' of sample 'a' is not a file name inside results/a/"),
                ("name\tinput\ttrace\na\tin.txt\t../b/t.tsv\n", "line 2: trace '../b/t.tsv'"),
                ("name\tinput\tlogo\na\tin.txt\t.hidden.svg\n", "line 2: logo '.hidden.svg'"),
                ("name\tinput\tmap\na\tin.txt\treport.json\n", "line 2: map 'report.json' of sample 'a' is a file the workflow writes"),
                ("name\tinput\na\tin.txt\tx\n", "line 2: 3 cells, more than the header's 2"),
                ("name\tinput\n", "no samples"),
                ("# only a comment\n", "no header")):
            with self.subTest(text=text), self.assertRaises(kw.SheetError) as raised:
                read_sheet_text(text)
            self.assertIn(wording, str(raised.exception))
        for config, wording in (({"defaults": {}}, "line 2: no width for sample 'a'"),
                                ({"defaults": {"width": 5, "seed": 3}}, "config defaults: 'seed'"),
                                ({"defaults": {"width": 5, "bed": "x.bed"}}, "config defaults: 'bed'"),
                                ({"defaults": {"width": 5}, "html": True}, "config: 'html' is now a default")):
            with self.subTest(config=config), self.assertRaisesRegex(kw.SheetError, re.escape(wording)):
                read_sheet_text("name\tinput\na\tin.txt\n", config)

    def test_batches_keep_equal_threads_together_and_rerun_on_what_changes_a_run(self):
        samples = read_sheet_text("name\tinput\tchains\tthreads\n" + "".join(
            f"s{i}\tin.txt\t{2 if i % 3 == 0 else ''}\t\n" for i in range(7)) + "t\tin.txt\t8\t1\n")
        self.assertEqual(kw.make_batches(samples, 2), {"t2-0": ["s0", "s3"], "t4-0": ["s1", "s2"],
                                                       "t4-1": ["s4", "s5"], "t2-1": ["s6"], "t1-0": ["t"]})
        a = [samples["s1"], samples["s2"]]
        edited = read_sheet_text("name\tinput\tchains\ns1\tin.txt\t\ns2\tin.txt\t5\n")
        threads = read_sheet_text("name\tinput\tchains\tthreads\ns1\tin.txt\t\t\ns2\tin.txt\t\t2\n")
        self.assertNotEqual(kw.run_digest(a), kw.run_digest(list(edited.values())))
        self.assertEqual(kw.run_digest(a), kw.run_digest(list(threads.values())))
        with self.assertRaisesRegex(kw.SheetError, "config batch: 0"):
            kw.make_batches(samples, 0)


class AgainstTheTool(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kelvor-workflow-unit-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with (gzip.open if name.endswith(".gz") else open)(path, "wb") as file:
            file.write(data)
        return path

    def test_the_columns_are_the_tool_s_options_and_its_defaults_the_named_form_s(self):
        help_text = subprocess.run([KELVOR, "--help"], capture_output=True, text=True).stdout
        options = set(re.findall(r"^  --([a-z0-9-]+)", help_text, re.M)) - {"help", "version"}
        self.assertEqual(options, set(kw.OPTIONS), "a new option needs its row in kelvor_workflow.OPTIONS")
        status, stderr = run_kelvor(self.folder, "--width=5", "--seed=1", "--iterations=2", "--quiet", EXAMPLE)
        self.assertEqual(status, 0, stderr)
        full = re.search(r"the run in full: (.*)", stderr).group(1).split()
        for column, value in kw.NAMED_DEFAULTS.items():
            if column in ("rungs", "null"):
                self.assertFalse(any(o.startswith(f"--{column}=") for o in full), column)
            else:
                self.assertIn(f"--{column}={value}", full)
        # The copy bound the tool takes without --copies: the longest line / the narrowest
        # width, rounded down.
        self.write("lines.txt", b"ACGTACGTACGTACGTACGTACGTACGTACGTACGTAC\nACGTACGTACG\n")
        for width, path in (("5", EXAMPLE), ("4-6", "lines.txt"), ("7", "lines.txt")):
            with self.subTest(width=width, path=path):
                status, stderr = run_kelvor(self.folder, f"--width={width}", "--seed=1", "--iterations=2", "--quiet",
                                            path)
                self.assertEqual(status, 0, stderr)
                full = re.search(r"the run in full: (.*)", stderr).group(1).split()
                sample = kw.Sample("s", path, 1, 1, (), {"width": width}, 4)
                longest = kb.input_shape(os.path.join(self.folder, path))[2]
                self.assertIn(f"--copies={kw.copy_bound(sample, longest)}", full)

    def test_a_sheet_row_and_its_command_line_are_the_same_run(self):
        # The row's command line against the named form typed by hand; and a row of the
        # old positional sheet (copies 6, gap 3, plain search, 4 chains, a line-format input)
        # against its positional run, through the mapping the README gives.
        with open(EXAMPLE) as file:
            lines = self.write("lines.txt", "".join(line for line in file if not line.startswith(">")).encode())
        sheet = "name\tinput\twidth\tchains\tseed\tcopies\tgap\tsearch\ttype\titerations\n"
        rows = {"named": (f"named\t{EXAMPLE}\t5\t2\t11\t\t\t\t\t40\n",
                          ["--width=5", "--chains=2", "--seed=11", "--iterations=40", EXAMPLE]),
                "old": (f"old\t{lines}\t5\t4\t12\t6\t3\tplain\t0\t40\n",
                        ["--seed=12", "--chains=4", lines, "r.txt", "0", "6", "5", "6", "3", "0.5", "0.5", "40", "0"])}
        samples = read_sheet_text(sheet + "".join(row for row, _ in rows.values()), {"defaults": {}})
        for name, (_, direct) in rows.items():
            with self.subTest(name=name):
                command = kw.kelvor_command(KELVOR, samples[name], 2)
                os.makedirs(os.path.join(self.folder, "results", name))
                self.assertEqual(subprocess.run(command, cwd=self.folder, capture_output=True).returncode, 0)
                if "r.txt" not in direct:
                    direct = direct[:-1] + ["--quiet", direct[-1], "r.txt"]
                status, stderr = run_kelvor(self.folder, "--json=r.json", *direct)
                self.assertEqual(status, 0, stderr)
                for ours, theirs in (("report.txt", "r.txt"), ("report.json", "r.json")):
                    with open(os.path.join(self.folder, "results", name, ours)) as a, \
                            open(os.path.join(self.folder, theirs)) as b:
                        self.assertEqual(masked(a.read()), masked(b.read()), ours)

    def test_the_shape_is_the_sequences_the_tool_reads(self):
        # The tool names its count of sequences in "the run in full".
        unit = b"ACGTTGCA"
        for name, data, fasta, shape in (
                ("headers.txt", b">h1\n" + unit + b"\n>h2\n" + unit * 2 + b"\n" + unit + b"\n", False, (32, 2, 24)),
                ("lines.txt", unit + b"\n>h2\n" + unit * 2 + b"\n" + unit + b"\n", False, (32, 3, 16)),
                ("crlf.txt", unit + b"\r\n" + unit + b"\r\n\r\n", False, (16, 2, 8)),
                ("bom.txt", b"\xef\xbb\xbf" + unit + b"\n" + unit, False, (16, 2, 8)),
                ("wrapped.fa", b">a x\nACGT\nTTGCA\n>b\n" + unit + b"\n\n>c\nAC\nGTACGT\n", False, (25, 3, 9)),
                ("forced.txt", b"ACGTACGT\n>b\n" + unit + b"\n", True, (8, 1, 8)),
                ("packed.txt.gz", (unit + b"\n") * 5, False, (40, 5, 8)),
                ("packed.fa.gz", (b">r\n" + unit + b"\nACGTA\n") * 4, False, (52, 4, 13))):
            with self.subTest(name=name):
                path = self.write(name, data)
                self.assertEqual(kb.input_shape(path, fasta), shape)
                if name == "forced.txt":
                    continue
                status, stderr = run_kelvor(self.folder, "--width=4", "--seed=1", "--iterations=2", "--quiet", name)
                self.assertEqual(status, 0, stderr)
                self.assertIn(f"--sequences={shape[1]} ", stderr)
        self.assertEqual(kb.input_shape(os.path.join(self.folder, "missing.txt")), (0, 0, 0))

    def test_the_memory_asked_is_the_memory_used(self):
        if os.environ.get("KELVOR_SANITIZED"):
            self.skipTest("a sanitizer build's memory is not the tool's")
        if not os.access("/usr/bin/time", os.X_OK):
            self.skipTest("/usr/bin/time (Debian's time) measures the peak")
        # Peak resident memory measured by GNU time (whose own process is small, unlike this
        # one, whose size a child's maximum would inherit): the estimate covers it, by at most
        # half as much again (and 3 MiB for tiny runs). Shapes: many short lines, a few long
        # ones, one line past the whole-segment tables' bound, both searches, chains,
        # a width range and null replicates.
        r = random.Random(5)
        unit = "".join(r.choice("ACGT") for _ in range(5))
        def lines(n, length):
            out = []
            for _ in range(n):
                left = r.randint(0, length - 60)
                out.append("".join(r.choices("ACGT", k=left)) + unit * 12 + "".join(r.choices("ACGT", k=length - 60 - left)))
            return ("\n".join(out) + "\n").encode()
        shapes = {"many": lines(4000, 100), "long": lines(3, 60000), "one": lines(1, 2000000)}
        paths = {name: self.write(f"{name}.txt", data) for name, data in shapes.items()}
        paths["packed"] = self.write("packed.txt.gz", shapes["many"])
        for shape, options, threads in (("many", "--chains=4", 4), ("many", "--search=plain --chains=4", 4),
                                        ("many", "--chains=1", 1), ("packed", "--chains=2", 2),
                                        ("long", "--chains=3", 3), ("long", "--search=plain --copies=6", 4),
                                        ("one", "--search=plain --chains=2", 2), ("many", "--width=4-6 --chains=2", 4),
                                        ("long", "--null=3 --chains=1", 4)):
            with self.subTest(shape=shape, options=options):
                values = dict(option[2:].split("=") for option in options.split())
                values.setdefault("width", "5")
                sample = kw.Sample("s", paths[shape], 1, 1, (), values, threads)
                measure = os.path.join(self.folder, "peak.txt")
                run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", measure, KELVOR, f"--width={values['width']}",
                                      *[o for o in options.split() if not o.startswith("--width")], f"--threads={threads}",
                                      "--seed=1", "--iterations=3", "--quiet", paths[shape]],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=120)
                self.assertEqual(run.returncode, 0, run.stderr)
                with open(measure) as file:
                    peak_mb = int(file.read().split()[-1]) / 1024
                estimate = kw.tool_memory_mb(sample, kb.input_shape(paths[shape]), threads)
                self.assertGreaterEqual(estimate, peak_mb)
                self.assertLessEqual(estimate, 1.5 * peak_mb + 3)

    def test_a_batch_fails_each_sample_alone_and_keeps_what_finished(self):
        # A good sample, a refusal, a missing input and a folder; the second run keeps the
        # finished sample without running the tool; a run killed by a signal makes the batch
        # end with status 3 for a retry, and on the last attempt fails its sample alone.
        os.makedirs(os.path.join(self.folder, "folder"))
        shutil.copy(EXAMPLE, os.path.join(self.folder, "good.txt"))
        self.write("short.txt", b"ACGTACGT\nACG\n")
        killed = self.write("killed.sh", b"#!/bin/sh\nkill -9 $$\n")
        os.chmod(killed, 0o755)
        sheet = ("name\tinput\tchains\titerations\n" "good\tgood.txt\t2\t30\n" "short\tshort.txt\t2\t30\n"
                 "missing\tnothing.txt\t2\t30\n" "folder\tfolder\t2\t30\n")
        self.write("samples.tsv", sheet.encode())
        settings = {"samples": "samples.tsv", "kelvor": KELVOR, "seed": 1, "defaults": {"width": 5}}
        names = ["good", "short", "missing", "folder"]

        def run_batch(names, settings, attempt=1):
            samples = kw.read_sheet(os.path.join(self.folder, "samples.tsv"), settings)
            digest = kw.run_digest([samples[n] for n in names])
            return subprocess.run([sys.executable, kw.RUNNER, "t2-0", "2", str(attempt), "3", digest,
                                   json.dumps(settings), *names], cwd=self.folder, capture_output=True, text=True)

        cwd = os.getcwd()
        os.chdir(self.folder)
        try:
            run = run_batch(names, settings)
            self.assertEqual(run.returncode, 0, run.stderr)
            rows = {row["name"]: row for row in kb.read_status(kw.batch_status_path("t2-0"))}
            self.assertEqual([rows[n]["status"] for n in names], ["ok", "failed", "failed", "failed"])
            self.assertRegex(rows["short"]["error"], "KELVOR exited with status 1: KELVOR: sequence 2 .* fewer than --width=5")
            self.assertEqual(rows["missing"]["error"], "input 'nothing.txt' does not exist")
            self.assertEqual(rows["folder"]["error"], "input 'folder' is a folder, not a file")
            with open("logs/kelvor/short.log") as file:
                self.assertTrue(file.readline().startswith("command: "))
            finished = os.stat("results/good/report.json").st_mtime_ns
            run = run_batch(names, settings)
            self.assertEqual(os.stat("results/good/report.json").st_mtime_ns, finished, "the finished run was kept")
            os.utime("good.txt")
            run_batch(["good"], settings)
            self.assertNotEqual(os.stat("results/good/report.json").st_mtime_ns, finished, "a touched input runs again")

            killing = dict(settings, kelvor=killed)
            self.write("samples.tsv", (sheet + "late\tgood.txt\t2\t30\n").encode())
            os.unlink(kw.batch_status_path("t2-0"))
            run = run_batch(["late", "good"], killing)
            self.assertEqual(run.returncode, 3, run.stderr)
            self.assertFalse(os.path.exists(kw.batch_status_path("t2-0")))
            run = run_batch(["late", "good"], killing, attempt=3)
            self.assertEqual(run.returncode, 0, run.stderr)
            rows = {row["name"]: row for row in kb.read_status(kw.batch_status_path("t2-0"))}
            self.assertEqual((rows["good"]["status"], rows["late"]["status"]), ("ok", "failed"))
            self.assertEqual(rows["late"]["error"], "KELVOR was killed by SIGKILL on attempt 3 of 3 (memory or time ran out?)")
            self.write("samples.tsv", sheet.replace("good\tgood.txt\t2\t30", "good\tgood.txt\t2\t31").encode())
            run = subprocess.run([sys.executable, kw.RUNNER, "t2-0", "2", "1", "3", kw.run_digest(
                [kw.read_sheet("samples.tsv", settings)["short"]]), json.dumps(settings), "good"],
                capture_output=True, text=True)
            self.assertIn("the sheet changed while the workflow ran", run.stderr)
        finally:
            os.chdir(cwd)

    def test_chain_figures_of_the_tool_s_standard_error(self):
        # R-hat needs 24 iterations; a single chain prints no chain line.
        for chains, iterations, expect_rhat in ((3, "40", True), (2, "10", False), (1, "40", None)):
            with self.subTest(chains=chains, iterations=iterations):
                status, stderr = run_kelvor(self.folder, "--seed=4", f"--chains={chains}", EXAMPLE, "r.txt", "0", "6",
                                            "5", "6", "3", "0.5", "0.5", iterations, "0")
                self.assertEqual(status, 0, stderr)
                figures = kw.parse_chain_lines(stderr)
                if expect_rhat is None:
                    self.assertEqual(figures, {})
                    continue
                reported = [line for line in stderr.splitlines() if line.endswith("(reported)")]
                self.assertEqual(figures["chains"], str(chains))
                self.assertTrue(1 <= int(figures["chains_agreeing"]) <= chains and len(reported) == 1)
                self.assertEqual("rhat" in figures, expect_rhat)
                if expect_rhat:
                    float(figures["rhat"])

    def test_the_summary_reads_the_p_values_of_a_run_with_null_replicates(self):
        # The JSON keys the summary looks for are those the tool writes.
        result_path = os.path.join(self.folder, "r.json")
        status, stderr = run_kelvor(self.folder, "--seed=2", "--null=10", f"--json={result_path}", EXAMPLE, "r.txt",
                                    "0", "6", "5", "6", "3", "0.5", "0.5", "30", "0")
        self.assertEqual(status, 0, stderr)
        with open(result_path) as file:
            result = json.load(file)
        row = kw.summary_row("s", result, stderr)
        self.assertEqual(row["p_empirical"], repr(result["significance"]["pEmpirical"]))
        self.assertEqual(row["p_fit"], kw.format_figure(result["significance"]["pFit"]))
        self.assertTrue(0 < float(row["p_empirical"]) <= 1)

    def test_merged_gff3_keeps_two_runs_on_one_input_apart(self):
        names, files = ["w5", "w6"], []
        for name, width in zip(names, ("5", "6")):
            files.append(os.path.join(self.folder, f"{name}.gff3"))
            status, stderr = run_kelvor(self.folder, "--seed=1", f"--gff3={files[-1]}", EXAMPLE, "r.txt", "0", "6",
                                        width, "6", "3", "0.5", "0.5", "30", "0")
            self.assertEqual(status, 0, stderr)
        merged = os.path.join(self.folder, "merged.gff3")
        kw.merge_gff3(names, merged, files)
        with open(merged) as file:
            lines = file.read().splitlines()
        ids = [field[3:] for line in lines if not line.startswith("#")
               for field in line.split("\t")[8].split(";") if field.startswith("ID=")]
        parents = {field[7:] for line in lines if not line.startswith("#")
                   for field in line.split("\t")[8].split(";") if field.startswith("Parent=")}
        self.assertEqual(len(ids), len(set(ids)))
        self.assertTrue(parents <= set(ids) and {i.split(".")[0] for i in ids} == set(names))
        self.assertEqual(sum(line.startswith("##sequence-region seq1 ") for line in lines), 1)
        if shutil.which("gt"):
            run = subprocess.run(["gt", "gff3validator", merged], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)


class Summary(unittest.TestCase):
    RESULT = {"motif": {"width": 5, "consensus": "TGCAA"}, "statistics": {"maxLogPosterior": -890.5943154634103},
              "segments": [{"copyNumber": 3}, {"copyNumber": 5}]}
    LOG = ("command: KELVOR --chains=4 in.txt\nKELVOR: chain 0: seed 1, best score -890.594 (reported)\n"
           "KELVOR: logPosterior over iterations 500 to 999: split R-hat 1.140, bulk ESS 20 of 2000 draws; "
           "3 of 4 chains reached the best score\n")

    def test_optional_figures_come_from_the_json_else_from_the_log(self):
        with_keys = dict(self.RESULT, significance={"pEmpirical": 0.01, "pFit": None},
                         chains={"reachedBest": 4, "count": 4, "splitRhat": 1.002})
        for result, log, expected in (
                (self.RESULT, self.LOG, ["3", "4", "1.140", "", ""]),
                (self.RESULT, "KELVOR: split R-hat and bulk ESS need at least 24 iterations; "
                              "1 of 2 chains reached the best score\n", ["1", "2", "", "", ""]),
                (self.RESULT, "KELVOR: logPosterior over iterations 12 to 23: split R-hat and bulk ESS undefined "
                              "(logPosterior constant there); 2 of 2 chains reached the best score\n",
                 ["2", "2", "", "", ""]),
                (self.RESULT, "command: KELVOR in.txt\n", ["", "", "", "", ""]),
                (with_keys, self.LOG, ["4", "4", "1.002", "0.01", ""])):
            with self.subTest(log=log, keys=sorted(result)):
                row = kw.summary_row("s", result, log)
                self.assertEqual([row[c] for c in kw.SUMMARY_COLUMNS[:5]],
                                 ["s", "5", "TGCAA", "-890.5943154634103", "8"])
                self.assertEqual([row[c] for c in kw.SUMMARY_COLUMNS[5:]], expected + [""])

    def test_every_sample_has_a_row_in_sheet_order_the_failed_with_their_error(self):
        with tempfile.TemporaryDirectory() as folder:
            cwd = os.getcwd()
            os.chdir(folder)
            try:
                for name in ("b", "a"):
                    os.makedirs(f"results/{name}")
                    os.makedirs("logs/kelvor", exist_ok=True)
                    with open(f"results/{name}/report.json", "w") as file:
                        json.dump(self.RESULT, file)
                    with open(f"logs/kelvor/{name}.log", "w") as file:
                        file.write(self.LOG)
                statuses = {"b": ("ok", ""), "a": ("ok", ""), "c": ("failed", "input 'c.txt' does not exist"),
                            "gone": ("ok", "")}
                finished = kw.write_summary(["b", "c", "a", "gone", "d"], statuses, "summary.tsv")
                with open("summary.tsv") as file:
                    lines = file.read().splitlines()
                failed = kw.failed_samples("summary.tsv")
            finally:
                os.chdir(cwd)
        self.assertEqual(finished, ["b", "a"])
        self.assertEqual(lines[0].split("\t"), list(kw.SUMMARY_COLUMNS))
        self.assertEqual([line.split("\t")[0] for line in lines[1:]], ["b", "c", "a", "gone", "d"])
        self.assertTrue(all(len(line.split("\t")) == len(kw.SUMMARY_COLUMNS) for line in lines))
        self.assertEqual([(name, error[:30]) for name, error in failed],
                         [("c", "input 'c.txt' does not exist"), ("gone", "its results cannot be read ([E"),
                          ("d", "not run")])


    def test_a_lost_job_leaves_its_samples_not_run_and_the_others_in_the_summary(self):
        # Batch t1-0 has its status (a sample failed); t1-1 has none (its job failed for
        # good), yet one of its samples finished earlier (its stamp holds).
        with tempfile.TemporaryDirectory() as folder:
            cwd = os.getcwd()
            os.chdir(folder)
            try:
                with open("in.txt", "w") as file:
                    file.write("ACGTACGTAC\n")
                samples = read_sheet_text("name\tinput\na\tin.txt\nb\tin.txt\nc\tin.txt\nd\tin.txt\n")
                batches = kw.make_batches(samples, 2)
                for name in ("a", "c"):
                    os.makedirs(f"results/{name}")
                    os.makedirs("logs/kelvor", exist_ok=True)
                    for path in kw.sample_outputs(name).values():
                        with open(path, "w") as file:
                            file.write("##gff-version 3\n" if path.endswith(".gff3") else "")
                    with open(f"results/{name}/report.json", "w") as file:
                        json.dump(self.RESULT, file)
                    with open(f"logs/kelvor/{name}.log", "w") as file:
                        file.write(self.LOG)
                    with open(f"results/{name}/{kb.STAMP}", "w") as file:
                        json.dump({"run": kb.run_key(kw.kelvor_command("KELVOR", samples[name], 1)),
                                   "input": kb.input_state("in.txt"), "seconds": "1", "peak_mb": "5"}, file)
                with kb.replacing(kw.batch_status_path("t4-0")) as out:
                    out.write("name\tstatus\tseconds\tpeak_mb\terror\na\tok\t1\t5\t\nb\tfailed\t\t\tinput 'x' is a folder, not a file\n")
                with contextlib.redirect_stderr(io.StringIO()) as note:
                    kw.write_partial_aggregate(list(samples), batches, samples, "KELVOR")
                with open("results/summary.tsv") as file:
                    rows = [line.split("\t") for line in file.read().splitlines()[1:]]
            finally:
                os.chdir(cwd)
        self.assertEqual(batches, {"t4-0": ["a", "b"], "t4-1": ["c", "d"]})
        self.assertEqual([(row[0], row[2], row[-1][:36]) for row in rows],
                         [("a", "TGCAA", ""), ("b", "", "input 'x' is a folder, not a file"), ("c", "TGCAA", ""),
                          ("d", "", "not run: the job of batch t4-1 faile")])
        self.assertIn("the summary is written for the 2 samples that finished", note.getvalue())


class StaleLocks(unittest.TestCase):
    def test_locks_are_removed_only_when_no_other_run_holds_the_workflow_s_flock(self):
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "locks"))
            lock = os.path.join(folder, "locks", "0.input.lock")
            open(lock, "w").close()
            holder = subprocess.Popen([sys.executable, "-c", "import fcntl, sys, time; f = open(sys.argv[1], 'a');"
                                       " fcntl.flock(f, fcntl.LOCK_EX); print('held', flush=True); time.sleep(60)",
                                       os.path.join(folder, "kelvor.lock")], stdout=subprocess.PIPE, text=True)
            try:
                self.assertEqual(holder.stdout.readline().strip(), "held")
                self.assertEqual(kelvor_locks.clear_stale_locks(folder), [])
                self.assertTrue(os.path.exists(lock), "a live run's lock is its own")
            finally:
                holder.kill()
                holder.wait()
                holder.stdout.close()
            with contextlib.redirect_stderr(io.StringIO()) as note:
                self.assertEqual(kelvor_locks.clear_stale_locks(folder), [lock])
            self.assertIn("removed the lock of a run that ended without unlocking", note.getvalue())
            self.assertFalse(os.path.exists(lock))
            with open(os.path.join(folder, "kelvor.lock")) as file:
                with self.assertRaises(OSError):
                    fcntl.flock(file, fcntl.LOCK_EX | fcntl.LOCK_NB)  # this process holds it now
            kelvor_locks._held.pop().close()


if __name__ == "__main__":
    if len(sys.argv) > 1:
        KELVOR = os.path.abspath(sys.argv.pop(1))
    else:
        AgainstTheTool = unittest.skip("needs the KELVOR binary")(AgainstTheTool)
    unittest.main(verbosity=1)
