#!/usr/bin/env python3
"""Second computation of the chains' convergence statistics, for the fixed draws of
tests/model/convergence_test.cpp: plain Python, the normal quantile from the standard
library, autocovariances summed directly. Prints the values the test compares with."""
from statistics import NormalDist
import math

CHAINS = [
    [0.3, 1.2, -0.5, 1.2, 2.0, 0.7, -1.1, 0.0, 0.7, 1.5, -0.2, 0.9, 1.2],
    [2.2, 1.9, 2.5, 3.0, 1.9, 2.8, 0.4, 2.1, 3.3, 1.9, 2.6, 2.0, 3.1],
]


def split(chains):
    out = []
    for c in chains:
        h = len(c) // 2
        out += [c[:h], c[len(c) - h:]]
    return out


def rank_normalise(chains):
    pooled = [v for c in chains for v in c]
    S = len(pooled)
    ranks = {}
    ordered = sorted(pooled)
    for v in set(pooled):
        first = ordered.index(v) + 1
        count = ordered.count(v)
        ranks[v] = first + (count - 1) / 2
    nd = NormalDist()
    return [[nd.inv_cdf((ranks[v] - 0.375) / (S + 0.25)) for v in c] for c in chains]


def var(x):
    m = sum(x) / len(x)
    return sum((v - m) ** 2 for v in x) / (len(x) - 1)


def rhat(chains):
    n = len(chains[0])
    W = sum(var(c) for c in chains) / len(chains)
    B = n * var([sum(c) / n for c in chains])
    return math.sqrt(((n - 1) / n * W + B / n) / W)


def acov(x):
    n = len(x)
    m = sum(x) / n
    return [sum((x[i] - m) * (x[i + t] - m) for i in range(n - t)) / n for t in range(n)]


def ess(chains):
    M, n = len(chains), len(chains[0])
    ac = [acov(c) for c in chains]
    mean_ac = [sum(a[t] for a in ac) / M for t in range(n)]
    W = mean_ac[0] * n / (n - 1)
    var_plus = W * (n - 1) / n + var([sum(c) / n for c in chains])
    rho = [1 - (W - mean_ac[t]) / var_plus for t in range(n)]
    rho[0] = 1.0  # the autocorrelation at lag 0, by definition
    # Positive pairs (t, t + 1), the first one failing left out.
    kept = [rho[0], rho[1]]
    t = 0
    even, odd = rho[0], rho[1]
    while t < n - 5 and even + odd > 0:
        t += 2
        even, odd = rho[t], rho[t + 1]
        if even + odd >= 0:
            kept += [even, odd]
    tail = even if even > 0 else 0.0
    kept = kept[:t]
    # Monotone pair sums.
    for k in range(2, len(kept), 2):
        if kept[k] + kept[k + 1] > kept[k - 2] + kept[k - 1]:
            kept[k] = kept[k + 1] = (kept[k - 2] + kept[k - 1]) / 2
    tau = max(-1 + 2 * sum(kept) + tail, 1 / math.log10(M * n))
    return M * n / tau


if __name__ == "__main__":
    z = rank_normalise(split(CHAINS))
    print("rank-normalised split R-hat %.17g" % rhat(z))
    print("bulk ESS %.17g" % ess(z))
    print("plain R-hat %.17g" % rhat(CHAINS))
    print("plain ESS %.17g" % ess(CHAINS))
    for p in (1e-12, 0.001, 0.02425, 0.2, 0.5, 0.7, 0.975, 0.999999):
        print("quantile %.17g %.17g" % (p, NormalDist().inv_cdf(p)))
