"""The steps of the KELVOR workflow (workflow/Snakefile) in plain Python, without Snakemake, so
that tests/workflow/kelvor_workflow_test.py can check them alone: the sample sheet, the seed and
resources of each run, its command line, and the summary and merged files of the aggregate rule.

The sample sheet is a tab-separated file with a header line naming its columns, any of COLUMNS
in any order (name and input are required); blank lines and lines that begin with '#' are
skipped. An empty or missing cell takes the value under the config's `defaults`. A width is a
number or a range "A-B" (at most 100 widths), which the tool scans, reporting the width it
chooses (the summary's width column). Every
sample gets an explicit seed: its sheet cell, or derive_seed(config seed, sample name). Paths
in the sheet are relative to Snakemake's working directory."""
import gzip
import hashlib
import json
import math
import os
import re
import shlex
import subprocess
from dataclasses import dataclass

COLUMNS = ("name", "input", "type", "n", "width", "copies", "gap", "epsilon1", "epsilon2",
           "iterations", "mode", "seed", "options")
# The positional arguments after InputFilePath and OutputFilePath, in the tool's order:
# SequenceType SequenceNumber PatterWidth MaximumCopyNumber MaximumGapLength Epsilon_1
# Epsilon_2 IterationNumber RunningMode.
ARGUMENT_COLUMNS = ("type", "n", "width", "copies", "gap", "epsilon1", "epsilon2", "iterations", "mode")
# Options the workflow sets itself, so that a sheet cannot move or drop a declared output.
RESERVED_OPTIONS = ("--seed", "--json", "--bed", "--gff3", "--html")
NAME_PATTERN = "[A-Za-z0-9][A-Za-z0-9._-]*"
MAX_SEED = 4294967295

SUMMARY_COLUMNS = ("name", "width", "consensus", "best_score", "copies", "chains_agreeing", "chains",
                   "rhat", "p_empirical", "p_fit")
# Where the optional summary figures stand in the JSON when a run writes them: column ->
# (object, key). The chain figures fall back to the run's log (parse_chain_lines).
JSON_FIGURES = {"chains_agreeing": ("chains", "reachedBest"), "chains": ("chains", "count"),
                "rhat": ("chains", "splitRhat"), "p_empirical": ("significance", "pEmpirical"),
                "p_fit": ("significance", "pFit")}

# Memory of one run: the sequences twice (text and letter codes) and an 8-byte log-factorial
# entry per letter, for every chain (each holds its own copy), measured at 10 bytes per letter
# per chain and about 14 MB for a tiny input; 12 and 20 leave a margin.
BYTES_PER_LETTER = 12
BASE_MB = 20
# A gzip file whose trailer undercounts (several members, or over 4 GiB) is taken as at
# least this many times its size; DNA and protein text compress about 2 to 4 times.
GZIP_RATIO = 4


class SheetError(ValueError):
    """A sample sheet or config value the workflow cannot use; the message names the place."""


@dataclass(frozen=True)
class Sample:
    name: str
    input: str
    seed: int
    arguments: tuple  # ARGUMENT_COLUMNS' values as strings; n may be "all"
    options: tuple    # the options cell, split as a shell would
    chains: int       # --chains of the options, else 1
    threads: int      # --threads of the options, else chains


def derive_seed(base, name):
    """The seed of a sample without one: the first four bytes, big-endian, of the SHA-256 of
    the UTF-8 text "<base>:<name>" (0 to 4294967295). The same on every machine and Python
    run, unlike hash(), which Python salts per process."""
    digest = hashlib.sha256(f"{base}:{name}".encode("utf-8")).digest()
    return int.from_bytes(digest[:4], "big")


def read_sheet(path, config):
    """The samples of the sheet at path in sheet order (a width range's in increasing width),
    a dict name -> Sample. Raises SheetError naming the line for an unknown column, a bad or
    repeated name, a missing value, a width that is neither a number nor a range, a seed out
    of range, or an option the workflow sets itself."""
    defaults = config.get("defaults") or {}
    unknown = sorted(set(defaults) - set(ARGUMENT_COLUMNS) - {"options"})
    if unknown:
        raise SheetError(f"config defaults: {unknown[0]!r} is not one of {', '.join(ARGUMENT_COLUMNS)}, options"
                         " (the seeds come from the sheet or the config's seed)")
    with open(path, encoding="utf-8") as sheet:
        lines = [line.rstrip("\r\n") for line in sheet]
    rows = [(number, line) for number, line in enumerate(lines, 1) if line.strip() and not line.startswith("#")]
    if not rows:
        raise SheetError(f"{path}: no header line")
    header_line, header_text = rows[0]
    header = [cell.strip() for cell in header_text.split("\t")]
    for column in header:
        if column not in COLUMNS:
            raise SheetError(f"{path} line {header_line}: unknown column {column!r} (columns: {', '.join(COLUMNS)})")
    for column in ("name", "input"):
        if column not in header:
            raise SheetError(f"{path} line {header_line}: no {column!r} column")
    samples = {}
    for number, text in rows[1:]:
        cells = [cell.strip() for cell in text.split("\t")]
        if len(cells) > len(header):
            raise SheetError(f"{path} line {number}: {len(cells)} cells, more than the header's {len(header)}")
        row = dict(zip(header, cells))
        for sample in make_samples(row, defaults, config.get("seed", 1), f"{path} line {number}"):
            if sample.name in samples:
                raise SheetError(f"{path} line {number}: sample {sample.name!r} appears twice")
            samples[sample.name] = sample
    if not samples:
        raise SheetError(f"{path}: no samples")
    return samples


def check_width(text, where, name):
    """A width cell: a number W >= 1 or a range "A-B" with 1 <= A <= B of at most 100 widths
    (the tool scans it). Anything else is refused here, naming the sheet line: the tool would
    read "5x" as a width of 5 without a word."""
    match = re.fullmatch(r"([0-9]+)(?:-([0-9]+))?", text)
    low = int(match.group(1)) if match else 0
    high = int(match.group(2)) if match and match.group(2) else low
    if not match or low < 1 or high < low or high - low >= 100:
        raise SheetError(f"{where}: width {text!r} of sample {name!r} is not a number from 1 or a range A-B"
                         " with 1 <= A <= B of at most 100 widths")


def make_samples(row, defaults, base_seed, where):
    """One sheet row (column -> cell) as its Sample (in a list); `where` starts the messages."""
    def value(column):
        cell = row.get(column, "")
        if cell == "":
            cell = defaults.get(column, "")
            cell = "" if cell is None else str(cell)
        return cell

    name, path = row.get("name", ""), row.get("input", "")
    if not re.fullmatch(NAME_PATTERN, name):
        raise SheetError(f"{where}: sample name {name!r} is not letters, digits, '.', '_' and '-'")
    if not path:
        raise SheetError(f"{where}: sample {name!r} has no input")
    arguments = []
    for column in ARGUMENT_COLUMNS:
        if value(column) == "":
            raise SheetError(f"{where}: no {column} for sample {name!r} and no default in the config")
        arguments.append(value(column))
    check_width(arguments[ARGUMENT_COLUMNS.index("width")], where, name)
    seed_text = row.get("seed", "")
    if seed_text != "" and not (re.fullmatch("[0-9]+", seed_text) and int(seed_text) <= MAX_SEED):
        raise SheetError(f"{where}: seed {seed_text!r} is not a number from 0 to {MAX_SEED}")
    try:
        options = tuple(shlex.split(value("options")))
    except ValueError as error:
        raise SheetError(f"{where}: options {value('options')!r}: {error}") from None
    for option in options:
        if option.split("=", 1)[0] in RESERVED_OPTIONS:
            raise SheetError(f"{where}: option {option!r} is set by the workflow")
    chains = option_count(options, "--chains") or 1
    threads = option_count(options, "--threads") or chains
    seed = int(seed_text) if seed_text != "" else derive_seed(base_seed, name)
    return [Sample(name, path, seed, tuple(arguments), options, chains, threads)]


def option_count(options, name):
    """The value of the last `name=K` among options as an int, or None (absent or not a
    positive number: the tool refuses the latter itself)."""
    count = None
    for option in options:
        key, _, text = option.partition("=")
        if key == name:
            count = int(text) if re.fullmatch("[0-9]+", text) and int(text) > 0 else None
    return count


def input_letters(path):
    """An upper bound, in bytes, of the text KELVOR reads from path: its size, or for gzip the
    larger of the trailer's uncompressed size and GZIP_RATIO times the file's."""
    size = os.path.getsize(path)
    with open(path, "rb") as file:
        if file.read(2) != b"\x1f\x8b" or size < 18:
            return size
        file.seek(-4, os.SEEK_END)
        return max(int.from_bytes(file.read(4), "little"), GZIP_RATIO * size)


def estimate_memory_mb(path, chains, attempt=1):
    """Memory (MiB) to ask for a run of `chains` chains on the input at path, times the
    attempt (1 first, 2 for Snakemake's first retry, ...)."""
    per_chain = input_letters(path) * BYTES_PER_LETTER / 2**20
    return attempt * (BASE_MB + math.ceil(chains * per_chain))


def count_sequences(path, fasta):
    """How many sequences KELVOR finds in the file at path (gzip recognised by content): the
    records of a FASTA file, else the lines that are neither headers nor blank."""
    with open(path, "rb") as file:
        compressed = file.read(2) == b"\x1f\x8b"
    with (gzip.open if compressed else open)(path, "rb") as file:
        text = file.read()
    if text.startswith(b"\xef\xbb\xbf"):
        text = text[3:]
    lines = text.split(b"\n")
    if fasta:
        return sum(1 for line in lines if line.startswith(b">"))
    return sum(1 for line in lines if line not in (b"", b"\r") and not line.startswith(b">"))


def kelvor_command(tool, sequences, outputs, seed, options, arguments, threads, n):
    """The command line of one run: outputs maps report, json, bed, gff3 (and html when
    asked) to paths; n replaces the arguments' SequenceNumber; --threads is added unless the
    options hold one."""
    command = [tool, f"--seed={seed}", f"--json={outputs['json']}", f"--bed={outputs['bed']}",
               f"--gff3={outputs['gff3']}"]
    if "html" in outputs:
        command.append(f"--html={outputs['html']}")
    command += list(options)
    if not any(option.split("=", 1)[0] == "--threads" for option in options):
        command.append(f"--threads={threads}")
    positional = list(arguments)
    positional[1] = str(n)
    return command + [sequences, outputs["report"]] + positional


def run_sample(config, input, output, params, threads, log):
    """The body of the per-sample rule, given its Snakemake objects: runs KELVOR on
    input.sequences, its standard error (after the command line) into the log, and raises
    RuntimeError with the tool's message when it fails. Standard output (the progress and a
    copy of the report) is kept only on failure, where it may hold the message."""
    outputs = {key: str(path) for key, path in output.items()}
    log_path = str(log[0])
    fasta = "--fasta" in params.options
    with open(log_path, "w") as log_file:
        n = params.arguments[1]
        if n == "all":
            n = count_sequences(str(input.sequences), fasta)
        command = kelvor_command(config["kelvor"], str(input.sequences), outputs, params.seed,
                                 params.options, params.arguments, threads, n)
        log_file.write(f"command: {shlex.join(command)}\n")
        log_file.flush()
        try:
            run = subprocess.run(command, stdout=subprocess.PIPE, stderr=log_file)
        except OSError as error:
            message = f"KELVOR: cannot run {config['kelvor']!r} ({error.strerror}): put it on PATH or set kelvor in the config"
            log_file.write(message + "\n")
            raise RuntimeError(message) from None
        if run.returncode != 0:
            progress = re.compile(rb"[0-9]+% has finished")
            for line in run.stdout.splitlines():
                if not progress.fullmatch(line):
                    log_file.write(line.decode("utf-8", "replace") + "\n")
    if run.returncode != 0:
        with open(log_path) as log_file:
            messages = [line.strip() for line in log_file if line.startswith("KELVOR:")]
        raise RuntimeError(f"KELVOR exited with status {run.returncode} ({log_path}): "
                           + (messages[-1] if messages else "no message"))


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
    """The summary cells of one sample (SUMMARY_COLUMNS -> text) from its parsed JSON and
    its log: an optional figure is read from the JSON where it has one, else from the log."""
    row = {"name": name, "width": format_figure(result["motif"]["width"]),
           "consensus": result["motif"]["consensus"],
           "best_score": format_figure(result["statistics"]["maxLogPosterior"]),
           "copies": str(sum(segment["copyNumber"] for segment in result["segments"]))}
    from_log = parse_chain_lines(log_text)
    for column, (section, key) in JSON_FIGURES.items():
        block = result.get(section)
        if isinstance(block, dict) and key in block:
            row[column] = format_figure(block[key])
        else:
            row[column] = from_log.get(column, "")
    return row


def write_summary(names, json_paths, log_paths, path):
    """results/summary.tsv: a header of SUMMARY_COLUMNS and one row per sample, in order."""
    with open(path, "w") as out:
        out.write("\t".join(SUMMARY_COLUMNS) + "\n")
        for name, json_path, log_path in zip(names, json_paths, log_paths):
            with open(json_path) as file:
                result = json.load(file)
            with open(log_path, errors="replace") as file:
                log_text = file.read()
            row = summary_row(name, result, log_text)
            out.write("\t".join(row[column] for column in SUMMARY_COLUMNS) + "\n")


def merge_bed(names, bed_paths, path):
    """The samples' BED lines in order, each name column prefixed with "<sample>:"."""
    with open(path, "w") as out:
        for name, bed_path in zip(names, bed_paths):
            with open(bed_path) as file:
                for line in file:
                    fields = line.rstrip("\n").split("\t")
                    if len(fields) >= 4:
                        fields[3] = f"{name}:{fields[3]}"
                    out.write("\t".join(fields) + "\n")


def merge_gff3(names, gff3_paths, path):
    """One GFF3 file of the samples' features in order, ID and Parent prefixed with
    "<sample>." so that they stay unique; one sequence-region per sequence, spanning every
    sample's region of that name."""
    regions, features = {}, []
    for name, gff3_path in zip(names, gff3_paths):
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
    with open(path, "w") as out:
        out.write("##gff-version 3\n")
        for seqid, (start, end) in regions.items():
            out.write(f"##sequence-region {seqid} {start} {end}\n")
        for feature in features:
            out.write(feature + "\n")


def write_aggregate(input, output, params, log):
    """The body of the aggregate rule, given its Snakemake objects: the summary and the merged
    BED and GFF3 of the samples params.names, and one line in the log."""
    names = list(params.names)
    write_summary(names, input.json, input.logs, output.summary)
    merge_bed(names, input.bed, output.bed)
    merge_gff3(names, input.gff3, output.gff3)
    with open(str(log[0]), "w") as log_file:
        log_file.write(f"{len(names)} samples into {output.summary}, {output.bed}, {output.gff3}\n")
