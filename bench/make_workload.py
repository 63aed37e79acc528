#!/usr/bin/env python3
"""Writes a benchmark workload: N sequences of L letters of random background, each holding a
planted tandem repeat of one shared unit (W letters, 2 to 5 copies but at most M, gaps of 0 to
G letters, about one letter in ten mutated), at a random place.

    make_workload.py dna|protein N L W M G seed OUTPUT
"""
import random
import sys

kind, N, L, W, M, G, seed, path = sys.argv[1:]
N, L, W, M, G, seed = map(int, (N, L, W, M, G, seed))
letters = "ACGT" if kind == "dna" else "ACDEFGHIKLMNPQRSTVWY"
rng = random.Random(seed)
unit = "".join(rng.choice(letters) for _ in range(W))
lines = []
for j in range(N):
    body = ""
    for c in range(min(M, rng.randint(2, 5))):
        if c > 0:
            body += "".join(rng.choice(letters) for _ in range(rng.randint(0, G)))
        body += "".join(rng.choice(letters) if rng.random() < 0.1 else x for x in unit)
    left = rng.randint(0, L - len(body))
    background = "".join(rng.choice(letters) for _ in range(L - len(body)))
    lines.append(f">{kind}{j + 1}")
    lines.append(background[:left] + body + background[left:])
with open(path, "w") as out:
    out.write("\n".join(lines) + "\n")
