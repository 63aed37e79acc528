#!/usr/bin/env python3
"""Benchmark corpora with known truth for the tandem-repeat test and single-sequence searches,
cut from real sequences that Debian packages ship.

    bench/corpora.py [--cache DIR] [--offline] [--only NAME,...]

Downloads the packages of PACKAGES with `apt-get download` into DIR/debs (default bench/cache,
which git ignores) and unpacks them with `dpkg-deb -x` into DIR/pkg/NAME (nothing installed;
`apt-get update` must have run once), as bench/real_sets.py does; --offline uses what is there.
Needs tantan and TRF on PATH (scripts/install_deps.sh --with-bench-tools): every case is checked
with them (bench/peers.py, PEER_RULE) as it is cut. Writes, per corpus, DIR/corpus/<NAME>/ with
one FASTA file per case and cases.json, a list of cases:

  {"name", "group", "type": "dna" | "protein", "input": "CASE.fa", "about",
   "widths": {"fixed": W, "range": "MIN-MAX"},       suggested widths
   "sequences": [{"name", "length", "holds": true | false,
                  "regions": [{"start": 0-based, "end": exclusive, "unit": letters,
                               "label": the annotation}],
                  "source": {"package", "version", "file", "record", "window": [start, end]}}]}

"holds" says whether the sequence holds the tandem repeat of the case; "regions" are its
annotated arrays (empty without). Every sequence is real except the planted arrays of the
planted groups (their "source" says where the background came from, "planted" what was put
in). The corpora (README.md in this folder, "Tandem-repeat corpora", says more):

  negatives  sets without any tandem repeat, in groups of at least 10 sets
  positives  sets with real annotated tandem repeats, some mixed with sequences without, and
             diverged arrays planted into the negatives' real sequences
  single     single real sequences with an annotated tandem array, and single ones without
  microsat   micro-satellite sets (units 1-6, arrays of 20-400 letters) in real flanks

The same packages and options give the same bytes.
"""
import argparse
import collections
import json
import os
import random
import re
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import corpus_sources as src  # noqa: E402
import peers  # noqa: E402
import planted  # noqa: E402
from real_sets import fasta_records, fetch, read_text  # noqa: E402

PACKAGES = ["emboss-test", "mmseqs2-examples", "hmmer-examples", "python-biopython-doc", "beast-mcmc-examples",
            "paml", "mrbayes", "bppsuite-examples"]
EMBOSS = "usr/share/EMBOSS/test/"
SWISS = ("emboss-test", EMBOSS + "swiss/seq.dat")
SWISS_FT = ("emboss-test", EMBOSS + "data/uniprotft.sw")
HUMAN_EMBL = ("emboss-test", EMBOSS + "embl/hum1.dat")
OTHER_EMBL = [("emboss-test", EMBOSS + "embl/" + f) for f in ("pro.dat", "inv.dat", "vrt.dat", "rod.dat", "pln.dat")]
UNIPROT = ("mmseqs2-examples", "usr/share/doc/mmseqs2/example-data/DB.fasta.gz")
HMMER = "usr/share/doc/hmmer/examples/tutorial/"
GLOBINS = ("hmmer-examples", HMMER + "globins45.fa")
SEEDS = [("hmmer-examples", HMMER + "Pkinase.sto"), ("hmmer-examples", HMMER + "fn3.sto")]
SEVENLESS = ("hmmer-examples", HMMER + "7LESS_DROME")
LSHR = ("python-biopython-doc", "usr/share/doc/python-biopython-doc/Tests/SwissProt/P16235.txt.gz")
BEAST = "usr/share/doc/beast-mcmc/examples/"
HOMOLOGOUS_DNA = [  # (package, file, reader, what)
    ("beast-mcmc-examples", BEAST + "Data/H1N1_HA.nex.gz", "nexus", "influenza A H1N1 haemagglutinin genes"),
    ("beast-mcmc-examples", BEAST + "DiscreteTraits/H5N1_HA.nex.gz", "nexus", "influenza A H5N1 haemagglutinin genes"),
    ("beast-mcmc-examples", BEAST + "Data/YFV.nex.gz", "nexus", "yellow fever virus prM/E gene region"),
    ("beast-mcmc-examples", BEAST + "Data/Dengue4.env.nex.gz", "nexus", "dengue 4 envelope genes"),
    ("beast-mcmc-examples", BEAST + "DiscreteTraits/phylogeneticGLM/batRABV.fas.gz", "fasta",
     "bat rabies virus nucleoprotein genes"),
    ("beast-mcmc-examples", BEAST + "Data/Shankarappa.Patient9.nex.gz", "nexus", "HIV-1 env C2-V5 genes of one patient"),
    ("paml", "usr/lib/paml/data/lysozymeSmall.nuc", "paml", "primate lysozyme c genes"),
    ("paml", "usr/lib/paml/data/mtprim9.nuc", "paml", "primate mitochondrial ND4-ND5 region"),
    ("mrbayes", "usr/share/doc/mrbayes/examples/avian_ovomucoids.nex", "nexus", "avian ovomucoid third domains"),
    ("mrbayes", "usr/share/doc/mrbayes/examples/replicase.nex", "nexus", "RNA virus replicase genes"),
    ("mrbayes", "usr/share/doc/mrbayes/examples/primates.nex", "nexus", "primate mitochondrial genes"),
    ("bppsuite-examples", "usr/share/doc/bppsuite/examples/Data/HIV1_REF_2010_gag_DNA.fasta.gz", "fasta",
     "HIV-1 reference gag genes"),
    ("bppsuite-examples", "usr/share/doc/bppsuite/examples/Data/lysozymeLarge.fasta.gz", "fasta",
     "primate lysozyme c genes (large set)"),
]
# Clones of hum1.dat annotated for repeats throughout (RepeatMasker-style repeat_region
# features with rpt_family: 27-35 % of their letters), the only ones windows are cut from.
ANNOTATED_CLONES = ["AF129756", "AC004629", "D00596"]
# Single-domain enzyme and ribosomal protein families of the UniProt file (names as its
# headers give them), none with a known internal repeat.
FAMILIES = ["Adenylate kinase", "Peptidyl-tRNA hydrolase", "Ribonuclease HII", "NAD kinase",
            "Phosphoglycerate kinase", "4-hydroxy-tetrahydrodipicolinate reductase",
            "Ribosomal RNA small subunit methyltransferase G", "Ribosomal RNA large subunit methyltransferase H",
            "Ribosome-binding factor A", "Holo-[acyl-carrier-protein] synthase", "Methionyl-tRNA formyltransferase",
            "ATP synthase subunit delta", "50S ribosomal protein L22", "Peptide deformylase", "Shikimate kinase",
            "Thymidylate kinase", "Dihydrofolate reductase", "Orotidine 5'-phosphate decarboxylase"]
# Names that mark a repeat-containing or low-complexity protein: kept out of the globular sets.
REPEAT_WORDS = re.compile(r"repeat|ankyrin|WD|TPR|LRR|kelch|HEAT|armadillo|collagen|mucin|keratin|"
                          r"zinc finger|proline-rich|glycine-rich|serine-rich|coiled|spectrin|titin|"
                          r"fibronectin|EGF|Kazal|immunoglobulin|cadherin|hexapeptide|"
                          r"pentapeptide|formin|filament|myosin|tropomyosin|uncharacterized|putative|fragment|"
                          r"predicted|polyprotein|isoform|hypothetical|LysM|S-layer|surface", re.I)
SEED = 20240601


class Sources:
    """The unpacked packages, their versions and the parsed files (each read once)."""

    def __init__(self, cache, versions):
        self.root, self.versions, self.parsed = os.path.join(cache, "pkg"), versions, {}

    def text(self, where):
        return read_text(os.path.join(self.root, where[0], where[1]))

    def get(self, where, reader):
        key = (where, reader)
        if key not in self.parsed:
            self.parsed[key] = reader(self.text(where))
        return self.parsed[key]

    def source(self, where, record, window=None):
        out = dict(package=where[0], version=self.versions[where[0]], file="/" + where[1], record=record)
        if window is not None:
            out["window"] = list(window)
        return out


def record(name, sequence, source, regions=(), holds=None, **extra):
    regions = [dict(r) for r in regions]
    return dict(name=name, length=len(sequence), holds=bool(regions) if holds is None else holds,
                regions=regions, source=source, sequence=sequence, **extra)


def case(name, group, kind, records, widths, about):
    return dict(name=name, group=group, type=kind, about=about, widths=widths, records=records)


def width_suggestion(units, kind):
    """A fixed width (the annotated unit, or the most common one) and a scan of at most 8
    widths around it: half to twice the unit for units up to 4, else from 3 below the unit
    (or half of it) on. Without a unit, 6 (4-8) for DNA and 12 (10-14) for protein."""
    if not units:
        return dict(fixed=6, range="4-8") if kind == "dna" else dict(fixed=12, range="10-14")
    unit = collections.Counter(units).most_common(1)[0][0]
    if unit <= 4:
        return dict(fixed=unit, range=f"{(unit + 1) // 2}-{2 * unit}")
    low = max((unit + 1) // 2, unit - 3)
    return dict(fixed=unit, range=f"{low}-{low + 7}")


# ---------------------------------------------------------------- peer checks

class PeerCheck:
    """tantan and TRF on candidate sequences, each sequence checked once."""

    def __init__(self):
        self.memo = {}

    def clean(self, sequences, kind):
        """True for each sequence in which the peers find no tandem repeat (peers.PEER_RULE)."""
        todo = [s for s in dict.fromkeys(sequences) if (s, kind) not in self.memo]
        for start in range(0, len(todo), 400):
            chunk = todo[start:start + 400]
            for s, hits in zip(chunk, peers.peer_hits(chunk, kind)):
                self.memo[s, kind] = not hits
        return [self.memo[s, kind] for s in sequences]

    def first_clean(self, candidates, kind, count):
        """The first `count` candidates (records) whose sequences the peers find clean."""
        flags = self.clean([c["sequence"] for c in candidates], kind)
        return [c for c, ok in zip(candidates, flags) if ok][:count]


# ---------------------------------------------------------------- annotations

def repeat_spans(entry):
    """[(start, end)] of every repeat_region and every other feature naming a repeat."""
    spans = []
    for f in entry.features:
        text = " ".join(f.qualifiers.values()).lower()
        if f.key in ("repeat_region", "repeat_unit", "satellite", "LTR") or "repeat" in text or "satellite" in text:
            spans += [(min(a for a, _ in f.spans), max(b for _, b in f.spans))]
    return spans


def far_from(spans, a, b, margin):
    return all(b + margin <= s or a >= e + margin for s, e in spans)


def microsatellites(entry):
    """[(start, end, unit text)] of the repeat_region features whose rpt_family is a simple
    repeat '(UNIT)n', and of those marked rpt_type=TANDEM without a family, whose unit is the
    period at which the annotated letters agree most (annotated_unit)."""
    out = []
    for f in entry.features:
        family = f.qualifiers.get("rpt_family", "")
        match = re.fullmatch(r"\(([ACGT]+)\)n", family)
        a, b = f.spans[0][0], f.spans[-1][1]
        if f.key == "repeat_region" and match:
            out.append((a, b, match.group(1)))
        elif f.key == "repeat_region" and f.qualifiers.get("rpt_type", "").upper() == "TANDEM" and not family:
            period = annotated_unit(entry.sequence[a:b])
            if period:
                out.append((a, b, entry.sequence[a:a + period]))
    return out


def family_loci(entry):
    return {(f.spans[0][0], f.spans[-1][1], m.group(1)) for f in entry.features
            for m in [re.fullmatch(r"\(([ACGT]+)\)n", f.qualifiers.get("rpt_family", ""))] if m}


def annotated_unit(text, max_period=60):
    """The smallest period p (at most max_period, at most a third of the text) at which the
    letters of text agree, text[i] == text[i + p], within 0.05 of the best agreement of any
    such period; None when no period reaches an agreement of 0.6."""
    agreement = {p: sum(x == y for x, y in zip(text, text[p:])) / (len(text) - p)
                 for p in range(1, min(max_period, len(text) // 3) + 1)}
    if not agreement or max(agreement.values()) < 0.6:
        return None
    best = max(agreement.values())
    return min(p for p, v in agreement.items() if v >= best - 0.05)


def protein_arrays(entry, min_units=3):
    """[(start, end, unit length, label)] of the tandem arrays an entry's features annotate:
    REPEAT features, or DOMAIN features of one name numbered 1, 2, ..., whose consecutive units
    lie at most a unit apart; the unit length is the median spacing of the unit starts.
    Only arrays of at least min_units units."""
    groups = collections.defaultdict(list)
    for f in entry.features:
        note = re.sub(r"\{.*?\}", "", f.qualifiers.get("note", "")).strip(" .")
        if f.key == "REPEAT":
            groups[("REPEAT " + re.sub(r"[\s;.]*\d+[;.]?.*$", "", note)).strip()].append(f.spans[0])
        elif f.key == "DOMAIN" and re.search(r"\s\d+\.?$", note):
            groups["DOMAIN " + re.sub(r"\s+\d+\.?$", "", note)].append(f.spans[0])
    arrays = []
    for label, spans in groups.items():
        spans.sort()
        run = [spans[0]]
        for span in spans[1:] + [None]:
            width = statistics.median(b - a for a, b in run)
            if span is not None and span[0] - run[-1][1] <= width:
                run.append(span)
                continue
            if len(run) >= min_units:
                spacing = [b[0] - a[0] for a, b in zip(run, run[1:])]
                arrays.append((run[0][0], run[-1][1], round(statistics.median(spacing)), f"{label} x{len(run)}"))
            if span is not None:
                run = [span]
    return arrays


def cds_sequences(entry, repeats=()):
    """[(product, sequence)] of the CDS features of an EMBL entry (exons joined, reverse
    complemented on the minus strand), only those of whole codons starting with ATG whose
    exons overlap none of the spans in repeats."""
    out = []
    for f in entry.features:
        if f.key != "CDS" or "<" in f.text or ">" in f.text or not all(far_from(repeats, a, b, 0) for a, b in f.spans):
            continue
        sequence = "".join(entry.sequence[a:b] for a, b in f.spans)
        if f.strand < 0:
            sequence = sequence[::-1].translate(str.maketrans("ACGT", "TGCA"))
        if len(sequence) % 3 == 0 and sequence.startswith("ATG") and set(sequence) <= set("ACGT"):
            product = f.qualifiers.get("product") or f.qualifiers.get("gene") or f.qualifiers.get("note", "")
            out.append((product, sequence))
    return out


def spread(items, count):
    """count items spread evenly over the list (all of them if fewer)."""
    if len(items) <= count:
        return list(items)
    return [items[round(k * (len(items) - 1) / (count - 1))] for k in range(count)]


def chunks(items, size, at_most=None):
    out = [items[k:k + size] for k in range(0, len(items) - size + 1, size)]
    return out[:at_most] if at_most else out


# ---------------------------------------------------------------- negatives

def uniprot_proteins(s):
    """[(accession, name, organism, sequence)] of the Swiss-Prot (sp|) entries of the UniProt file."""
    out = []
    for header, sequence in s.get(UNIPROT, fasta_records):
        if not header.startswith("sp|"):
            continue
        accession = header.split("|")[1]
        name = re.sub(r"^\S+\s+", "", header).split(" OS=")[0]
        organism = (re.search(r"OS=(.*?) OX=", header) or re.search(r"OS=(\S+ \S+)", header))
        out.append((accession, name, organism.group(1) if organism else "", sequence))
    return out


def family_sets(s, check):
    cases = []
    flavodoxins = [e for e in s.get(SWISS, src.swissprot_entries) if e.name.startswith("FLAV_") and len(e.sequence) > 100]
    unique = list({e.sequence: e for e in flavodoxins}.values())
    fls = [e for e in s.get(SWISS, src.swissprot_entries) if e.name.startswith("FLS")]
    for tag, entries, about in (("flavodoxin-a", unique[0::2], "flavodoxins (one flavodoxin-like domain each)"),
                                ("flavodoxin-b", unique[1::2], "flavodoxins (one flavodoxin-like domain each)"),
                                ("flavonol-synthase", fls, "flavonol synthases (one Fe2OG dioxygenase fold each)")):
        records = check.first_clean([record(e.name, e.sequence, s.source(SWISS, e.name)) for e in entries], "protein", 12)
        if len(records) >= 4:
            cases.append(case(f"neg-prot-{tag}", "protein-family", "protein", records,
                              width_suggestion([], "protein"), about))
    globins = [record(h.split()[0], seq, s.source(GLOBINS, h.split()[0])) for h, seq in s.get(GLOBINS, fasta_records)]
    globins = check.first_clean(globins, "protein", 40)
    for k, chunk in enumerate(chunks(globins[:32], 8)):
        cases.append(case(f"neg-prot-globins-{k + 1}", "protein-family", "protein", chunk,
                          width_suggestion([], "protein"), "globins (one globin fold each; HMMER's tutorial set)"))
    for where in SEEDS:
        rows = [(n, src.ungapped(r)) for n, r in s.get(where, src.stockholm_matrix)]
        candidates = [record(n, r, s.source(where, n)) for n, r in spread(rows, 40) if len(r) >= 60]
        chosen = check.first_clean(candidates, "protein", 8)
        family = os.path.basename(where[1]).split(".")[0]
        if len(chosen) >= 6:
            cases.append(case(f"neg-prot-seed-{family}", "protein-family", "protein", chosen,
                              width_suggestion([], "protein"), f"{family} domains of a Pfam seed alignment (one domain each)"))
    by_family = collections.defaultdict(list)
    for accession, name, organism, sequence in uniprot_proteins(s):
        by_family[name].append(record(accession, sequence, s.source(UNIPROT, accession), organism=organism))
    for name in FAMILIES:
        members = sorted(by_family.get(name, []), key=lambda r: r["name"])
        if not members:
            continue
        median = statistics.median(r["length"] for r in members)
        members = [r for r in members if abs(r["length"] - median) <= 0.2 * median]
        chosen = check.first_clean(spread(members, 20), "protein", 10)
        if len(chosen) >= 6:
            tag = re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")
            cases.append(case(f"neg-prot-{tag}", "protein-family", "protein", chosen[:8],
                              width_suggestion([], "protein"), f"{name} (Swiss-Prot entries of several species)"))
    return cases


def homologous_dna_sets(s, check):
    cases = []
    readers = dict(nexus=src.nexus_matrix, paml=src.paml_matrix,
                   fasta=lambda t: [(h.split()[0], q) for h, q in fasta_records(t)])
    for package, path, reader, about in HOMOLOGOUS_DNA:
        where = (package, path)
        # The first 600 columns of the alignment (all of a shorter one): the same stretch of
        # every gene.
        rows = [(n, src.ungapped(r[:600])) for n, r in s.get(where, readers[reader])]
        rows = [(n, r) for n, r in rows if len(r) >= 300 and set(r) <= set("ACGT")]
        unique = list({r: (n, r) for n, r in rows}.values())
        candidates = [record(n, r, s.source(where, n)) for n, r in spread(unique, 30)]
        chosen = check.first_clean(candidates, "dna", 8)
        if len(chosen) >= 5:
            tag = re.sub(r"[^a-z0-9]+", "-", os.path.basename(path).split(".")[0].lower())
            cases.append(case(f"neg-dna-homologous-{tag}", "dna-homologous", "dna", spread(chosen, 8),
                              width_suggestion([], "dna"),
                              about + " (homologous: the first 600 columns of alignment rows, ungapped)"))
    return cases


def clone_windows(s, check, width, margin=200, step=None):
    """{accession: [records]} of the windows of the annotated clones that lie at least margin
    letters from every annotated repeat, hold only A, C, G, T and that the peers find clean."""
    out = {}
    for entry in s.get(HUMAN_EMBL, src.embl_entries):
        if entry.name not in ANNOTATED_CLONES:
            continue
        spans = repeat_spans(entry)
        candidates = []
        for a in range(0, len(entry.sequence) - width, step or width):
            window = entry.sequence[a:a + width]
            if set(window) <= set("ACGT") and far_from(spans, a, a + width, margin):
                candidates.append(record(f"{entry.name}:{a + 1}-{a + width}", window,
                                         s.source(HUMAN_EMBL, entry.name, (a, a + width))))
        out[entry.name] = check.first_clean(candidates, "dna", 10 ** 6)
    return out


def composition_extreme(sequence):
    gc = sum(sequence.count(x) for x in "GC") / len(sequence)
    return max(gc, 1 - gc)


def genomic_sets(windows, count):
    cases = []
    for accession in ANNOTATED_CLONES:
        usable = [w for w in windows[accession] if composition_extreme(w["sequence"]) < 0.62]
        for k, chunk in enumerate(chunks(spread(usable, count[accession] * 8), 8, count[accession])):
            cases.append(case(f"neg-dna-window-{accession}-{k + 1}", "dna-genomic-window", "dna", chunk,
                              width_suggestion([], "dna"),
                              f"8 windows of 300 bp of human clone {accession}, each at least 200 bp from every "
                              f"annotated repeat"))
    return cases


def unrelated_sets(s, check, windows):
    cases, rng = [], random.Random(SEED)
    proteins = [p for p in uniprot_proteins(s) if 150 <= len(p[3]) <= 450 and not REPEAT_WORDS.search(p[1])]
    rng.shuffle(proteins)
    chosen, words = [], set()
    for accession, name, organism, sequence in proteins:
        key = name.split()[0].lower()
        if key in words:
            continue
        words.add(key)
        chosen.append(record(accession, sequence, s.source(UNIPROT, accession), product=name, organism=organism))
        if len(chosen) == 120:
            break
    chosen = check.first_clean(chosen, "protein", 60)
    for k, chunk in enumerate(chunks(chosen, 6, 10)):
        cases.append(case(f"neg-prot-unrelated-{k + 1}", "unrelated", "protein", chunk, width_suggestion([], "protein"),
                          "6 unrelated Swiss-Prot proteins (different names, no repeat word in their names)"))
    genes, seen = [], set()
    for where in [HUMAN_EMBL] + OTHER_EMBL:
        for entry in s.get(where, src.embl_entries):
            for product, sequence in cds_sequences(entry, repeat_spans(entry)):
                key = product.split()[0].lower() if product else entry.name
                if 300 <= len(sequence) <= 1200 and key not in seen and not re.search(r"HLA|MHC|histocompat", product, re.I):
                    seen.add(key)
                    genes.append(record(f"{entry.name}:{product or 'CDS'}"[:60].replace(" ", "_"), sequence,
                                        s.source(where, entry.name), product=product))
    genes = check.first_clean(genes, "dna", 200)
    rng.shuffle(genes)
    for k, chunk in enumerate(chunks(genes, 6, 6)):
        cases.append(case(f"neg-dna-unrelated-cds-{k + 1}", "unrelated", "dna", chunk, width_suggestion([], "dna"),
                          "6 unrelated coding sequences (CDS features of different EMBL entries and genes)"))
    mixed = [w for accession in ANNOTATED_CLONES for w in windows[accession][1::7]]
    rng.shuffle(mixed)
    for k in range(4):
        chunk = [mixed[k * 3 + j] for j in range(3)] + genes[36 + 3 * k:39 + 3 * k]
        cases.append(case(f"neg-dna-unrelated-mixed-{k + 1}", "unrelated", "dna", chunk, width_suggestion([], "dna"),
                          "3 genomic windows of different places and 3 unrelated coding sequences"))
    return cases


def biased_sets(s, check, windows):
    """Compositionally biased stretches without a tandem repeat: DNA windows of the annotated
    clones with 62 % or more G+C or A+T, and protein windows whose two commonest residues make
    up at least 30 % (Swiss-Prot COMPBIAS regions among them)."""
    cases = []
    biased = [w for accession in ANNOTATED_CLONES for w in windows[accession] if composition_extreme(w["sequence"]) >= 0.62]
    for k, chunk in enumerate(chunks(biased, 6, 8)):
        cases.append(case(f"neg-dna-biased-{k + 1}", "low-complexity", "dna", chunk, width_suggestion([], "dna"),
                          "6 windows of 300 bp with 62 % or more G+C (or A+T), away from every annotated repeat"))
    candidates = []
    for where in (SWISS, SWISS_FT):
        for entry in s.get(where, src.swissprot_entries):
            for f in entry.features:
                a, b = f.spans[0]
                lo, hi = max(0, a - 20), min(len(entry.sequence), b + 20)
                repeats = [g.spans[0] for g in entry.features if g.key == "REPEAT"]
                if f.key == "COMPBIAS" and b - a >= 30 and far_from(repeats, lo, hi, 0):
                    candidates.append(record(f"{entry.name}:{lo + 1}-{hi}", entry.sequence[lo:hi],
                                             s.source(where, entry.name, (lo, hi)), label=f.qualifiers["note"]))
    for accession, name, organism, sequence in uniprot_proteins(s):
        for a in range(0, len(sequence) - 100, 100):
            window = sequence[a:a + 100]
            top = sum(n for _, n in collections.Counter(window).most_common(2))
            if top >= 30 and set(window) <= set(planted.PROTEIN) and not REPEAT_WORDS.search(name):
                candidates.append(record(f"{accession}:{a + 1}-{a + 100}", window, s.source(UNIPROT, accession, (a, a + 100)),
                                         product=name))
    chosen = check.first_clean(candidates, "protein", 60)
    for k, chunk in enumerate(chunks(chosen, 6, 8)):
        cases.append(case(f"neg-prot-biased-{k + 1}", "low-complexity", "protein", chunk, width_suggestion([], "protein"),
                          "6 protein stretches whose two commonest residues make 30 % or more (COMPBIAS regions "
                          "and biased windows)"))
    return cases


def negatives(s, check):
    windows = clone_windows(s, check, 300)
    return (family_sets(s, check) + homologous_dna_sets(s, check)
            + genomic_sets(windows, {"AF129756": 6, "AC004629": 4, "D00596": 1})
            + unrelated_sets(s, check, windows) + biased_sets(s, check, windows))


# ---------------------------------------------------------------- real repeats

def simple_repeat_spans(entry):
    """[(start, end)] of the annotated simple or tandem repeats of an entry: rpt_family (X)n,
    AT_rich or a satellite, rpt_type=TANDEM, or a note naming a tandem, reiterated or
    satellite repeat."""
    spans = []
    for f in entry.features:
        family = f.qualifiers.get("rpt_family", "")
        note = (f.qualifiers.get("note", "") + " " + f.qualifiers.get("rpt_type", "")).lower()
        if re.fullmatch(r"\(.*\)n", family) or re.search(r"rich|satellite", family, re.I) or \
                re.search(r"tandem|reiterated|satellite", note):
            spans.append((min(x for x, _ in f.spans), max(y for _, y in f.spans)))
    return spans


def microsat_loci(s, check, flank, min_flank=20):
    """[(record, unit)] of every annotated simple repeat of hum1.dat with up to `flank` letters
    of its own sequence on either side. A flank stops before any other annotated simple or
    tandem repeat (simple_repeat_spans; interspersed repeats such as Alu may stand in it), and
    a locus is left out when a flank is shorter than min_flank or holds a repeat by the peers
    (peers.PEER_RULE), so that the annotated array is the only tandem repeat of the window."""
    out = []
    for entry in s.get(HUMAN_EMBL, src.embl_entries):
        spans = simple_repeat_spans(entry)
        for a, b, unit in microsatellites(entry):
            lo = max([0, a - flank] + [e for s_, e in spans if e <= a])
            hi = min([len(entry.sequence), b + flank] + [s_ for s_, e in spans if s_ >= b])
            inside = [x for x in spans if x[0] < hi and x[1] > lo and not (a <= x[0] and x[1] <= b)]
            left, right = entry.sequence[lo:a], entry.sequence[b:hi]
            if len(left) < min_flank or len(right) < min_flank or inside or not all(check.clean([left, right], "dna")):
                continue
            label = (f"repeat_region rpt_family=({unit})n" if (a, b, unit) in family_loci(entry)
                     else f"repeat_region rpt_type=TANDEM (unit {len(unit)} from its letters)")
            region = dict(start=a - lo, end=b - lo, unit=len(unit), label=label)
            out.append((record(f"{entry.name}:{lo + 1}-{hi}", entry.sequence[lo:hi],
                               s.source(HUMAN_EMBL, entry.name, (lo, hi)), [region], motif=unit), unit))
    return out


def motif_class(unit):
    """The class of a unit under rotation and reverse complement (CA = AC = TG = GT)."""
    rc = unit[::-1].translate(str.maketrans("ACGT", "TGCA"))
    return min(u[k:] + u[:k] for u in (unit, rc) for k in range(len(u)))


def protein_repeat_entries(s):
    """[(entry, where, array)] of the proteins with an annotated tandem array of 3 or more units."""
    out = []
    for where in (SWISS, SWISS_FT, SEVENLESS, LSHR):
        for entry in s.get(where, src.swissprot_entries):
            arrays = [x for x in protein_arrays(entry) if x[2] <= 100]
            if arrays:  # the array of most units
                out.append((entry, where, max(arrays, key=lambda x: (x[1] - x[0]) / x[2])))
    return out


# ---------------------------------------------------------------- corpora

def positives(s, check, negative_cases):
    cases = microsat_sets(s, check, "pos-dna-microsat", "dna-microsat")
    backgrounds = [r for c in negative_cases if c["group"] == "dna-genomic-window" for r in c["records"]]
    for k, real in enumerate(list(cases)):
        records = real["records"] + backgrounds[8 * k + 3:8 * k + 6]
        motif = real["name"].split("-")[-1]
        cases.append(case(f"pos-dna-mixed-{motif}", "mixed", "dna", records, real["widths"],
                          f"{len(real['records'])} annotated ({motif})n micro-satellites and 3 genomic windows "
                          f"without a repeat"))
    globular = [r for c in negative_cases if c["group"] == "unrelated" and c["type"] == "protein" for r in c["records"]]
    for k, (entry, where, (a, b, unit, label)) in enumerate(protein_repeat_entries(s)):
        region = dict(start=a, end=b, unit=unit, label=label)
        rec = record(entry.name, entry.sequence, s.source(where, entry.name), [region])
        widths = width_suggestion([unit], "protein")
        if unit <= 60:
            cases.append(case(f"pos-prot-{entry.name}", "protein-repeat", "protein", [rec], widths,
                              f"{entry.name}: annotated {label} (unit {unit}), the whole protein"))
            cases.append(case(f"pos-prot-mixed-{entry.name}", "mixed", "protein", [rec] + globular[3 * k:3 * k + 3],
                              widths, f"{entry.name} ({label}) with 3 unrelated proteins without a repeat"))
    return cases + planted_sets(negative_cases)


def planted_sets(negative_cases):
    """Diverged arrays planted into the real sequences of the negatives (planted.plant_arrays)."""
    cases, rng = [], random.Random(SEED + 1)
    plan = [("dna", "dna-genomic-window", u) for u in (2, 3, 4, 5, 6, 8, 10, 12, 15, 20, 30, 45, 60)] + \
           [("dna", "dna-homologous", u) for u in (3, 7, 24)] + \
           [("protein", "protein-family", u) for u in (5, 7, 10, 12, 16, 20, 24, 30, 40, 60)] + \
           [("protein", "unrelated", u) for u in (6, 14, 25)]
    pools = collections.defaultdict(list)
    for c in negative_cases:
        pools[c["group"], c["type"]].append(c)
    for k, (kind, group, unit) in enumerate(plan):
        pool = pools[group, kind]
        source = pool[k % len(pool)]
        records = source["records"]
        holders = sorted(rng.sample(range(len(records)), max(2, (2 * len(records) + 2) // 3)))
        copies = (max(3, min(12, 40 // unit + 2)), max(4, min(20, 120 // unit + 3)))
        sequences, truth = planted.plant_arrays([r["sequence"] for r in records], kind, unit, holders, copies,
                                                substitution=0.12, indel=0.03, seed=SEED + k)
        out = []
        for r, sequence, t in zip(records, sequences, truth):
            regions = [dict(start=t["start"], end=t["end"], unit=unit, label="planted")] if t else []
            out.append(record(r["name"], sequence, r["source"], regions,
                              planted=dict(unit=t["unit"], copies=t["copies"], at=t["start"]) if t else None))
        cases.append(case(f"pos-planted-{kind}-u{unit}-{k + 1}", f"planted-{kind}", kind, out,
                          width_suggestion([unit], kind),
                          f"a diverged array of a {unit}-letter unit (12 % substitutions, 3 % indels per letter) "
                          f"planted into {len(holders)} of the {len(records)} sequences of {source['name']}"))
    return cases


def singles(s, check):
    cases = []
    for entry, where, (a, b, unit, label) in protein_repeat_entries(s):
        if 5 <= unit <= 100:
            cases.append(case(f"single-prot-{entry.name}", "single-protein", "protein",
                              [record(entry.name, entry.sequence, s.source(where, entry.name),
                                      [dict(start=a, end=b, unit=unit, label=label)])],
                              width_suggestion([unit], "protein"), f"{entry.name}: annotated {label} (unit {unit})"))
    loci = [(rec, unit) for rec, unit in microsat_loci(s, check, 250)
            if rec["regions"][0]["end"] - rec["regions"][0]["start"] >= 2 * len(unit) and len(unit) >= 2]
    for rec, unit in sorted(loci, key=lambda x: (len(x[1]), x[0]["name"])):
        cases.append(case(f"single-dna-{rec['name'].replace(':', '-')}", "single-dna", "dna", [rec],
                          width_suggestion([len(unit)], "dna"),
                          f"an annotated ({unit})n micro-satellite with up to 250 bp of its own flanks either side"))
    globular = [r for r in [record(e.name, e.sequence, s.source(SWISS, e.name)) for e in s.get(SWISS, src.swissprot_entries)
                            if e.name.startswith(("FLAV_", "FLS", "OPSD", "LACI", "AQP1"))] if r["length"] >= 140]
    for r in check.first_clean(spread(globular, 12), "protein", 5):
        cases.append(case(f"single-none-prot-{r['name']}", "single-none", "protein", [r], width_suggestion([], "protein"),
                          f"{r['name']}: a globular protein without an annotated or peer-found repeat"))
    windows = clone_windows(s, check, 600, margin=200, step=600)
    for accession, n in (("AF129756", 3), ("AC004629", 2)):
        for r in spread([w for w in windows[accession] if composition_extreme(w["sequence"]) < 0.62], n):
            cases.append(case(f"single-none-dna-{r['name'].replace(':', '-')}", "single-none", "dna", [r],
                              width_suggestion([], "dna"), "a genomic window of 600 bp away from every annotated repeat"))
    return cases


def microsat(s, check, negative_cases):
    """Real annotated micro-satellites (the classes with 3 or more loci), and planted arrays of
    units 1-6 (20-400 letters) into real flanks: genomic windows without a repeat."""
    cases = microsat_sets(s, check, "msat-real", "microsat-real")
    flanks = [r for c in negative_cases if c["group"] == "dna-genomic-window" for r in c["records"]]
    rng = random.Random(SEED + 2)
    units = ["A", "CA", "GA", "AT", "CAG", "AAT", "GGC", "AAAT", "GATA", "AAAG", "AAAAT", "AGGGT", "AACCCT", "AAATGG"]
    for k, unit in enumerate(units):
        chosen = rng.sample(flanks, 6)
        lengths = [rng.randint(20, 400) for _ in chosen]
        sequences, truth = planted.plant_arrays([r["sequence"] for r in chosen], "dna", len(unit), list(range(6)),
                                                None, substitution=0.05, indel=0.01, seed=SEED + 100 + k, unit=unit,
                                                array_lengths=lengths)
        out = [record(r["name"], q, r["source"], [dict(start=t["start"], end=t["end"], unit=len(unit), label="planted")],
                      planted=dict(unit=t["unit"], copies=t["copies"], at=t["start"]))
               for r, q, t in zip(chosen, sequences, truth)]
        cases.append(case(f"msat-planted-{unit}", "microsat-planted", "dna", out, width_suggestion([len(unit)], "dna"),
                          f"({unit})n arrays of 20-400 bp (5 % substitutions, 1 % indels) planted into genomic windows "
                          f"without a repeat"))
    return cases


def microsat_sets(s, check, prefix, group):
    """A set per micro-satellite class with 3 or more annotated loci of 20-400 bp, each with
    60 bp of its own flanks."""
    by_class = collections.defaultdict(list)
    for rec, unit in microsat_loci(s, check, 60):
        if 20 <= rec["regions"][0]["end"] - rec["regions"][0]["start"] <= 400:
            by_class[motif_class(unit)].append(rec)
    return [case(f"{prefix}-{m}", group, "dna", recs[:10], width_suggestion([len(m)], "dna"),
                 f"annotated ({m})n micro-satellites (20-400 bp) of human clones with 60 bp of their own flanks")
            for m, recs in sorted(by_class.items()) if len(recs) >= 3]


# ---------------------------------------------------------------- writing

def write_corpus(folder, cases):
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    table = []
    for c in cases:
        path = os.path.join(folder, c["name"] + ".fa")
        with open(path, "w") as out:
            for r in c["records"]:
                src_ = r["source"]
                out.write(f">{r['name']} [{src_['package']} {src_['version']}: {src_['file']} {src_['record']}]\n")
                for k in range(0, len(r["sequence"]), 60):
                    out.write(r["sequence"][k:k + 60] + "\n")
        sequences = [{k: v for k, v in r.items() if k != "sequence"} for r in c["records"]]
        table.append(dict(name=c["name"], group=c["group"], type=c["type"], input=os.path.basename(path),
                          about=c["about"], widths=c["widths"], sequences=sequences))
    with open(os.path.join(folder, "cases.json"), "w") as out:
        json.dump(table, out, indent=1)
        out.write("\n")
    groups = collections.Counter(c["group"] for c in cases)
    print(f"{os.path.basename(folder)}: {len(cases)} cases ({', '.join(f'{g} {n}' for g, n in sorted(groups.items()))})"
          f" -> {folder}")


def main(argv):
    parser = argparse.ArgumentParser(description="Writes the tandem-repeat corpora from Debian packages.")
    parser.add_argument("--cache", default=os.path.join(HERE, "cache"))
    parser.add_argument("--offline", action="store_true")
    parser.add_argument("--only", help="comma-separated corpora (negatives, positives, single, microsat)")
    args = parser.parse_args(argv)
    for tool in ("tantan", "trf"):
        if not shutil.which(tool):
            parser.error(f"{tool} is not on PATH (scripts/install_deps.sh --with-bench-tools)")
    cache = os.path.abspath(args.cache)
    s = Sources(cache, fetch(cache, args.offline, PACKAGES, "corpora.py"))
    check = PeerCheck()
    wanted = set(args.only.split(",")) if args.only else {"negatives", "positives", "single", "microsat"}
    negative_cases = negatives(s, check)
    built = dict(negatives=lambda: negative_cases, positives=lambda: positives(s, check, negative_cases),
                 single=lambda: singles(s, check), microsat=lambda: microsat(s, check, negative_cases))
    for name in ("negatives", "positives", "single", "microsat"):
        if name in wanted:
            write_corpus(os.path.join(cache, "corpus", name), built[name]())


if __name__ == "__main__":
    main(sys.argv[1:])
