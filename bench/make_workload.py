#!/usr/bin/env python3
"""Writes a benchmark workload: N sequences of L letters of random background, each holding a
planted tandem repeat of one shared unit (W letters, `copies` copies, gaps of 0 to G letters,
about one letter in ten mutated), at a random place.

    make_workload.py dna|protein N L W copies G seed OUTPUT
"""
import random
import sys

kind, N, L, W, copies, G, seed, path = sys.argv[1:]
N, L, W, copies, G, seed = map(int, (N, L, W, copies, G, seed))
letters = "ACGT" if kind == "dna" else "ACDEFGHIKLMNPQRSTVWY"
rng = random.Random(seed)
unit = "".join(rng.choice(letters) for _ in range(W))
lines = []
for j in range(N):
    body = ""
    for c in range(rng.randint(max(1, copies // 2), copies)):
        if c > 0:
            body += "".join(rng.choice(letters) for _ in range(rng.randint(0, G)))
        body += "".join(rng.choice(letters) if rng.random() < 0.1 else x for x in unit)
    left = rng.randint(0, L - len(body))
    background = "".join(rng.choice(letters) for _ in range(L - len(body)))
    lines.append(f">{kind}{j + 1}")
    lines.append(background[:left] + body + background[left:])
with open(path, "w") as out:
    out.write("\n".join(lines) + "\n")
