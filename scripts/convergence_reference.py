#!/usr/bin/env python3
"""Second computation of the chains' convergence statistics: plain Python, the normal
quantile from the standard library, autocovariances summed directly.

Without arguments: the values of the fixed draws of tests/model/convergence_test.cpp.
With --cases K [--seed S]: K generated sets of chains (seeded, so the same K and S give the
same table) with their statistics, for tests/model/convergence_reference_test.cpp, followed
by --tail-cases T more (default 8) found among short, strongly correlated chains so that the
kept tail term below is negative in them:
    cases K + T
    then per case: "chains M n", M lines of n draws, and
    "stats <split R-hat> <bulk ESS> <plain R-hat> <plain ESS> <margin> <tail>"
(nan for a statistic that is not defined; tail 1 when either ESS kept a negative tail
term). Draws are printed with repr, which reads back to the same double."""
from statistics import NormalDist
import argparse
import math
import random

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
    ordered = sorted(pooled)
    first, count = {}, {}
    for k, v in enumerate(ordered):
        first.setdefault(v, k + 1)
        count[v] = count.get(v, 0) + 1
    ranks = {v: first[v] + (count[v] - 1) / 2 for v in first}
    nd = NormalDist()
    return [[nd.inv_cdf((ranks[v] - 0.375) / (S + 0.25)) for v in c] for c in chains]


def var(x):
    m = sum(x) / len(x)
    return sum((v - m) ** 2 for v in x) / (len(x) - 1)


def rhat(chains):
    if len(chains) < 2:
        return math.nan
    n = len(chains[0])
    W = sum(var(c) for c in chains) / len(chains)
    B = n * var([sum(c) / n for c in chains])
    return math.sqrt(((n - 1) / n * W + B / n) / W)


def acov(x):
    n = len(x)
    m = sum(x) / n
    return [sum((x[i] - m) * (x[i + t] - m) for i in range(n - t)) / n for t in range(n)]


def ess_details(chains):
    """The ESS; the margin of its truncation, the distance to 0 of the smallest pair sum and
    final even term that decided where the sum stops (a rounding error that large could
    move the stop); and whether the tail term kept is negative."""
    M, n = len(chains), len(chains[0])
    if n < 6:
        return math.nan, math.inf, False
    ac = [acov(c) for c in chains]
    mean_ac = [sum(a[t] for a in ac) / M for t in range(n)]
    W = mean_ac[0] * n / (n - 1)
    var_plus = W * (n - 1) / n
    if M > 1:
        var_plus += var([sum(c) / n for c in chains])
    rho = [1 - (W - mean_ac[t]) / var_plus for t in range(n)]
    rho[0] = 1.0  # the autocorrelation at lag 0, by definition
    # Geyer's initial positive sequence: pairs (t, t + 1) from t = 0 while the pair sums stay
    # positive; a pair whose sum is negative is not stored.
    kept = [0.0] * (n + 1)
    kept[0], kept[1] = rho[0], rho[1]
    t = 0
    even, odd = rho[0], rho[1]
    margin = abs(even + odd)
    while t < n - 5 and even + odd > 0:
        t += 2
        even, odd = rho[t], rho[t + 1]
        margin = min(margin, abs(even + odd))
        if even + odd >= 0:
            kept[t], kept[t + 1] = even, odd
    margin = min(margin, abs(even))
    # The tail term: the autocorrelation at the last lag t as the sequence holds it,
    # replaced by the even term when that is positive. So when the last pair was stored (its sum is
    # not negative: the loop ran out of lags, or the sum is exactly 0) its even term stays,
    # negative or not; only a pair left out contributes nothing unless its even term is
    # positive.
    #
    # An earlier version of this script took the tail as "even if even > 0 else 0", which
    # lowers the ESS when the last stored pair has a negative even and a larger positive odd
    # term (up to 5% on 6 of 2000 of the generated cases below; 8% on 31 of 2000 in an
    # earlier comparison). The rule here is the one of
    # the estimator's authors (Vehtari, Gelman, Simpson, Carpenter and Buerkner 2021), as
    # their R package posterior, Stan's compute_effective_sample_size and ArviZ compute it:
    # rho_hat_t[max_t] is set to the even term only when that is positive and otherwise
    # keeps what the positive-sequence loop stored. It is also the consistent rule: Geyer's
    # criterion is on pair sums, so a stored pair is part of the sequence with both of its
    # terms, negative ones included (as every earlier stored pair is), and zeroing one
    # term of it would treat the last pair unlike the others.
    if even > 0:
        kept[t] = even
    tail = kept[t]
    # Geyer's initial monotone sequence: no pair sum above the one before it.
    for k in range(2, t - 1, 2):
        if kept[k] + kept[k + 1] > kept[k - 2] + kept[k - 1]:
            kept[k] = kept[k + 1] = (kept[k - 2] + kept[k - 1]) / 2
    tau = max(-1 + 2 * sum(kept[:t]) + tail, 1 / math.log10(M * n))
    return M * n / tau, margin, tail < 0


def ess(chains):
    return ess_details(chains)[0]


def generated_chains(rng):
    """One random set of chains: 1 to 4 chains of 12 to 160 draws (odd lengths too), from an
    autoregression x_t = phi x_{t-1} + e_t whose phi runs from strongly antithetic to nearly
    stuck, sometimes with the chains at different levels, heavy-tailed noise, draws rounded
    (ties) or a trend."""
    M = rng.randint(1, 4)
    n = rng.randint(12, 160)
    phi = rng.choice([-0.95, -0.7, -0.3, 0.0, 0.0, 0.3, 0.6, 0.8, 0.9, 0.95, 0.99])
    spread = rng.choice([0.0, 0.0, 0.5, 3.0])
    heavy = rng.random() < 0.25
    digits = rng.choice([None, None, None, 1, 0])
    trend = rng.choice([0.0, 0.0, 0.0, 0.02])
    chains = []
    for m in range(M):
        x = rng.gauss(0.0, 1.0)
        level = rng.gauss(0.0, spread)
        chain = []
        for i in range(n):
            e = rng.gauss(0.0, 1.0)
            if heavy:
                e = e / max(abs(rng.gauss(0.0, 1.0)), 0.05)
            x = phi * x + e
            v = x + level + trend * i
            chain.append(round(v, digits) if digits is not None else v)
        chains.append(chain)
    return chains


def short_correlated_chains(rng):
    """1 to 4 chains of 12 to 40 draws of an autoregression with phi from 0.6 to 0.99: the
    sum often runs out of lags while its pairs are still positive."""
    M = rng.randint(1, 4)
    n = rng.randint(12, 40)
    phi = rng.choice([0.6, 0.8, 0.9, 0.95, 0.99])
    chains = []
    for m in range(M):
        x = rng.gauss(0.0, 1.0)
        chain = []
        for i in range(n):
            x = phi * x + rng.gauss(0.0, 1.0)
            chain.append(x)
        chains.append(chain)
    return chains


def statistics_of(chains):
    z = rank_normalise(split(chains))
    bulk, bulk_margin, bulk_tail = ess_details(z)
    plain, plain_margin, plain_tail = ess_details(chains)
    return rhat(z), bulk, rhat(chains), plain, min(bulk_margin, plain_margin), int(bulk_tail or plain_tail)


def print_case(chains, stats):
    print("chains %d %d" % (len(chains), len(chains[0])))
    for c in chains:
        print(" ".join(repr(v) for v in c))
    print("stats " + " ".join(repr(v) for v in stats))


def print_cases(count, tail_count, seed):
    rng = random.Random(seed)
    print("cases %d" % (count + tail_count))
    for _ in range(count):
        chains = generated_chains(rng)
        print_case(chains, statistics_of(chains))
    found = 0
    while found < tail_count:
        chains = short_correlated_chains(rng)
        stats = statistics_of(chains)
        if stats[5]:
            print_case(chains, stats)
            found += 1


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cases", type=int, help="print this many generated cases")
    parser.add_argument("--tail-cases", type=int, default=8, help="and this many with a negative tail term")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.cases is not None:
        print_cases(args.cases, args.tail_cases, args.seed)
    else:
        z = rank_normalise(split(CHAINS))
        print("rank-normalised split R-hat %.17g" % rhat(z))
        print("bulk ESS %.17g" % ess(z))
        print("plain R-hat %.17g" % rhat(CHAINS))
        print("plain ESS %.17g" % ess(CHAINS))
        for p in (1e-12, 0.001, 0.02425, 0.2, 0.5, 0.7, 0.975, 0.999999):
            print("quantile %.17g %.17g" % (p, NormalDist().inv_cdf(p)))
