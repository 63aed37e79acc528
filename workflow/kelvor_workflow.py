"""The steps of the KELVOR workflow (workflow/Snakefile) in plain Python, without Snakemake, so
that tests/workflow/kelvor_workflow_test.py can check them alone: the sample sheet, the
batches of samples that one job runs, each sample's command line and the memory it needs,
and the summary and merged files of the aggregate rule. workflow/kelvor_batch.py runs a batch.

The sample sheet is a tab-separated file with a header line naming its columns: `name`,
`input`, and any subset of the tool's named options (OPTIONS, in any order); blank lines and
lines that begin with '#' are skipped, a UTF-8 byte-order mark is dropped. A cell is the value
the option takes on the command line (`--width=5` is the cell 5 under `width`); a flag's cell
is yes or no. An empty or missing cell takes the value under the config's `defaults`, and an
option set in neither is left to the tool, so that its named form's own default applies: a
row means the run of the named form with those options, byte for byte. Output files an
option names (`--trace=t.tsv`) are written inside the sample's folder results/<name>/.
Every sample gets an explicit seed: its sheet cell, or derive_seed(config seed, sample name).
Paths in the sheet are relative to Snakemake's working directory."""
import hashlib
import json
import math
import os
import re
import sys
from dataclasses import dataclass

import kelvor_batch

# The tool's named options as sheet columns: column -> kind. "value": --column=CELL;
# "flag": --column when the cell is yes; "output": a file name inside results/<name>/;
# "seed": the sample's seed (never a config default); "workflow": set by the workflow itself,
# so that a sheet cannot move or drop an output it reads. One row per option of `KELVOR
# --help` but --help and --version (tests/workflow/kelvor_workflow_test.py checks it).
OPTIONS = {
    "width": "value", "type": "value", "sequences": "value", "copies": "value", "gap": "value",
    "epsilon1": "value", "epsilon2": "value", "iterations": "value", "mode": "value",
    "seed": "seed", "fasta": "flag", "uppercase": "flag", "mask-lowercase": "flag", "quiet": "flag",
    "bed": "workflow", "gff3": "workflow", "json": "workflow",
    "meme": "output", "logo": "output", "trace": "output", "trace-plot": "output",
    "html": "output", "map": "output",
    "chains": "value", "threads": "value", "rungs": "value", "heat": "value", "search": "value", "motif-prior": "value",
    "strands": "value",
    "null": "value", "shuffle-order": "value",
}
COLUMNS = ("name", "input") + tuple(OPTIONS)
# Columns of the positional sheet of earlier versions, with what replaces them (README).
OLD_COLUMNS = {"n": "its column is now 'sequences' (empty for all)",
               "options": "each option is now a column of its own (fasta, chains, ...)"}
# The named form's defaults that the workflow needs for threads and memory (the tool applies
# them itself; the test compares them with the tool's "the run in full" line). The copy bound
# has none: without --copies it is what the longest sequence holds (copy_bound).
NAMED_DEFAULTS = {"gap": "2", "chains": "4", "rungs": "1", "search": "thorough", "null": "0"}
FLAG_WORDS = {"yes": True, "true": True, "no": False, "false": False}
NAME_PATTERN = re.compile("[A-Za-z0-9][A-Za-z0-9._-]*")
MAX_SEED = 4294967295
# What the workflow writes in results/ beside the samples' folders, and in each folder.
RESULTS_FILES = ("summary.tsv", "merged.bed", "merged.gff3")
SAMPLE_FILES = {"report": "report.txt", "json": "report.json", "bed": "report.bed", "gff3": "report.gff3"}

SUMMARY_COLUMNS = ("name", "width", "consensus", "best_score", "copies", "chains_agreeing", "chains",
                   "rhat", "p_empirical", "p_fit", "error")
# Where the optional summary figures stand in the JSON when a run writes them: column ->
# (object, key). The chain figures fall back to the run's log (parse_chain_lines).
JSON_FIGURES = {"chains_agreeing": ("chains", "reachedBest"), "chains": ("chains", "count"),
                "rhat": ("chains", "splitRhat"), "p_empirical": ("significance", "pEmpirical"),
                "p_fit": ("significance", "pFit")}


class SheetError(ValueError):
    """A sample sheet or config value the workflow cannot use; the message names the place."""


@dataclass(frozen=True)
class Sample:
    name: str
    input: str
    line: int        # the sheet line, for messages
    seed: int
    options: tuple   # the run's options as the command line has them, in OPTIONS order
    values: dict     # column -> cell of every option the run sets (sheet or config)
    threads: int     # --threads of the row, else chains x rungs

    def value(self, column):
        """The option's value in this run: its cell, else the named form's default (None)."""
        return self.values.get(column, NAMED_DEFAULTS.get(column))


def derive_seed(base, name):
    """The seed of a sample without one: the first four bytes, big-endian, of the SHA-256 of
    the UTF-8 text "<base>:<name>" (0 to 4294967295). The same on every machine and Python
    run, unlike hash(), which Python salts per process."""
    digest = hashlib.sha256(f"{base}:{name}".encode("utf-8")).digest()
    return int.from_bytes(digest[:4], "big")


def check_config(config):
    """The config's defaults as column -> cell text (flags as yes or no). Raises SheetError
    for a default that is not an option, the seed, an output the workflow sets, or an old
    config key."""
    if "html" in config:
        raise SheetError("config: 'html' is now a default of its own: defaults: {html: report.html}")
    defaults = {}
    for column, value in (config.get("defaults") or {}).items():
        kind = OPTIONS.get(column)
        if kind is None or kind in ("seed", "workflow"):
            raise SheetError(f"config defaults: {column!r} is not an option a sheet may set"
                             " (the seeds come from the sheet or the config's seed)")
        if value is None or value == "":
            continue
        if isinstance(value, bool):
            value = "yes" if value else "no"
        defaults[column] = str(value)
    return defaults


def read_sheet(path, config, names=None):
    """The samples of the sheet at path in sheet order, a dict name -> Sample (only those
    named in the set `names` when given: a batch reads its own rows). Raises SheetError
    naming the line for an unknown or repeated column, a bad or repeated name (or one that is
    a file the workflow writes), a missing input or width, a bad width, seed, flag or output
    name."""
    defaults = check_config(config)
    base_seed = config.get("seed", 1)
    try:
        with open(path, encoding="utf-8-sig", newline="") as sheet:
            lines = sheet.read().split("\n")
    except (OSError, UnicodeDecodeError) as error:
        raise SheetError(f"{path}: cannot read the sample sheet ({error})") from None
    header, name_column = None, 0
    samples, folded = {}, {}
    for number, text in enumerate(lines, 1):
        text = text.rstrip("\r")
        if not text.strip() or text.startswith("#"):
            continue
        where = f"{path} line {number}"
        if header is None:
            header = check_header(text, where)
            name_column = header.index("name")
            continue
        cells = text.split("\t")
        if names is not None and (len(cells) <= name_column or cells[name_column].strip() not in names):
            continue
        cells = [cell.strip() for cell in cells]
        if len(cells) > len(header):
            raise SheetError(f"{where}: {len(cells)} cells, more than the header's {len(header)}")
        sample = make_sample(dict(zip(header, cells)), defaults, base_seed, where, number)
        key = sample.name.lower()
        if key in folded:
            other = folded[key]
            raise SheetError(f"{where}: sample {sample.name!r} appears twice (line {other.line})"
                             if other.name == sample.name else
                             f"{where}: sample {sample.name!r} differs from {other.name!r} (line {other.line}) only in case")
        samples[sample.name] = folded[key] = sample
    if header is None:
        raise SheetError(f"{path}: no header line")
    if not samples:
        raise SheetError(f"{path}: no samples")
    return samples


def check_header(text, where):
    """The header's columns; each must be a known column, named once."""
    header = [cell.strip() for cell in text.split("\t")]
    seen = set()
    for column in header:
        if column in OLD_COLUMNS:
            raise SheetError(f"{where}: column {column!r} is from the positional sheet: {OLD_COLUMNS[column]}")
        if column not in COLUMNS:
            raise SheetError(f"{where}: unknown column {column!r} (columns: {', '.join(COLUMNS)})")
        if column in seen:
            raise SheetError(f"{where}: column {column!r} is named twice")
        seen.add(column)
    for column in ("name", "input"):
        if column not in seen:
            raise SheetError(f"{where}: no {column!r} column")
    return header


def make_sample(row, defaults, base_seed, where, line):
    """One sheet row (column -> cell) as its Sample; `where` starts the messages."""
    name, path = row.get("name", ""), row.get("input", "")
    if not NAME_PATTERN.fullmatch(name):
        raise SheetError(f"{where}: sample name {name!r} is not letters, digits, '.', '_' and '-'")
    if name.lower() in RESULTS_FILES:
        raise SheetError(f"{where}: sample name {name!r} is a file the workflow writes in results/")
    if not path:
        raise SheetError(f"{where}: sample {name!r} has no input")
    values, options = {}, []
    for column, kind in OPTIONS.items():
        cell = row.get(column, "")
        if kind == "workflow" or kind == "seed":
            if kind == "workflow" and cell:
                raise SheetError(f"{where}: option --{column} of sample {name!r} is set by the workflow")
            continue
        if cell == "":
            cell = defaults.get(column, "")
        if cell == "":
            continue
        option = option_text(column, kind, cell, name, where)
        if option is not None:
            values[column] = cell
            options.append(option)
    if "width" not in values:
        raise SheetError(f"{where}: no width for sample {name!r} and no default in the config")
    check_width(values["width"], where, name)
    seed_text = row.get("seed", "")
    if seed_text != "" and not (seed_text.isdigit() and int(seed_text) <= MAX_SEED):
        raise SheetError(f"{where}: seed {seed_text!r} is not a number from 0 to {MAX_SEED}")
    seed = int(seed_text) if seed_text != "" else derive_seed(base_seed, name)
    return Sample(name, path, line, seed, tuple(options), values, run_threads(values))


def run_threads(values):
    """The threads of a run with these option values: --threads, else chains x rungs (the
    rungs of a ladder run side by side)."""
    value = lambda column: positive(values.get(column, NAMED_DEFAULTS.get(column)))
    return value("threads") or (value("chains") or 1) * (value("rungs") or 1)


def option_text(column, kind, cell, name, where):
    """The command-line text of one option's cell, or None for a flag that is off."""
    if kind == "flag":
        on = FLAG_WORDS.get(cell.lower())
        if on is None:
            raise SheetError(f"{where}: {column} {cell!r} of sample {name!r} is not yes or no")
        return f"--{column}" if on else None
    if kind == "output":
        return f"--{column}={sample_folder(name)}/{check_output_name(column, cell, name, where)}"
    return f"--{column}={cell}"


def check_output_name(column, cell, name, where):
    """An output option's cell: a file name, or a relative path, inside the sample's folder;
    neither leaving it, nor hidden, nor one of the workflow's own files."""
    parts = cell.split("/")
    if cell.startswith("/") or any(part in ("", ".", "..") or part.startswith(".") for part in parts):
        raise SheetError(f"{where}: {column} {cell!r} of sample {name!r} is not a file name inside"
                         f" {sample_folder(name)}/ (no absolute path, '..' or hidden name)")
    if cell in SAMPLE_FILES.values():
        raise SheetError(f"{where}: {column} {cell!r} of sample {name!r} is a file the workflow writes")
    return cell


def check_width(text, where, name):
    """A width cell: a number W >= 1 or a range "A-B" with 1 <= A <= B of at most 100 widths
    (the tool scans it). Anything else is refused here, naming the sheet line."""
    match = re.fullmatch(r"([0-9]+)(?:-([0-9]+))?", text)
    low = int(match.group(1)) if match else 0
    high = int(match.group(2)) if match and match.group(2) else low
    if not match or low < 1 or high < low or high - low >= 100:
        raise SheetError(f"{where}: width {text!r} of sample {name!r} is not a number from 1 or a range A-B"
                         " with 1 <= A <= B of at most 100 widths")


def positive(text):
    """text as a positive int, or None (absent or not a positive number: the tool refuses the
    latter itself)."""
    text = (text or "").strip().lstrip("+")
    return int(text) if text.isdigit() and int(text) > 0 else None


def sample_folder(name):
    return f"results/{name}"


def sample_outputs(name):
    """The files the workflow reads of a sample's run: report, json, bed, gff3 -> path."""
    return {key: f"{sample_folder(name)}/{file}" for key, file in SAMPLE_FILES.items()}


def kelvor_command(tool, sample, threads):
    """The command line of one run, in the named form: the seed, the workflow's outputs, the
    sample's options, --threads (unless the row sets it), the input and the report."""
    outputs = sample_outputs(sample.name)
    command = [tool, f"--seed={sample.seed}", f"--json={outputs['json']}", f"--bed={outputs['bed']}",
               f"--gff3={outputs['gff3']}", *sample.options]
    if "threads" not in sample.values:
        command.append(f"--threads={threads}")
    return command + [sample.input, outputs["report"]]


def run_digest(samples):
    """A digest of what the runs of these samples are (their names, inputs and command lines
    but the tool and --threads, which change no output): a batch whose digest changed runs
    again, and within it only the samples whose own run changed."""
    text = json.dumps([kelvor_batch.run_key(kelvor_command("KELVOR", s, 1)) for s in samples])
    return hashlib.sha256(text.encode()).hexdigest()


# --- Batches: many samples per job -------------------------------------------------------

def make_batches(samples, size):
    """The samples as batches of at most `size` with the same threads, in sheet order within
    each: a dict batch id ("t<threads>-<k>") -> list of names."""
    if not isinstance(size, int) or size < 1:
        raise SheetError(f"config batch: {size!r} is not a number of samples from 1")
    batches, open_batch, counts = {}, {}, {}
    for name, sample in samples.items():
        members = open_batch.get(sample.threads)
        if members is None or len(members) == size:
            count = counts[sample.threads] = counts.get(sample.threads, -1) + 1
            members = open_batch[sample.threads] = batches[f"t{sample.threads}-{count}"] = []
        members.append(name)
    return batches


def batch_inputs(samples):
    """The inputs of these samples that Snakemake can watch: the regular files. A missing
    input, or a folder, fails its sample alone when the batch runs (kelvor_batch.py)."""
    return sorted({s.input for s in samples if os.path.isfile(s.input)})


def absent_inputs(samples):
    """What stands at the inputs that are not regular files (missing, a folder, ...), so that
    a batch runs again once one of them has become a file."""
    return sorted(f"{s.input}:{kelvor_batch.input_state(s.input)}" for s in samples if not os.path.isfile(s.input))


# --- Memory: what one job asks for -----------------------------------------------------

MB = 2**20
# Memory of a job besides the runs: Snakemake's own process inside a cluster job (re-reading
# the Snakefile and the sheet: ENGINE_MB plus ENGINE_BYTES_PER_ROW per sheet row) and the
# batch runner, measured on Snakemake 7.21 (bench/workflow_bench.py).
ENGINE_MB = 58
ENGINE_BYTES_PER_ROW = 1000
RUNNER_MB = 14
# The tool (bench/workflow_bench.py memory measures it; fitted to its peaks over the bench's
# and the test's shapes, named form, 3 iterations: the automatic count adds no memory, the
# score history being bounded):
TOOL_BASE_MB = 5.3                # the program, its libraries, the report's random units
BYTES_PER_LETTER = 3.5            # shared: the text, its codes, the log-factorials (per data set)
BYTES_PER_SEQUENCE = 500          # shared: per sequence its strings and segments
THOROUGH_BYTES_PER_SEQUENCE = 2048  # shared, thorough search: its starting states per sequence
THOROUGH_BYTES_PER_LINE_LETTER = 48  # per chain, thorough search of several sequences: the
LINE_LETTERS_BOUND = 2**17        # update's working arrays, up to this many letters of the longest line
PENDING_WEIGHTS = 2**18           # kMaxPendingWeights (model/workspace.h)
MARGIN = 1.15


def width_bounds(text):
    low, _, high = text.partition("-")
    return int(low), int(high or low)


def copy_bound(sample, longest):
    """The run's copy bound: its --copies, else what the tool takes without it, the copies of
    the narrowest width the longest sequence holds (its length / W, at least 1)."""
    return positive(sample.value("copies")) or max(1, longest // width_bounds(sample.value("width"))[0])


def tool_memory_mb(sample, shape, threads):
    """Peak memory (MiB) of one run on an input of `shape` (letters, sequences, longest line;
    kelvor_batch.input_shape) on `threads` threads. Shared: the data set (one per width and
    null replicate running at once), per sequence its strings (and the thorough search's starting
    states) and each width's best states of every chain. Each chain running at once (up to
    `threads` chains or null replicates; every rung of ladders) holds its states, two in the
    plain search with its location weights (all of them up to PENDING_WEIGHTS, else one
    line's), three in the thorough search with, for several sequences, the update's arrays
    of the longest line."""
    letters, sequences, longest = shape
    low, high = width_bounds(sample.value("width"))
    widths = high - low + 1
    slots = max(min(copy_bound(sample, longest) - 1, longest // low), 0)
    chains, rungs = positive(sample.value("chains")) or 1, positive(sample.value("rungs")) or 1
    replicates = 1 + (positive(sample.value("null")) or 0)
    thorough = sample.value("search") == "thorough"
    state = 4 * slots * sequences + 8 * sequences
    if thorough:
        line = THOROUGH_BYTES_PER_LINE_LETTER * min(longest, LINE_LETTERS_BOUND) if sequences > 1 else 0
        chain = 3 * state + line
    else:
        weights = letters + sequences if letters + sequences <= PENDING_WEIGHTS else 0
        chain = 2 * state + 16 * max(weights, longest + 1)
    # Every width of a scan, every replicate and every chain is a job of the one search pool.
    running = chains * rungs if rungs > 1 else min(chains * replicates * widths, threads)
    per_sequence = BYTES_PER_SEQUENCE + (THOROUGH_BYTES_PER_SEQUENCE if thorough else 0)
    shared = (BYTES_PER_LETTER * letters * min(replicates * widths, threads) + per_sequence * sequences
              + widths * chains * state)
    return TOOL_BASE_MB + MARGIN * (shared + running * chain) / MB


def batch_memory_mb(samples, names, threads, attempt=1, cluster=False):
    """job_memory_mb of the batch of `names` (of samples, the whole sheet)."""
    members = [samples[name] for name in names]
    shapes = {s.name: kelvor_batch.input_shape(s.input, s.value("fasta") == "yes") for s in members}
    return job_memory_mb(members, shapes, threads, len(samples) if cluster else 0, attempt)


def job_memory_mb(samples, shapes, threads, sheet_rows=0, attempt=1):
    """Memory (MiB) a batch job asks for: the runner and the largest run, and on a cluster
    (sheet_rows > 0) the Snakemake process that the job starts, times the attempt (1 first, 2
    for the first retry, ...)."""
    largest = max(tool_memory_mb(s, shapes[s.name], threads) for s in samples)
    engine = ENGINE_MB + ENGINE_BYTES_PER_ROW * sheet_rows / MB if sheet_rows else 0
    return attempt * math.ceil(engine + RUNNER_MB + largest)


# --- The summary and the merged files --------------------------------------------------

def parse_chain_lines(text):
    """The chain figures KELVOR prints on standard error for several chains, from the last
    line that has them: chains_agreeing and chains, and rhat as printed (a number or inf)
    unless the line says R-hat needs more iterations or is undefined. Other lines (warnings
    included) are ignored."""
    figures = {}
    for line in text.splitlines():
        if not line.startswith("KELVOR:"):
            continue
        agree = re.search(r"([0-9]+) of ([0-9]+) chains reached the best score", line)
        if agree:
            figures = {"chains_agreeing": agree.group(1), "chains": agree.group(2)}
            rhat = re.search(r"split R-hat ([0-9]+\.[0-9]+|inf),", line)
            if rhat:
                figures["rhat"] = rhat.group(1)
    return figures


def format_figure(value):
    """A JSON value as a summary cell: empty for null, numbers as Python's shortest
    round-trip text (as the JSON has them), text as it is."""
    if value is None:
        return ""
    if isinstance(value, float):
        return repr(value)
    return str(value)


def summary_row(name, result, log_text):
    """The summary cells of one finished sample (SUMMARY_COLUMNS -> text) from its parsed
    JSON and its log: an optional figure is read from the JSON where it has one, else from
    the log."""
    row = {"name": name, "width": format_figure(result["motif"]["width"]),
           "consensus": result["motif"]["consensus"],
           "best_score": format_figure(result["statistics"]["maxLogPosterior"]),
           "copies": str(sum(segment["copyNumber"] for segment in result["segments"])), "error": ""}
    from_log = parse_chain_lines(log_text)
    for column, (section, key) in JSON_FIGURES.items():
        block = result.get(section)
        if isinstance(block, dict) and key in block:
            row[column] = format_figure(block[key])
        else:
            row[column] = from_log.get(column, "")
    return row


def failed_row(name, error):
    row = dict.fromkeys(SUMMARY_COLUMNS, "")
    row.update(name=name, error=" ".join(error.split()))
    return row


def read_statuses(paths):
    """name -> (status, error) of every sample in the batch status files at paths."""
    statuses = {}
    for path in paths:
        for record in kelvor_batch.read_status(path):
            statuses[record["name"]] = (record["status"], record["error"])
    return statuses


def write_summary(names, statuses, path):
    """results/summary.tsv: a header of SUMMARY_COLUMNS and one row per sample in sheet
    order, one that failed (or has no status) with only its name and its error. Returns the
    names of the samples that finished."""
    finished = []
    with kelvor_batch.replacing(path) as out:
        out.write("\t".join(SUMMARY_COLUMNS) + "\n")
        for name in names:
            status, error = statuses.get(name, ("failed", "not run"))
            row = failed_row(name, error)
            if status == "ok":
                try:
                    with open(sample_outputs(name)["json"]) as file:
                        result = json.load(file)
                    with open(f"logs/kelvor/{name}.log", errors="replace") as file:
                        row = summary_row(name, result, file.read())
                    finished.append(name)
                except (OSError, ValueError, KeyError, TypeError) as error:
                    row = failed_row(name, f"its results cannot be read ({error}): run the workflow again")
            out.write("\t".join(row[column] for column in SUMMARY_COLUMNS) + "\n")
    return finished


def failed_samples(summary):
    """(name, error) of every row of a summary file that names an error, in order."""
    with open(summary) as file:
        rows = [line.rstrip("\n").split("\t") for line in file][1:]
    return [(row[0], row[-1]) for row in rows if row[-1]]


def merge_bed(names, path):
    """The samples' BED lines in order, each name column prefixed with "<sample>:"."""
    with kelvor_batch.replacing(path) as out:
        for name in names:
            with open(sample_outputs(name)["bed"]) as file:
                for line in file:
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) >= 4:
                        fields[3] = f"{name}:{fields[3]}"
                    out.write("\t".join(fields) + "\n")


def merge_gff3(names, path, gff3_paths=None):
    """One GFF3 file of the samples' features in order, ID and Parent prefixed with
    "<sample>." so that they stay unique; one sequence-region per sequence, spanning every
    sample's region of that name."""
    regions, features = {}, []
    for name, gff3_path in zip(names, gff3_paths or [sample_outputs(n)["gff3"] for n in names]):
        with open(gff3_path) as file:
            for line in file:
                line = line.rstrip("\n")
                if line.startswith("##sequence-region"):
                    _, seqid, start, end = line.split()
                    low, high = regions.get(seqid, (int(start), int(end)))
                    regions[seqid] = (min(low, int(start)), max(high, int(end)))
                elif line and not line.startswith("#"):
                    fields = line.split("\t")
                    fields[8] = re.sub(r"(^|;)(ID|Parent)=", rf"\1\2={name}.", fields[8])
                    features.append("\t".join(fields))
    with kelvor_batch.replacing(path) as out:
        out.write("##gff-version 3\n")
        for seqid, (start, end) in regions.items():
            out.write(f"##sequence-region {seqid} {start} {end}\n")
        for feature in features:
            out.write(feature + "\n")


def write_aggregate(settings, summary, bed, gff3, log):
    """The aggregate rule: the summary of every sample of the sheet (their statuses from the
    batch status files) and the merged BED and GFF3 of those that finished; a line in log."""
    samples = read_sheet(settings["samples"], settings)
    names = list(samples)
    batches = make_batches(samples, settings["batch"])
    finished = write_summary(names, read_statuses(batch_status_path(b) for b in batches), summary)
    merge_bed(finished, bed)
    merge_gff3(finished, gff3)
    with open(log, "w") as log_file:
        log_file.write(f"{len(finished)} of {len(names)} samples finished\n")


def check_finished(summary, log):
    """The final check: a line in log; exits with status 1 naming the failed samples, if any."""
    with open(summary) as file:
        total = sum(1 for _ in file) - 1
    failed = failed_samples(summary)
    with open(log, "w") as log_file:
        log_file.write(f"{total - len(failed)} of {total} samples finished\n")
    if failed:
        sys.exit(failure_message(failed, total, summary))


def write_partial_aggregate(names, batches, samples, tool):
    """The aggregate after a workflow that failed with a batch job lost (killed on its last
    attempt, or never run): a sample counts as finished when its stamp says so, as failed
    when its batch's status says so, else as not run. Does nothing when every batch has a
    status (the aggregate rule ran, or will)."""
    missing = [batch for batch in batches if not os.path.exists(batch_status_path(batch))]
    if not missing:
        return
    statuses = {}
    for batch, members in batches.items():
        path = batch_status_path(batch)
        recorded = read_statuses([path]) if os.path.exists(path) else {}
        for name in members:
            if kelvor_batch.finished_earlier(sample_plan(tool, samples[name], 1)):
                statuses[name] = ("ok", "")
            elif recorded.get(name, ("", ""))[0] == "failed":
                statuses[name] = recorded[name]
            else:
                statuses[name] = ("failed", f"not run: the job of batch {batch} failed or did not run"
                                            f" (logs/batch/{batch}.log)")
    finished = write_summary(names, statuses, "results/summary.tsv")
    merge_bed(finished, "results/merged.bed")
    merge_gff3(finished, "results/merged.gff3")
    failed = failed_samples("results/summary.tsv")
    print_note(f"the summary is written for the {len(names) - len(failed)} samples that finished,"
               f" results/summary.tsv names the {len(failed)} others")


def failure_message(failed, total, summary):
    """The one line that ends a workflow with failed samples."""
    name, error = failed[0]
    return (f"KELVOR workflow: {len(failed)} of {total} samples failed ({summary} has a row for each),"
            f" the first {name}: {error}")


def print_note(text):
    print(f"KELVOR workflow: {text}", file=sys.stderr)


# --- Running a batch --------------------------------------------------------------------

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kelvor_batch.py")
STEPS = os.path.abspath(__file__)
# What a batch job needs of the config to read its rows of the sheet as the plan did.
RUNNER_SETTINGS = ("samples", "kelvor", "seed", "defaults", "batch")


def batch_status_path(batch):
    return f"results/.workflow/batches/{batch}.tsv"


def runner_settings(config):
    return json.dumps({key: config.get(key) for key in RUNNER_SETTINGS}, sort_keys=True)


def batch_plan(batch, samples, tool, threads, attempt, attempts):
    """What a batch run needs: every sample's command line, input, folder, log and the files
    its stamp covers."""
    return {"batch": batch, "attempt": attempt, "attempts": attempts,
            "log": f"logs/batch/{batch}.log", "status": batch_status_path(batch),
            "samples": [sample_plan(tool, s, threads) for s in samples]}


def sample_plan(tool, sample, threads):
    """One sample of a batch_plan."""
    return {"name": sample.name, "input": sample.input, "command": kelvor_command(tool, sample, threads),
            "folder": sample_folder(sample.name), "log": f"logs/kelvor/{sample.name}.log",
            "outputs": list(sample_outputs(sample.name).values())}


def read_batch(settings, names, digest):
    """The samples `names` of the sheet, in that order, read as the plan read them; raises
    SheetError when their runs are no longer those the plan saw (the sheet was edited)."""
    samples = read_sheet(settings["samples"], settings, set(names))
    missing = [name for name in names if name not in samples]
    batch = [samples[name] for name in names if name in samples]
    if missing or run_digest(batch) != digest:
        raise SheetError(f"{settings['samples']}: the sheet changed while the workflow ran"
                         f" ({', '.join(missing) or 'a row of this batch'}): run the workflow again")
    return batch


def main():
    """The aggregate steps as commands of their own (the Snakefile's summary and finished):
        kelvor_workflow.py summary SETTINGS SUMMARY BED GFF3 LOG
        kelvor_workflow.py finished SUMMARY LOG"""
    step, *arguments = sys.argv[1:]
    if step == "summary":
        write_aggregate(json.loads(arguments[0]), *arguments[1:])
    elif step == "finished":
        check_finished(*arguments)
    else:
        sys.exit(f"kelvor_workflow.py: unknown step {step!r}")


if __name__ == "__main__":
    main()
