#!/usr/bin/env python3
"""Writes a random input file for KELVOR and prints its nine numeric arguments.

    random_case.py SEED FILE

DNA or protein, 1 to 8 sequences of random letters (letters outside the alphabet too) with a
planted tandem repeat, and random W, copies, gaps, priors, iterations and RunningMode: a case
for comparing two builds, which must agree byte for byte."""
import random
import sys

r = random.Random(int(sys.argv[1]))
protein = r.random() < 0.5
alphabet = "ACDEFGHIKLMNPQRSTVWY" if protein else "ACGT"
N, W, M, G = r.randint(1, 8), r.randint(1, 12), r.randint(1, 7), r.randint(0, 4)
unit = "".join(r.choice(alphabet) for _ in range(W))
lines = []
for _ in range(N):
    line = "".join(r.choice(alphabet + "nN*") for _ in range(r.randint(W, 300)))
    at = r.randint(0, len(line))
    repeat = "".join(unit + "".join(r.choice(alphabet) for _ in range(r.randint(0, G))) for _ in range(r.randint(1, 5)))
    lines.append(line[:at] + repeat + line[at:])
with open(sys.argv[2], "w") as out:
    out.write("\n".join(lines) + "\n")
print(1 if protein else 0, N, W, M, G, r.choice(["0.5", "1", "0.01", "2"]), r.choice(["0.5", "1", "0.1"]),
      r.randint(1, 150), r.choice([0, 0, 1, 2]))
