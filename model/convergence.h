#pragma once
// Convergence of several chains, from the draws of one scalar (here logPosterior) per
// iteration: the rank-normalised split-R-hat and the bulk effective sample size.
//
// A set of chains is a vector of equally long draw vectors. Both statistics split every
// chain into its two halves (the middle draw dropped when the length is odd), pool all S
// draws, replace each by its fractional rank r (ties get the mean of their ranks) and then
// by the normal quantile z = Phi^-1((r - 3/8) / (S + 1/4)), and work on the z values:
//   R-hat = sqrt(var+ / W), var+ = (n - 1) / n * W + B / n, with n draws per split chain,
//     W the mean of the split chains' variances (divisor n - 1) and B / n the variance of
//     their means (divisor number of split chains - 1);
//   ESS = S / tau, tau = -1 + 2 * (rho_0 + ... + rho_{k-1}) + rho_k, the autocorrelations
//     rho_t = 1 - (W - mean autocovariance at lag t) / var+ summed in pairs while a pair
//     stays positive and made monotone (Geyer's initial monotone sequence); tau is at
//     least 1 / log10(S).
// R-hat near 1 says the chains mix over the same distribution; above about 1.01 they have
// not. ESS is the number of independent draws the chains are worth.
#include <vector>

namespace kelvor {

using DrawChains = std::vector<std::vector<double>>;

// Phi^-1(p), the standard normal quantile, for 0 < p < 1 (relative error below 1e-14).
double normalQuantile(double p);

// Ranks 1 .. values.size() in ascending order; tied values share the mean of their ranks.
std::vector<double> fractionalRanks(const std::vector<double>& values);

// Each chain cut into its first and second half; an odd chain loses its middle draw.
DrawChains splitChains(const DrawChains& chains);

// The draws of all chains replaced by the normal quantiles of their pooled fractional ranks.
DrawChains rankNormalise(const DrawChains& chains);

// The last floor(n / 2) draws of every chain.
DrawChains secondHalves(const DrawChains& chains);

// R-hat from the between- and within-chain variances of the chains as given (no split, no
// ranks). Needs two chains of two draws at least. +inf when every chain is constant but
// not all at one level; NaN when all draws are equal.
double potentialScaleReduction(const DrawChains& chains);

// The chain's autocovariances at lags 0 .. n - 1, sum_i (x_i - mean)(x_{i+t} - mean) / n,
// by a fast Fourier transform. autocovarianceDirect sums the products one by one.
std::vector<double> autocovariance(const std::vector<double>& x);
std::vector<double> autocovarianceDirect(const std::vector<double>& x);

// ESS of the chains as given (no split, no ranks). NaN with fewer than six draws per chain
// (too few for one pair of autocorrelations after the first) or when all draws are equal.
double effectiveSampleSize(const DrawChains& chains);

// The two statistics of the chains as given: each splits and rank-normalises first.
double rankNormalisedSplitRhat(const DrawChains& chains);
double bulkEffectiveSampleSize(const DrawChains& chains);

}  // namespace kelvor
