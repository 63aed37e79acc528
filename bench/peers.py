#!/usr/bin/env python3
"""tantan and TRF on the cases of the tandem-repeat corpora, their repeats in the truth's shape.

    bench/peers.py [--cache DIR] [--corpus NAME,...] [--jobs J]

For every case of DIR/corpus/<NAME>/cases.json (written by bench/corpora.py; default: every
corpus there) runs

  tantan -f4 FILE        (DNA)   or   tantan -p -f4 FILE   (protein)
  trf FILE 2 7 7 80 10 50 500 -h -ngs                      (DNA only: TRF reads nucleotides)

and writes DIR/corpus/<NAME>/peers.json: {"commands": {...}, "versions": {...}, "cases": {CASE:
{"tantan": [[region, ...] per sequence], "trf": [[region, ...] per sequence] or null}}}, each
region {"start": 0-based, "end": exclusive, "unit": period}, in the order of the case's FASTA.

As a module: tantan_repeats(sequences, protein) and trf_repeats(sequences) give those lists for
any list of sequences; peer_hits(...) applies the rule the corpora use to call a sequence free
of tandem repeats (see PEER_RULE).
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TANTAN = ["tantan", "-f4"]
TRF_ARGS = ["2", "7", "7", "80", "10", "50", "500", "-h", "-ngs"]
# A sequence holds a tandem repeat by the peers when tantan reports a repeat whose span is at
# least MIN_SPAN letters and at least two periods (tantan's -f4 needs two copies already), or
# TRF reports any repeat at its minimum score of 50 (about 25 matching letters of DNA).
MIN_SPAN = {"dna": 12, "protein": 10}
PEER_RULE = ("tantan (-f4, -p for protein; its defaults: repeat start probability 0.005, end 0.05, "
             "periods up to 100 for DNA and 50 for protein, masking probability 0.5) reports no repeat "
             f"of {MIN_SPAN['dna']} or more letters (DNA) / {MIN_SPAN['protein']} or more residues "
             "(protein), and TRF (2 7 7 80 10 50 500: match 2, mismatch 7, indel 7, minimum score 50, "
             "periods up to 500) reports none at all (DNA only)")


def write_fasta(path, sequences):
    with open(path, "w") as out:
        for k, sequence in enumerate(sequences):
            out.write(f">s{k}\n{sequence}\n")


def tantan_repeats(sequences, protein):
    """[[{"start", "end", "unit"}] per sequence] of tantan -f4 (-p for protein)."""
    with tempfile.TemporaryDirectory(prefix="peers.") as folder:
        path = os.path.join(folder, "in.fa")
        write_fasta(path, sequences)
        command = TANTAN + (["-p"] if protein else []) + [path]
        output = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    out = [[] for _ in sequences]
    for line in output.splitlines():
        fields = line.split("\t")
        if len(fields) >= 4 and fields[0].startswith("s"):
            out[int(fields[0][1:])].append(dict(start=int(fields[1]), end=int(fields[2]), unit=int(fields[3])))
    return out


def trf_repeats(sequences):
    """[[{"start", "end", "unit"}] per sequence] of TRF (1-based inclusive made 0-based, end
    exclusive; the period is TRF's period size)."""
    with tempfile.TemporaryDirectory(prefix="peers.") as folder:
        path = os.path.join(folder, "in.fa")
        write_fasta(path, sequences)
        # TRF's exit status is not 0 on success with -ngs; its output is what counts.
        output = subprocess.run(["trf", path, *TRF_ARGS], cwd=folder, capture_output=True, text=True).stdout
    out, current = [[] for _ in sequences], None
    for line in output.splitlines():
        if line.startswith("@"):
            current = int(line[1:].split()[0][1:])
        elif current is not None and line.strip():
            fields = line.split()
            out[current].append(dict(start=int(fields[0]) - 1, end=int(fields[1]), unit=int(fields[2])))
    return out


def counts_as_repeat(region, kind):
    span = region["end"] - region["start"]
    return span >= MIN_SPAN[kind] and span >= 2 * region["unit"]


def peer_hits(sequences, kind):
    """Per sequence, the peers' repeats that make it hold a tandem repeat by PEER_RULE."""
    tantan = tantan_repeats(sequences, kind == "protein")
    trf = trf_repeats(sequences) if kind == "dna" else [[] for _ in sequences]
    return [[dict(r, tool="tantan") for r in t if counts_as_repeat(r, kind)] + [dict(r, tool="trf") for r in f]
            for t, f in zip(tantan, trf)]


def read_case_sequences(path):
    """The sequences of a case's FASTA, in order."""
    sequences = []
    with open(path) as f:
        for line in f:
            if line.startswith(">"):
                sequences.append([])
            elif sequences:
                sequences[-1].append(line.strip())
    return ["".join(s) for s in sequences]


def peers_of_case(folder, case):
    sequences = read_case_sequences(os.path.join(folder, case["input"]))
    protein = case["type"] == "protein"
    return case["name"], dict(tantan=tantan_repeats(sequences, protein),
                              trf=None if protein else trf_repeats(sequences))


def tool_versions():
    tantan = subprocess.run(["tantan", "--version"], capture_output=True, text=True).stdout.strip()
    trf = next((line.strip() for line in subprocess.run(["trf"], capture_output=True, text=True).stdout.splitlines()
                if line.startswith("Tandem Repeats Finder")), "trf")
    dpkg = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\n", "tantan", "trf"],
                          capture_output=True, text=True).stdout.strip().splitlines()
    return dict(tantan=tantan, trf=trf, packages=dpkg)


def main(argv):
    parser = argparse.ArgumentParser(description="Runs tantan and TRF on the tandem-repeat corpora.")
    parser.add_argument("--cache", default=os.path.join(HERE, "cache"))
    parser.add_argument("--corpus", help="comma-separated corpus names (default: every one in the cache)")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args(argv)
    root = os.path.join(os.path.abspath(args.cache), "corpus")
    names = args.corpus.split(",") if args.corpus else sorted(
        d for d in os.listdir(root) if os.path.exists(os.path.join(root, d, "cases.json")))
    versions = tool_versions()
    for name in names:
        folder = os.path.join(root, name)
        with open(os.path.join(folder, "cases.json")) as f:
            cases = json.load(f)
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            found = dict(pool.map(lambda c: peers_of_case(folder, c), cases))
        document = dict(commands=dict(tantan_dna=" ".join(TANTAN + ["FILE"]),
                                      tantan_protein=" ".join(TANTAN + ["-p", "FILE"]),
                                      trf=" ".join(["trf", "FILE", *TRF_ARGS])),
                        versions=versions, cases=found)
        with open(os.path.join(folder, "peers.json"), "w") as out:
            json.dump(document, out, indent=1)
            out.write("\n")
        print(f"{name}: tantan and TRF on {len(cases)} cases -> {os.path.join(folder, 'peers.json')}")


if __name__ == "__main__":
    main(sys.argv[1:])
