#!/usr/bin/env python3
"""The model's log posterior of a given state, as KELVOR scores its states.

    bench/score_state.py [--fasta] [--epsilon1 E1 --epsilon2 E2] [--sequences N] INPUT STATE.json

STATE.json is either a truth file of bench/planted.py (0-based starts; a sequence without
the repeat gets the best single copy given the others, see complete_state) or the --json
output of a KELVOR run (1-based starts; SequenceType, PatterWidth, Epsilon_1 and Epsilon_2
are taken from its "parameters"). Prints the log posterior with 17 significant digits.

The score, with A letters, W columns, k[p][a] = 1 + count of letter a in column p over all
copies, C copies, G gap letters, L the total characters of the sequences (characters outside
the alphabet included), B[a] = (count of a in the sequences) - (count of a in the copies) + 1
and lf(x) = lgamma(x):

    logPosterior = sum_p [ sum_a lf(k[p][a]) - lf(C + A) ] + sum_a lf(B[a]) - lf(L - C W + A)
                   + (W + 1) lf(A) + C ln(Epsilon_1) + G ln(Epsilon_2)

As a module: read_sequences(path, count, fasta), log_posterior(sequences, sequence_type, W,
segments, epsilon_1, epsilon_2), segments_of_run(run_json), segments_of_truth(truth_json),
complete_state(...), copy_positions(segment, W).
A segment is (start 0-based, gaps list), its copy number len(gaps) + 1.
"""
import argparse
import gzip
import json
import math
import sys

DNA = "ATCG"  # the tool's letter order; only the set of letters matters here
PROTEIN = "ACDEFGHIKLMNPQRSTVWY"


def alphabet(sequence_type):
    """The letters of SequenceType: protein for 1, DNA for anything else, as the tool reads it."""
    return PROTEIN if int(sequence_type) == 1 else DNA


def read_sequences(path, count=None, fasta=False):
    """The sequences as the tool reads them: gzip recognised by its content, a UTF-8 byte-order
    mark dropped; lines format: every line not starting with '>' (carriage returns kept);
    FASTA: records joined without their line ends. The first `count` (all when None)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    text = data.decode("latin-1")
    if text.startswith("\xef\xbb\xbf"):
        text = text[3:]
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    sequences = []
    if fasta:
        for line in lines:
            if line.endswith("\r"):
                line = line[:-1]
            if line.startswith(">"):
                sequences.append("")
            elif sequences:
                sequences[-1] += line
    else:
        sequences = [line for line in lines if not line.startswith(">")]
    return sequences if count is None else sequences[:count]


def copy_positions(segment, W):
    """0-based start of each copy of a segment (start, gaps)."""
    start, gaps = segment
    positions = [start]
    for gap in gaps:
        positions.append(positions[-1] + W + gap)
    return positions


class Counts:
    """Column counts, copy letter totals and copy/gap numbers of a state, for scoring."""

    def __init__(self, sequences, sequence_type, W):
        self.letters = alphabet(sequence_type)
        self.index = {x: a for a, x in enumerate(self.letters)}
        self.A, self.W = len(self.letters), W
        self.L = sum(len(s) for s in sequences)
        self.composition = [0] * self.A
        for s in sequences:
            for x in s:
                a = self.index.get(x)
                if a is not None:
                    self.composition[a] += 1
        self.columns = [[0] * self.A for _ in range(W)]
        self.copy_letters = [0] * self.A
        self.C = self.G = 0

    def add_copy(self, sequence, position, sign=1):
        for p in range(self.W):
            a = self.index.get(sequence[position + p])
            if a is not None:
                self.columns[p][a] += sign
                self.copy_letters[a] += sign
        self.C += sign

    def score(self, epsilon_1, epsilon_2):
        lf, A, W, C = math.lgamma, self.A, self.W, self.C
        total = 0.0
        for p in range(W):
            total += sum(lf(k + 1) for k in self.columns[p]) - lf(C + A)
        total += sum(lf(n - m + 1) for n, m in zip(self.composition, self.copy_letters))
        total -= lf(self.L - C * W + A)
        total += (W + 1) * lf(A)
        total += C * math.log(epsilon_1) + self.G * math.log(epsilon_2)
        return total


def check_segment(sequence, segment, W, j):
    start, gaps = segment
    end = copy_positions(segment, W)[-1] + W
    if start < 0 or end > len(sequence) or any(g < 0 for g in gaps):
        raise ValueError(f"sequence {j + 1}: segment {segment} does not fit its {len(sequence)} characters")


def counts_of(sequences, sequence_type, W, segments):
    counts = Counts(sequences, sequence_type, W)
    for j, (sequence, segment) in enumerate(zip(sequences, segments)):
        if segment is None:
            continue
        check_segment(sequence, segment, W, j)
        for position in copy_positions(segment, W):
            counts.add_copy(sequence, position)
        counts.G += sum(segment[1])
    return counts


def log_posterior(sequences, sequence_type, W, segments, epsilon_1, epsilon_2):
    """The tool's log posterior of the state giving segments[j] = (start, gaps) to sequence j."""
    if len(segments) != len(sequences) or any(s is None for s in segments):
        raise ValueError("the state needs one segment per sequence")
    return counts_of(sequences, sequence_type, W, segments).score(epsilon_1, epsilon_2)


def complete_state(sequences, sequence_type, W, segments, epsilon_1, epsilon_2):
    """segments with every None (a sequence without the repeat) replaced by the single copy that
    scores best given the other segments, chosen in sequence order (each choice sees the ones
    before it). The state a search should reach at least; the planted score is its score."""
    counts = counts_of(sequences, sequence_type, W, segments)
    filled = list(segments)
    for j, segment in enumerate(segments):
        if segment is not None:
            continue
        best = None
        for s in range(len(sequences[j]) - W + 1):
            counts.add_copy(sequences[j], s)
            score = counts.score(epsilon_1, epsilon_2)
            counts.add_copy(sequences[j], s, -1)
            if best is None or score > best[0]:
                best = (score, s)
        filled[j] = (best[1], [])
        counts.add_copy(sequences[j], best[1])
    return filled


def segments_of_run(run):
    """Segments (0-based start, gaps) of the best state in a KELVOR --json document."""
    return [(s["start"] - 1, list(s["gaps"])) for s in run["segments"]]


def segments_of_truth(truth):
    """Segments of a bench/planted.py truth document; None where a sequence has no repeat."""
    out = []
    for record in truth["sequences"]:
        segment = record["segment"]
        out.append(None if segment is None else (segment["start"], list(segment["gaps"])))
    return out


def main(argv):
    parser = argparse.ArgumentParser(description="Scores a state as KELVOR does.")
    parser.add_argument("input")
    parser.add_argument("state")
    parser.add_argument("--fasta", action="store_true")
    parser.add_argument("--epsilon1", type=float)
    parser.add_argument("--epsilon2", type=float)
    parser.add_argument("--sequences", type=int, help="use the first N sequences (default: all of the state)")
    args = parser.parse_args(argv)
    with open(args.state) as f:
        state = json.load(f)
    if "program" in state:  # a KELVOR --json report
        parameters = state["parameters"]
        sequence_type, W = parameters["SequenceType"], parameters["PatterWidth"]
        epsilon_1 = args.epsilon1 or parameters["Epsilon_1"]
        epsilon_2 = args.epsilon2 or parameters["Epsilon_2"]
        segments = segments_of_run(state)
        fasta = args.fasta or state["input"]["format"] == "fasta"
    else:
        if args.epsilon1 is None or args.epsilon2 is None:
            parser.error("a truth file needs --epsilon1 and --epsilon2")
        sequence_type, W = state["sequenceType"], state["W"]
        epsilon_1, epsilon_2 = args.epsilon1, args.epsilon2
        segments = segments_of_truth(state)
        fasta = args.fasta or state.get("format") == "fasta"
    sequences = read_sequences(args.input, args.sequences or len(segments), fasta)
    segments = segments[:len(sequences)]
    if any(s is None for s in segments):
        segments = complete_state(sequences, sequence_type, W, segments, epsilon_1, epsilon_2)
    print(repr(log_posterior(sequences, sequence_type, W, segments, epsilon_1, epsilon_2)))


if __name__ == "__main__":
    main(sys.argv[1:])
