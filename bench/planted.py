#!/usr/bin/env python3
"""Planted sets with their truth: sequences holding a tandem repeat at known places (or none).

    bench/planted.py [options] INPUT TRUTH.json

writes INPUT (one sequence per line, or FASTA with --fasta) and TRUTH.json, the same bytes for
the same options and --seed. As a module: generate(**parameters) returns (names, sequences,
truth) and write_set(path, truth_path, names, sequences, truth, fasta) writes them;
plant_arrays(backgrounds, ...) plants diverged arrays (substitutions and indels) into given real
sequences instead (bench/corpora.py).

Each sequence is  left flank + segment + right flank.  The segment is `copies` copies of one
unit of width W (--unit, or a random unit with no shorter period), each letter substituted with
probability --substitution; between two copies, with probability --gap-prob, 1 to --max-gap
random letters (the model's gaps). Flanks are random i.i.d. letters drawn with --composition,
or (--flank-mode shared) one left and one right flank text shared by every sequence, each
letter mutated with probability --flank-mutation per sequence, as alleles of one
microsatellite locus. Options:

  --alphabet dna|protein         letters ACGT or ACDEFGHIKLMNPQRSTVWY (default dna)
  --n N                          number of sequences (default 6)
  --width W | --unit TEXT        unit width for a random unit, or the unit itself
  --copies A-B                   copies per sequence, uniform in A..B (default 3-5)
  --flank A-B                    length of each flank, uniform in A..B (default 20-40)
  --length L                     instead of --flank: every sequence L letters, the segment at a
                                 uniform random place (random flanks only)
  --flank-mode random|shared     (default random)
  --flank-mutation R             substitution rate of a shared flank, per sequence (default 0)
  --composition C                uniform (default), at-rich (DNA: A,T 0.35, C,G 0.15),
                                 gc-rich, natural (protein: average amino-acid frequencies), or
                                 explicit weights "A=0.3,T=0.3,C=0.2,G=0.2"
  --substitution R               per-letter substitution rate of each copy (default 0)
  --gap-prob P --max-gap g       a gap of 1..g letters between two copies with probability P
  --absent K                     the last K sequences hold no repeat (flanks only)
  --decoy-unit TEXT | --decoy-width W2   a second tandem array of another unit ...
  --decoy-copies A-B             ... with this many copies (default 4-8) ...
  --decoy-fraction F             ... in this fraction of the sequences (default 0.5), placed
                                 inside a flank
  --word TEXT | --word-width W3  a conserved non-repeat word placed once in every sequence,
  --word-mutation R              inside a flank, each letter mutated with probability R
  --outside R                    replace each flank letter with probability R by a character
                                 outside the alphabet (N for DNA, X for protein)
  --null                         no repeat anywhere: N sequences of --length (or --flank x 2)
                                 letters drawn with --composition
  --flip none|every-other|half-random
                                 reverse-complement some whole sequences (DNA only; default
                                 none): the 2nd, 4th, ... or n // 2 of them drawn at random
                                 (from a stream of their own, so the letters before the flip
                                 are those of --flip none)
  --fasta                        write FASTA records (wrapped at 60) instead of lines
  --seed S                       seed of the generator (default 1)

The truth JSON holds "W", "unit", "alphabet", "sequenceType" (the tool's SequenceType),
"format", "seed", "parameters" (every generator parameter) and "sequences": per sequence its
"name", "length" and "segment" ({"start": 0-based, "copyNumber", "gaps": C - 1 gap lengths},
or null without the repeat), and "decoys" (each {"kind": "array"|"word", "start", "end"
(0-based, end exclusive), "text"}). With --flip other than none, every position is one of
the sequence as written: a reverse-complemented sequence has "strand": "-" (else "+"), its
segment starts at its leftmost copy with the gaps in written order, and its decoys' texts are
as written; each sequence also gets "copies", the [start, end) of every planted copy (0-based,
left to right), whose letters are the unit as read on the sequence's strand.
"""
import argparse
import json
import random
import sys

DNA = "ACGT"
PROTEIN = "ACDEFGHIKLMNPQRSTVWY"
OUTSIDE = {"dna": "N", "protein": "X"}
COMPLEMENT = str.maketrans("ACGTN", "TGCAN")
FLIPS = ("none", "every-other", "half-random")
# Average amino-acid frequencies of curated protein databases, in percent (A C D ... Y).
NATURAL_PROTEIN = [8.25, 1.37, 5.45, 6.75, 3.86, 7.07, 2.27, 5.96, 5.84, 9.66,
                   2.42, 4.06, 4.70, 3.93, 5.53, 6.56, 5.34, 6.87, 1.08, 2.92]


def letters_of(alphabet):
    if alphabet not in ("dna", "protein"):
        raise ValueError(f"alphabet must be dna or protein, not {alphabet!r}")
    return DNA if alphabet == "dna" else PROTEIN


def composition_weights(alphabet, composition):
    """Weights in the order of letters_of(alphabet) for a named or explicit composition."""
    letters = letters_of(alphabet)
    if composition in (None, "uniform"):
        return [1.0] * len(letters)
    if alphabet == "dna" and composition in ("at-rich", "gc-rich"):
        rich = "AT" if composition == "at-rich" else "CG"
        return [0.35 if x in rich else 0.15 for x in letters]
    if alphabet == "protein" and composition == "natural":
        return list(NATURAL_PROTEIN)
    weights = {x: 0.0 for x in letters}
    for item in composition.split(","):
        letter, _, value = item.partition("=")
        if letter not in weights or not value:
            raise ValueError(f"composition {composition!r}: bad item {item!r}")
        weights[letter] = float(value)
    if sum(weights.values()) <= 0:
        raise ValueError(f"composition {composition!r} has no positive weight")
    return [weights[x] for x in letters]


def parse_range(text):
    """'A-B' or 'A' as (A, B) with 0 <= A <= B."""
    low, _, high = str(text).partition("-")
    low, high = int(low), int(high or low)
    if low < 0 or high < low:
        raise ValueError(f"bad range {text!r}")
    return low, high


def smallest_period(unit):
    for d in range(1, len(unit)):
        if len(unit) % d == 0 and unit == unit[d:] + unit[:d]:
            return d
    return len(unit)


class Draw:
    """The generator's random choices, all from one seeded stream."""

    def __init__(self, seed, letters, weights):
        self.rng = random.Random(seed)
        self.letters = letters
        self.weights = weights

    def text(self, length):
        return "".join(self.rng.choices(self.letters, self.weights, k=length))

    def length(self, span):
        return self.rng.randint(span[0], span[1])

    def mutate(self, text, rate):
        """Each letter replaced with probability rate by another letter of the alphabet."""
        out = []
        for x in text:
            if rate > 0 and self.rng.random() < rate and x in self.letters:
                x = self.rng.choice([y for y in self.letters if y != x])
            out.append(x)
        return "".join(out)

    def unit(self, width, avoid=()):
        """A uniform random unit of this width whose smallest period is the width."""
        for _ in range(10000):
            unit = "".join(self.rng.choice(self.letters) for _ in range(width))
            if (width == 1 or smallest_period(unit) == width) and unit not in avoid:
                return unit
        raise ValueError(f"no aperiodic unit of width {width}")


def tandem_array(draw, unit, copies, substitution, gap_prob, max_gap):
    """(text, gaps) of `copies` mutated copies of unit with random gaps between them."""
    parts, gaps = [], []
    for c in range(copies):
        if c > 0:
            gap = draw.rng.randint(1, max_gap) if max_gap > 0 and draw.rng.random() < gap_prob else 0
            gaps.append(gap)
            parts.append(draw.text(gap))
        parts.append(draw.mutate(unit, substitution))
    return "".join(parts), gaps


def insert_piece(pieces, offset, kind, text):
    """Splits the flank piece of `pieces` (a list of [kind, text]) that holds character
    `offset` of their concatenation and puts [kind, text] there."""
    position = 0
    for k, (piece_kind, piece_text) in enumerate(pieces):
        if piece_kind == "flank" and position <= offset <= position + len(piece_text):
            cut = offset - position
            pieces[k:k + 1] = [["flank", piece_text[:cut]], [kind, text], ["flank", piece_text[cut:]]]
            return
        position += len(piece_text)
    raise ValueError(f"offset {offset} is not inside a flank")


def offset_in_text(pieces, flank_offset):
    """The offset in the concatenated pieces of flank letter number flank_offset (counting
    only flank letters; the end of a flank piece counts as a place too)."""
    position = 0
    for kind, text in pieces:
        if kind == "flank" and flank_offset <= len(text):
            return position + flank_offset
        if kind == "flank":
            flank_offset -= len(text)
        position += len(text)
    raise ValueError("offset past the flanks")


def generate(alphabet="dna", n=6, width=None, unit=None, copies="3-5", flank="20-40", length=None,
             flank_mode="random", flank_mutation=0.0, composition="uniform", substitution=0.0,
             gap_prob=0.0, max_gap=0, absent=0, decoy_unit=None, decoy_width=None,
             decoy_copies="4-8", decoy_fraction=0.5, word=None, word_width=None, word_mutation=0.0,
             outside=0.0, null=False, flip="none", seed=1):
    """Returns (names, sequences, truth) of one planted (or null) set; see the module text."""
    parameters = dict(locals())
    if flip == "none":  # the truth of an unflipped set keeps its bytes
        del parameters["flip"]
    if flip not in FLIPS:
        raise ValueError(f"--flip must be one of {', '.join(FLIPS)}, not {flip!r}")
    if flip != "none" and alphabet != "dna":
        raise ValueError("--flip reverse-complements DNA only")
    letters = letters_of(alphabet)
    draw = Draw(seed, letters, composition_weights(alphabet, composition))
    copies, flank, decoy_copies = parse_range(copies), parse_range(flank), parse_range(decoy_copies)
    if length is not None and flank_mode != "random":
        raise ValueError("--length works with random flanks only")
    if not null:
        if unit is None:
            if not width:
                raise ValueError("a planted set needs --width or --unit")
            unit = draw.unit(int(width))
        if any(x not in letters for x in unit) or copies[0] < 1:
            raise ValueError("the unit must be letters of the alphabet, copies at least 1")
    W = len(unit) if unit else (int(width) if width else None)
    if decoy_unit is None and decoy_width:
        decoy_unit = draw.unit(int(decoy_width), avoid=(unit,))
    if word is None and word_width:
        word = draw.text(int(word_width))
    shared = None
    if flank_mode == "shared":
        shared = (draw.text(draw.length(flank)), draw.text(draw.length(flank)))
    elif flank_mode != "random":
        raise ValueError(f"flank mode must be random or shared, not {flank_mode!r}")
    decoy_offsets = {}  # shared flanks: each decoy kind at one place in every allele

    names, sequences, records = [], [], []
    for j in range(n):
        holds = not null and j < n - absent
        segment, gaps, body = None, [], ""
        if holds:
            body, gaps = tandem_array(draw, unit, draw.length(copies), substitution, gap_prob, max_gap)
            segment = {"copyNumber": len(gaps) + 1, "gaps": gaps}
        if shared:
            left, right = (draw.mutate(x, flank_mutation) for x in shared)
        elif length is not None:
            rest = max(0, int(length) - len(body))
            background = draw.text(rest)
            cut = draw.rng.randint(0, rest)
            left, right = background[:cut], background[cut:]
        else:
            left, right = draw.text(draw.length(flank)), draw.text(draw.length(flank))
        if outside > 0:
            mark = OUTSIDE[alphabet]
            left, right = ("".join(mark if draw.rng.random() < outside else x for x in t)
                           for t in (left, right))
        inserts = []
        if decoy_unit and not null and draw.rng.random() < decoy_fraction:
            text, _ = tandem_array(draw, decoy_unit, draw.length(decoy_copies), substitution, 0.0, 0)
            inserts.append(("array", text))
        if word:
            inserts.append(("word", draw.mutate(word, word_mutation)))
        pieces = [["flank", left], ["segment", body], ["flank", right]]
        for kind, text in inserts:
            flank_letters = sum(len(t) for k, t in pieces if k == "flank")
            offset = draw.rng.randint(0, flank_letters)
            if shared:  # the same place in every allele
                offset = decoy_offsets.setdefault(kind, offset)
            insert_piece(pieces, offset_in_text(pieces, offset), kind, text)
        decoys, position = [], 0
        for kind, text in pieces:
            if kind == "segment" and segment is not None:
                segment = {"start": position, **segment}
            elif kind in ("array", "word"):
                decoys.append({"kind": kind, "start": position, "end": position + len(text), "text": text})
            position += len(text)
        sequence = "".join(text for _, text in pieces)
        names.append(f"{alphabet}{j + 1}")
        sequences.append(sequence)
        records.append({"name": names[-1], "length": len(sequence), "segment": segment,
                        "decoys": sorted(decoys, key=lambda d: d["start"])})
    if flip != "none":
        for j in flipped_sequences(flip, n, seed):
            sequences[j] = reverse_complement(sequences[j])
        for j, r in enumerate(records):
            place_on_strand(r, W, "-" if j in flipped_sequences(flip, n, seed) else "+")
    truth = {"W": W, "unit": unit, "alphabet": alphabet, "sequenceType": 1 if alphabet == "protein" else 0,
             "seed": seed, "parameters": parameters, "decoyUnit": decoy_unit, "word": word,
             "sequences": records}
    return names, sequences, truth


def reverse_complement(text):
    return text.translate(COMPLEMENT)[::-1]


def flipped_sequences(flip, n, seed):
    """The indices of the sequences that --flip reverse-complements."""
    if flip == "every-other":
        return set(range(1, n, 2))
    if flip == "half-random":
        return set(random.Random(f"flip {seed}").sample(range(n), n // 2))
    return set()


def place_on_strand(record, W, strand):
    """Adds "strand" and "copies" to a sequence's truth record and, for strand "-", puts its
    segment and decoys in the coordinates of the reverse-complemented sequence."""
    segment, L = record["segment"], record["length"]
    copies = []
    if segment is not None:
        at = segment["start"]
        for c in range(segment["copyNumber"]):
            at += segment["gaps"][c - 1] if c > 0 else 0
            copies.append([at, at + W])
            at += W
    if strand == "-":
        copies = [[L - b, L - a] for a, b in reversed(copies)]
        if segment is not None:
            record["segment"] = dict(segment, start=copies[0][0], gaps=segment["gaps"][::-1])
        record["decoys"] = sorted((dict(d, start=L - d["end"], end=L - d["start"], text=reverse_complement(d["text"]))
                                   for d in record["decoys"]), key=lambda d: d["start"])
    record["strand"] = strand
    record["copies"] = [{"start": a, "end": b} for a, b in copies]


def diverged_copy(draw, unit, substitution, indel):
    """One copy of unit: each letter substituted with probability substitution, deleted with
    probability indel / 2, and followed by a random inserted letter with probability indel / 2."""
    out = []
    for x in draw.mutate(unit, substitution):
        r = draw.rng.random()
        if r < indel / 2:
            continue
        out.append(x)
        if r > 1 - indel / 2:
            out.append(draw.text(1))
    return "".join(out)


def plant_arrays(backgrounds, alphabet, width, holders, copies=None, substitution=0.0, indel=0.0, seed=1,
                 unit=None, array_lengths=None):
    """Plants one diverged tandem array of a unit (given, or random of this width with no
    shorter period) into each background sequence whose index is in holders, at a uniform
    random place (the background's letters all stay, in order). Per holder the array has a
    number of copies uniform in copies (A, B), or as many as fill array_lengths[k] letters.
    Returns (sequences, truth): truth[k] is None for a sequence left alone, else {"start",
    "end" (0-based, end exclusive), "unit", "copies"}."""
    letters = letters_of(alphabet)
    draw = Draw(seed, letters, composition_weights(alphabet, "natural" if alphabet == "protein" else "uniform"))
    unit = unit or draw.unit(width)
    sequences, truth = [], []
    for k, background in enumerate(backgrounds):
        if k not in holders:
            sequences.append(background)
            truth.append(None)
            continue
        count = (max(1, round(array_lengths[k] / len(unit))) if array_lengths else draw.length(copies))
        array = "".join(diverged_copy(draw, unit, substitution, indel) for _ in range(count))
        at = draw.rng.randint(0, len(background))
        sequences.append(background[:at] + array + background[at:])
        truth.append({"start": at, "end": at + len(array), "unit": unit, "copies": count})
    return sequences, truth


def write_set(path, truth_path, names, sequences, truth, fasta=False):
    """Writes the sequences (lines, or FASTA wrapped at 60) and the truth with its format."""
    truth = dict(truth, format="fasta" if fasta else "lines")
    with open(path, "w") as out:
        for name, sequence in zip(names, sequences):
            if fasta:
                out.write(f">{name}\n")
                for k in range(0, len(sequence), 60):
                    out.write(sequence[k:k + 60] + "\n")
            else:
                out.write(sequence + "\n")
    if truth_path:
        with open(truth_path, "w") as out:
            json.dump(truth, out, indent=1)
            out.write("\n")


def main(argv):
    parser = argparse.ArgumentParser(description="Writes a planted set and its truth.")
    add = parser.add_argument
    add("input")
    add("truth")
    add("--alphabet", default="dna", choices=["dna", "protein"])
    add("--n", type=int, default=6)
    add("--width", type=int)
    add("--unit")
    add("--copies", default="3-5")
    add("--flank", default="20-40")
    add("--length", type=int)
    add("--flank-mode", default="random", choices=["random", "shared"])
    add("--flank-mutation", type=float, default=0.0)
    add("--composition", default="uniform")
    add("--substitution", type=float, default=0.0)
    add("--gap-prob", type=float, default=0.0)
    add("--max-gap", type=int, default=0)
    add("--absent", type=int, default=0)
    add("--decoy-unit")
    add("--decoy-width", type=int)
    add("--decoy-copies", default="4-8")
    add("--decoy-fraction", type=float, default=0.5)
    add("--word")
    add("--word-width", type=int)
    add("--word-mutation", type=float, default=0.0)
    add("--outside", type=float, default=0.0)
    add("--null", action="store_true")
    add("--flip", default="none", choices=FLIPS)
    add("--fasta", action="store_true")
    add("--seed", type=int, default=1)
    args = vars(parser.parse_args(argv))
    input_path, truth_path, fasta = args.pop("input"), args.pop("truth"), args.pop("fasta")
    try:
        names, sequences, truth = generate(**args)
    except ValueError as error:
        parser.error(str(error))
    write_set(input_path, truth_path, names, sequences, truth, fasta)


if __name__ == "__main__":
    main(sys.argv[1:])
