#!/usr/bin/env python3
"""The workflow's helper module (workflow/kelvor_workflow.py) without Snakemake: seeds, the
sample sheet, the sequence count and memory estimate against the tool itself, the chain
figures of its standard error, the summary and the merged GFF3.

    kelvor_workflow_test.py KELVOR_BINARY"""
import gzip
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import types
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(SOURCE, "workflow"))
import kelvor_workflow as kw  # noqa: E402

KELVOR = None  # set from the command line
HEADER = "\t".join(kw.COLUMNS) + "\n"
CONFIG = {"seed": 1, "defaults": {"type": 0, "n": "all", "width": 5, "copies": 6, "gap": 3,
                                  "epsilon1": 0.5, "epsilon2": 0.5, "iterations": 100, "mode": 0,
                                  "options": "--chains=4"}}


def run_kelvor(folder, *arguments):
    """KELVOR in folder; its status and standard error."""
    run = subprocess.run([KELVOR, *arguments], cwd=folder, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, timeout=60)
    return run.returncode, run.stderr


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
        samples = read_sheet_text(HEADER +
                                  "a\tin.txt" + "\t" * 10 + "42\t\n"
                                  "b\tin.txt" + "\t" * 11 + "\n"
                                  "c\tin.txt" + "\t" * 11 + "\n")
        self.assertEqual(samples["a"].seed, 42)
        self.assertEqual(samples["b"].seed, kw.derive_seed(1, "b"))
        self.assertNotEqual(samples["b"].seed, samples["c"].seed)


def read_sheet_text(text, config=CONFIG):
    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as sheet:
        sheet.write(text)
    try:
        return kw.read_sheet(sheet.name, config)
    finally:
        os.unlink(sheet.name)


class Sheet(unittest.TestCase):
    def test_empty_cells_take_the_config_defaults(self):
        # Columns in any order and some missing, comments and blank lines skipped.
        samples = read_sheet_text("# a study\nname\twidth\tinput\toptions\n\n"
                                  "one\t8\tone.fa\t--fasta --chains=2\n"
                                  "two\t\ttwo.txt\t\n"
                                  "three\t4\tthree.txt\t--chains=3 --threads=1\n")
        self.assertEqual(list(samples), ["one", "two", "three"])
        one, two, three = samples.values()
        self.assertEqual(one.arguments, ("0", "all", "8", "6", "3", "0.5", "0.5", "100", "0"))
        self.assertEqual((one.options, one.chains, one.threads), (("--fasta", "--chains=2"), 2, 2))
        self.assertEqual((two.arguments[2], two.options, two.chains, two.threads), ("5", ("--chains=4",), 4, 4))
        self.assertEqual((three.arguments[2], three.chains, three.threads), ("4", 3, 1))

    def test_a_width_range_goes_to_the_tool_as_one_scan(self):
        samples = read_sheet_text(HEADER +
                                  "scan\tin.txt\t\t\t4-6" + "\t" * 8 + "\n"
                                  "fixed\tin.txt\t\t\t7-8" + "\t" * 7 + "99\t--chains=2\n")
        self.assertEqual(list(samples), ["scan", "fixed"])
        self.assertEqual(samples["scan"].arguments[2], "4-6")
        self.assertEqual(samples["scan"].seed, kw.derive_seed(1, "scan"))
        self.assertEqual((samples["fixed"].arguments[2], samples["fixed"].seed, samples["fixed"].chains), ("7-8", 99, 2))

    def test_refuses_what_it_cannot_run_naming_the_line(self):
        good = "ok\tin.txt" + "\t" * 11 + "\n"
        for text, wording in (
                ("name\tinput\tepsilon_1\n", "line 1: unknown column 'epsilon_1'"),
                ("name\ttype\n", "line 1: no 'input' column"),
                (HEADER + good + "ok\tother.txt\n", "line 3: sample 'ok' appears twice"),
                (HEADER + "a/b\tin.txt\n", "line 2: sample name 'a/b'"),
                (HEADER + "a\t\n", "line 2: sample 'a' has no input"),
                (HEADER + "a\tin.txt\t\t\t5x\n", "line 2: width '5x' of sample 'a'"),
                (HEADER + "a\tin.txt\t\t\t0\n", "line 2: width '0' of sample 'a'"),
                (HEADER + "a\tin.txt\t\t\t9-4\n", "line 2: width '9-4' of sample 'a'"),
                (HEADER + "a\tin.txt\t\t\t4-\n", "line 2: width '4-' of sample 'a'"),
                (HEADER + "a\tin.txt\t\t\t1-101\n", "line 2: width '1-101' of sample 'a'"),
                (HEADER + "a\tin.txt" + "\t" * 10 + "4294967296\n", "line 2: seed '4294967296'"),
                (HEADER + "a\tin.txt" + "\t" * 10 + "-1\n", "line 2: seed '-1'"),
                (HEADER + "a\tin.txt" + "\t" * 11 + "--json=x.json\n", "line 2: option '--json=x.json' is set by"),
                (HEADER + "a\tin.txt" + "\t" * 11 + "--seed=3\n", "line 2: option '--seed=3' is set by"),
                (HEADER + "a\tin.txt" + "\t" * 11 + "'--chains=2\n", "line 2: options"),
                (HEADER + "a\tin.txt" + "\t" * 12 + "x\n", "line 2: 14 cells"),
                (HEADER, "no samples"),
                ("", "no header")):
            with self.subTest(text=text), self.assertRaises(kw.SheetError) as raised:
                read_sheet_text(text)
            self.assertIn(wording, str(raised.exception))
        without_width = {"seed": 1, "defaults": {k: v for k, v in CONFIG["defaults"].items() if k != "width"}}
        with self.assertRaisesRegex(kw.SheetError, "line 2: no width for sample 'ok'"):
            read_sheet_text(HEADER + good, without_width)
        with self.assertRaisesRegex(kw.SheetError, "config defaults: 'seed'"):
            read_sheet_text(HEADER + good, {"defaults": {"seed": 3}})

    def test_threads_are_added_once(self):
        outputs = {"report": "r.txt", "json": "r.json", "bed": "r.bed", "gff3": "r.gff3"}
        for options, threads in (((), ["--threads=3"]), (("--chains=3",), ["--threads=3"]),
                                 (("--threads=1", "--chains=3"), ["--threads=1"])):
            command = kw.kelvor_command("KELVOR", "in.txt", outputs, 9, options, ("0",) * 9, 3, 12)
            self.assertEqual([o for o in command if o.startswith("--threads")], threads, options)
            self.assertEqual(command[-11:-9], ["in.txt", "r.txt"])
            self.assertEqual(command[-8], "12")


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

    def test_the_count_is_the_most_sequences_the_tool_accepts(self):
        unit = b"ACGTTGCA"
        for name, data, fasta, count in (
                ("plain.txt", b">h1\n" + unit + b"\n>h2\n" + unit * 2 + b"\n" + unit + b"\n", False, 3),
                ("crlf.txt", unit + b"\r\n" + unit + b"\r\n\r\n", False, 2),
                ("bom.txt", b"\xef\xbb\xbf>h\n" + unit + b"\n" + unit, False, 2),
                ("wrapped.fa", b">a x\nACGT\nTTGCA\n>b\n" + unit + b"\n\n>c\nAC\nGTACGT\n", True, 3),
                ("packed.txt.gz", (unit + b"\n") * 5, False, 5),
                ("packed.fa.gz", (b">r\n" + unit + b"\n") * 4, True, 4)):
            with self.subTest(name=name):
                path = self.write(name, data)
                self.assertEqual(kw.count_sequences(path, fasta), count)
                options = ["--seed=1", "--chains=1"] + (["--fasta"] if fasta else [])
                for n, status in ((count, 0), (count + 1, 1)):
                    result, stderr = run_kelvor(self.folder, *options, name, "r.txt", "0", str(n), "4",
                                                "2", "1", "0.5", "0.5", "5", "0")
                    self.assertEqual(result, status, f"n={n}: {stderr}")

    def test_the_memory_asked_covers_the_peak(self):
        if os.environ.get("KELVOR_SANITIZED"):
            self.skipTest("a sanitizer build's memory is not the tool's")
        # The measured peak (resident set) of a run on 2 MB of DNA, 1 and 4 chains, plain and
        # gzip: a too small request is a run killed on a cluster.
        r = random.Random(5)
        text = "".join("".join(r.choice("ACGT") for _ in range(2000)) + "\n" for _ in range(1000)).encode()
        measure = ("import resource, subprocess, sys; subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, "
                   "stderr=subprocess.DEVNULL); print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
        for name in ("big.txt", "big.txt.gz"):
            path = self.write(name, text)
            for chains in (1, 4):
                with self.subTest(name=name, chains=chains):
                    out = subprocess.run([sys.executable, "-c", measure, KELVOR, "--seed=1", f"--chains={chains}",
                                          path, os.path.join(self.folder, "r.txt"), "0", "1000", "6", "5", "3",
                                          "0.5", "0.5", "2", "0"], capture_output=True, text=True, timeout=60)
                    peak_mb = int(out.stdout) / 1024
                    self.assertGreaterEqual(kw.estimate_memory_mb(path, chains), peak_mb)
                    self.assertEqual(kw.estimate_memory_mb(path, chains, attempt=2),
                                     2 * kw.estimate_memory_mb(path, chains))

    def test_chain_figures_of_the_tool_s_standard_error(self):
        path = os.path.join(SOURCE, "examples", "tandem_dna.txt")
        # R-hat needs 24 iterations; a single chain prints no chain line.
        for chains, iterations, expect_rhat in ((3, "40", True), (2, "10", False), (1, "40", None)):
            with self.subTest(chains=chains, iterations=iterations):
                status, stderr = run_kelvor(self.folder, "--seed=4", f"--chains={chains}", path, "r.txt", "0", "6",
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
        path = os.path.join(SOURCE, "examples", "tandem_dna.txt")
        result_path = os.path.join(self.folder, "r.json")
        status, stderr = run_kelvor(self.folder, "--seed=2", "--null=10", f"--json={result_path}", path, "r.txt",
                                    "0", "6", "5", "6", "3", "0.5", "0.5", "30", "0")
        self.assertEqual(status, 0, stderr)
        with open(result_path) as file:
            result = json.load(file)
        row = kw.summary_row("s", result, stderr)
        self.assertEqual(row["p_empirical"], repr(result["significance"]["pEmpirical"]))
        self.assertEqual(row["p_fit"], kw.format_figure(result["significance"]["pFit"]))
        self.assertTrue(0 < float(row["p_empirical"]) <= 1)

    def test_merged_gff3_keeps_two_runs_on_one_input_apart(self):
        path = os.path.join(SOURCE, "examples", "tandem_dna.txt")
        names, files = ["w5", "w6"], []
        for name, width in zip(names, ("5", "6")):
            files.append(os.path.join(self.folder, f"{name}.gff3"))
            status, stderr = run_kelvor(self.folder, "--seed=1", f"--gff3={files[-1]}", path, "r.txt", "0", "6",
                                        width, "6", "3", "0.5", "0.5", "30", "0")
            self.assertEqual(status, 0, stderr)
        merged = os.path.join(self.folder, "merged.gff3")
        kw.merge_gff3(names, files, merged)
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
                self.assertEqual([row[c] for c in kw.SUMMARY_COLUMNS[5:]], expected)

    def test_write_summary_is_one_row_per_sample_in_order(self):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for name in ("b", "a"):
                paths.append((os.path.join(folder, f"{name}.json"), os.path.join(folder, f"{name}.log")))
                with open(paths[-1][0], "w") as file:
                    json.dump(self.RESULT, file)
                with open(paths[-1][1], "w") as file:
                    file.write(self.LOG)
            out = os.path.join(folder, "summary.tsv")
            kw.write_summary(["b", "a"], [p[0] for p in paths], [p[1] for p in paths], out)
            with open(out) as file:
                lines = file.read().splitlines()
        self.assertEqual(lines[0].split("\t"), list(kw.SUMMARY_COLUMNS))
        self.assertEqual([line.split("\t")[0] for line in lines[1:]], ["b", "a"])
        self.assertTrue(all(len(line.split("\t")) == len(kw.SUMMARY_COLUMNS) for line in lines))


if __name__ == "__main__":
    if len(sys.argv) > 1:
        KELVOR = os.path.abspath(sys.argv.pop(1))
    else:
        AgainstTheTool = unittest.skip("needs the KELVOR binary")(AgainstTheTool)
    unittest.main(verbosity=1)
