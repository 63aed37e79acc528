#!/usr/bin/env python3
"""Writes examples/tandem_dna.txt: six DNA sequences of random background, each holding
3 to 5 copies of the unit TGCAA with gaps of 0 to 2 letters and an occasional mutation.
The planted truth is written to examples/tandem_dna.truth (sequence, 1-based start of each copy)."""
import random

rng = random.Random(20261222)
unit = "TGCAA"
lines, truth = [], []
for j in range(6):
    left = "".join(rng.choice("ACGT") for _ in range(rng.randint(30, 60)))
    copies, starts, body = rng.randint(3, 5), [], ""
    for c in range(copies):
        if c > 0:
            body += "".join(rng.choice("ACGT") for _ in range(rng.randint(0, 2)))
        starts.append(len(left) + len(body) + 1)
        letters = list(unit)
        if rng.random() < 0.3:
            letters[rng.randrange(len(unit))] = rng.choice("ACGT")
        body += "".join(letters)
    right = "".join(rng.choice("ACGT") for _ in range(rng.randint(30, 60)))
    lines.append(f">example{j + 1} {copies} copies of {unit}")
    lines.append(left + body + right)
    truth.append(f"{j + 1}\t" + ",".join(map(str, starts)))
open("examples/tandem_dna.txt", "w").write("\n".join(lines) + "\n")
open("examples/tandem_dna.truth", "w").write("\n".join(truth) + "\n")
