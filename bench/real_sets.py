#!/usr/bin/env python3
"""Real sequence sets with tandem repeats, taken from Debian packages, for bench/search_bench.py.

    bench/real_sets.py [--cache DIR] [--offline]
    bench/search_bench.py --cases bench/cache/real/cases.json

Downloads the packages below with `apt-get download` into DIR/debs (default bench/cache, which
git ignores), unpacks them with `dpkg-deb -x` into DIR/pkg/NAME (nothing is installed), cuts the
sets and writes DIR/real/NAME.fa (FASTA; each header names the package, file, record and the
window taken) and DIR/real/cases.json, a case table whose entries carry "source" (package
version, file, records). --offline uses the packages already in DIR/debs. Needs `apt-get update`
to have run once on the machine.

No set has a known truth. For each, the script also writes NAME.reference.json, a reference state
built without the tool (reference_state: gapless copies over each sequence's most self-similar
stretch at period W, then each sequence's best gapless segment given the others, twice over), in
the truth format of bench/planted.py; cases.json names it as the case's truth, so the benchmark's
"planted" column shows its score and "reached" counts runs scoring at least as well: a lower
bound that a good search should reach, not the optimum.

The sets:
  real-ce-telomeres  DNA, W 6: the first 240 letters of C. elegans chromosomes I-V and X, each
                     starting with a telomeric (GCCTAA)n array (31-158 copies in the whole file)
                     (samtools-test: mpileup/ce.fa)
  real-human-tg      DNA, W 2: 10 windows, 50 letters either side of each (TG)n run of 15
                     copies or more, in file order, from human EMBL entries (emboss-test:
                     embl/hum1.dat; chromosome 6p21.3 HLA region)
  real-collagen      protein, W 3: 240-letter windows of six collagens and collagen-like
                     proteins (Gly-X-Y repeats), from 30 letters before their longest perfect
                     Gly-X-Y run (mmseqs2-examples: DB.fasta and QUERY.fasta, UniProt entries)
  real-ovgp1         protein, W 7: three whole oviduct-specific glycoproteins, two (mouse) with
                     25-28 GVSKTTT-like heptads, one (baboon) without (mmseqs2-examples)
  real-kap10         protein, W 5: four whole keratin-associated proteins, two with 13-25
                     VCCKP-like pentapeptide repeats, two with a weak one (mmseqs2-examples)
"""
import argparse
import gzip
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import score_state  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGES = ["samtools-test", "emboss-test", "mmseqs2-examples"]
CE_FASTA = ("samtools-test", "usr/share/samtools/test/mpileup/ce.fa")
HUMAN_EMBL = ("emboss-test", "usr/share/EMBOSS/test/embl/hum1.dat")
UNIPROT_FASTA = ("mmseqs2-examples", "usr/share/doc/mmseqs2/example-data/DB.fasta.gz")
UNIPROT_QUERY = ("mmseqs2-examples", "usr/share/doc/mmseqs2/example-data/QUERY.fasta.gz")
COLLAGENS = ["A0A146YL74", "P30754", "C0HJP0", "A0A0S7GM51", "A0A0U2SI16", "E3VZL7"]
OVGP1 = ["Q62010", "B9EHI6", "A0A096N5V6"]
KAP10 = ["A0A091DZ39", "J9P4J4", "G7NIC1", "A0A091DCV0"]


def fetch(cache, offline, packages=PACKAGES, tool="real_sets.py"):
    """Unpacks each package into cache/pkg/NAME (downloaded into cache/debs unless there);
    returns {package: version}."""
    debs, versions = os.path.join(cache, "debs"), {}
    os.makedirs(debs, exist_ok=True)
    for package in packages:
        have = [f for f in os.listdir(debs) if f.startswith(package + "_") and f.endswith(".deb")]
        if not have:
            if offline:
                sys.exit(f"{tool}: no {package} package in {debs} (run without --offline)")
            result = subprocess.run(["apt-get", "download", package], cwd=debs, capture_output=True, text=True)
            if result.returncode != 0:
                sys.exit(f"{tool}: apt-get download {package} failed (apt-get update first?):\n"
                         + result.stderr.strip())
            have = [f for f in os.listdir(debs) if f.startswith(package + "_") and f.endswith(".deb")]
        deb = sorted(have)[-1]
        versions[package] = deb.split("_")[1]
        target = os.path.join(cache, "pkg", package)
        if not os.path.isdir(target):  # unpacked whole, or not at all
            os.makedirs(target + ".partial", exist_ok=True)
            subprocess.run(["dpkg-deb", "-x", os.path.join(debs, deb), target + ".partial"], check=True)
            os.rename(target + ".partial", target)
    return versions


def read_text(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return data.decode("latin-1")


def fasta_records(text):
    """[(header, sequence)] of a FASTA text."""
    records = []
    for line in text.splitlines():
        if line.startswith(">"):
            records.append([line[1:].strip(), []])
        elif records:
            records[-1][1].append(line.strip())
    return [(h, "".join(s)) for h, s in records]


def embl_records(text):
    """[(accession, description, sequence)] of an EMBL flat file, sequences upper-cased."""
    records, accession, description, sequence = [], None, "", None
    for line in text.splitlines():
        if line.startswith("AC ") and accession is None:
            accession = line.split()[1].rstrip(";")
        elif line.startswith("DE ") and not description:
            description = line[5:].strip()
        elif line.startswith("SQ "):
            sequence = []
        elif line.startswith("//"):
            records.append((accession, description, "".join(sequence or []).upper()))
            accession, description, sequence = None, "", None
        elif sequence is not None:
            sequence.append(re.sub("[^A-Za-z]", "", line))
    return records


def ce_telomeres(root):
    package, path = CE_FASTA
    records = dict(fasta_records(read_text(os.path.join(root, package, path))))
    chromosomes = ["CHROMOSOME_I", "CHROMOSOME_II", "CHROMOSOME_III", "CHROMOSOME_IV", "CHROMOSOME_V",
                   "CHROMOSOME_X"]
    return [(f"{c} 1-240", records[c][:240]) for c in chromosomes]


def human_tg(root, count=10, flank=50):
    package, path = HUMAN_EMBL
    out, seen = [], set()
    for accession, _, sequence in embl_records(read_text(os.path.join(root, package, path))):
        for run in re.finditer(r"(?:TG){15,}|(?:GT){15,}", sequence):
            a, b = max(0, run.start() - flank), min(len(sequence), run.end() + flank)
            window = sequence[a:b]
            if window in seen or len(out) == count:
                continue
            seen.add(window)
            out.append((f"{accession} {a + 1}-{b} ((TG)n of {(run.end() - run.start()) // 2} copies)", window))
    return out


def uniprot(root):
    """{accession: (header, sequence)} of both UniProt files of mmseqs2-examples."""
    records = {}
    for package, path in (UNIPROT_QUERY, UNIPROT_FASTA):
        for h, s in fasta_records(read_text(os.path.join(root, package, path))):
            records[h.split("|")[1]] = (h, s)
    return records


def collagens(records, length=240, before=30):
    out = []
    for accession in COLLAGENS:
        header, sequence = records[accession]
        runs = list(re.finditer(r"(?:G..){4,}", sequence))
        start = max(runs, key=lambda m: m.end() - m.start()).start() if runs else 0
        a = max(0, min(start - before, len(sequence) - length))
        out.append((f"{header.split()[0]} {a + 1}-{a + length} {' '.join(header.split()[1:4])}",
                    sequence[a:a + length]))
    return out


def whole(records, accessions):
    return [(f"{records[a][0].split(' OS=')[0]} (whole)", records[a][1]) for a in accessions]


def periodic_run(sequence, W):
    """(start, end) of the stretch where letters W apart agree most (the maximal sum of
    agreement - 0.6 over positions), covering the letters of both ends; (0, 0) if none."""
    best, total, start = (0, 0), 0.0, 0
    for x in range(len(sequence) - W):
        total += (sequence[x] == sequence[x + W]) - 0.6
        if total < 0:
            total, start = 0.0, x + 1
        elif x + 1 - start > best[1] - best[0]:
            best = (start, x + 1)
    return (best[0], best[1] + W) if best[1] else (0, 0)


def best_gapless_segment(counts, sequence, W, M, epsilon_1, epsilon_2):
    """(score, start, copies) of the gapless segment of sequence (1 to M copies) that scores best
    with the copies already in counts (which it leaves as it found them)."""
    best = None
    for s in range(len(sequence) - W + 1):
        c = 0
        while c < M and s + (c + 1) * W <= len(sequence):
            counts.add_copy(sequence, s + c * W)
            c += 1
            score = counts.score(epsilon_1, epsilon_2)
            if best is None or score > best[0]:
                best = (score, s, c)
        for k in range(c):
            counts.add_copy(sequence, s + k * W, -1)
    return best


def reference_state(sequences, sequence_type, W, M, epsilon_1, epsilon_2, sweeps=2):
    """A good state built without the tool: every sequence starts with gapless copies over its
    most self-similar stretch at period W (at most M), then, `sweeps` times, each sequence in
    turn takes its best gapless segment given the others. A lower bound for the optimum that a
    search should reach, not a truth."""
    segments = []
    for sequence in sequences:
        a, b = periodic_run(sequence, W)
        copies = max(1, min(M, (b - a) // W))
        segments.append((a, [0] * (copies - 1)))
    for _ in range(sweeps):
        for j, sequence in enumerate(sequences):
            others = segments[:j] + [None] + segments[j + 1:]
            counts = score_state.counts_of(sequences, sequence_type, W, others)
            _, start, copies = best_gapless_segment(counts, sequence, W, M, epsilon_1, epsilon_2)
            segments[j] = (start, [0] * (copies - 1))
    return segments


def write_reference(folder, name, records, sequence_type, W, M):
    """Writes NAME.reference.json (the truth format of planted.py) and returns (file, score)."""
    sequences = [s for _, s in records]
    segments = reference_state(sequences, sequence_type, W, M, 0.5, 0.5)
    score = score_state.log_posterior(sequences, sequence_type, W, segments, 0.5, 0.5)
    document = {"W": W, "sequenceType": sequence_type, "format": "fasta",
                "about": "reference state of bench/real_sets.py (not a truth): gapless copies over "
                         "each sequence's most periodic stretch, improved one sequence at a time",
                "sequences": [{"name": h.split()[0], "length": len(s),
                               "segment": {"start": a, "copyNumber": len(g) + 1, "gaps": g}}
                              for (h, s), (a, g) in zip(records, segments)]}
    path = os.path.join(folder, name + ".reference.json")
    with open(path, "w") as out:
        json.dump(document, out, indent=1)
        out.write("\n")
    return os.path.basename(path), score


def write_set(folder, name, records, source):
    path = os.path.join(folder, name + ".fa")
    with open(path, "w") as out:
        for header, sequence in records:
            out.write(f">{header} [{source}]\n")
            for k in range(0, len(sequence), 60):
                out.write(sequence[k:k + 60] + "\n")
    return os.path.basename(path)


def main(argv):
    parser = argparse.ArgumentParser(description="Writes real benchmark sets from Debian packages.")
    parser.add_argument("--cache", default=os.path.join(HERE, "cache"))
    parser.add_argument("--offline", action="store_true")
    args = parser.parse_args(argv)
    cache = os.path.abspath(args.cache)
    versions = fetch(cache, args.offline)
    root = os.path.join(cache, "pkg")
    folder = os.path.join(cache, "real")
    os.makedirs(folder, exist_ok=True)
    proteins = uniprot(root)

    def source(where):
        where = (where[0], where[1].replace("DB.fasta.gz", "{DB,QUERY}.fasta.gz"))
        return f"Debian {where[0]} {versions[where[0]]}: /{where[1]}"

    sets = [
        ("real-ce-telomeres", ce_telomeres(root), CE_FASTA, 0, 6, 45, 0, 2000,
         "C. elegans chromosome starts: telomeric (GCCTAA)n arrays filling most of 240 letters"),
        ("real-human-tg", human_tg(root), HUMAN_EMBL, 0, 2, 40, 0, 2000,
         "human (TG)n microsatellites, 50 letters of their own flanks on either side"),
        ("real-collagen", collagens(proteins), UNIPROT_FASTA, 1, 3, 80, 0, 2000,
         "Gly-X-Y repeats of collagens and viral collagen-like proteins, 240-letter windows"),
        ("real-ovgp1", whole(proteins, OVGP1), UNIPROT_FASTA, 1, 7, 35, 2, 1000,
         "oviduct-specific glycoproteins: GVSKTTT-like heptads in two of three"),
        ("real-kap10", whole(proteins, KAP10), UNIPROT_FASTA, 1, 5, 30, 0, 2000,
         "keratin-associated proteins: VCCKP-like pentapeptide repeats"),
    ]
    cases = []
    for name, records, where, kind, W, M, G, iterations, about in sets:
        file = write_set(folder, name, records, source(where))
        reference, score = write_reference(folder, name, records, kind, W, M)
        cases.append(dict(name=name, about=about, input=file, fasta=True, truth=reference,
                          args=f"{kind} {len(records)} {W} {M} {G} 0.5 0.5 {iterations} 0",
                          source=dict(package=where[0], version=versions[where[0]], file=source(where).split(": ")[1],
                                      records=[h for h, _ in records])))
        print(f"{name}: {len(records)} sequences of {min(len(s) for _, s in records)}-"
              f"{max(len(s) for _, s in records)} letters -> {os.path.join(folder, file)}; reference state "
              f"{score:.2f}")
    with open(os.path.join(folder, "cases.json"), "w") as out:
        json.dump(cases, out, indent=1)
        out.write("\n")
    print(f"case table: {os.path.join(folder, 'cases.json')}")


if __name__ == "__main__":
    main(sys.argv[1:])
