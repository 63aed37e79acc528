#pragma once
// The extreme-value tail that turns the best scores of shuffled replicates into a p-value
// for the real best score, and the plain empirical p-value beside it.
//
// The Gumbel distribution of maxima, location mu and scale beta > 0 (in the scores'
// units, nats for log posteriors):
//   F(x) = exp(-exp(-(x - mu) / beta)),   P(X >= x) = 1 - F(x) = -expm1(-exp(-(x - mu) / beta)).
// Its mean is mu + 0.5772 beta (Euler's constant) and its standard deviation
// beta pi / sqrt(6).
//
// Every function takes finite scores; a fit is invariant under a shift of all scores
// (scores of -1e6 fit as well as scores near 0) and equivariant under a positive scaling.

namespace kelvor {

// Fewer scores than this are refused: the estimates and the goodness of fit mean little.
constexpr int kGumbelMinimumSample = 10;

// Upper percentage points of the modified Anderson-Darling statistic
// A2* = A2 (1 + 0.2 / sqrt(n)) for a Gumbel whose mu and beta are both estimated by maximum
// likelihood from the same n scores (n >= 10 or so): Stephens, M. A. (1977), "Goodness of
// fit for the extreme value distribution", Biometrika 64, 583-588; the same figures are in
// D'Agostino and Stephens (1986), "Goodness-of-Fit Techniques", Table 4.17. They do not
// depend on mu and beta. A Gumbel sample exceeds the point at `level` with that probability.
struct TailPoint {
  double level;
  double critical;
};
constexpr TailPoint kGumbelAndersonDarlingPoints[] = {
    {0.25, 0.474}, {0.10, 0.637}, {0.05, 0.757}, {0.025, 0.877}, {0.01, 1.038}};

// A fit is poor when A2* exceeds the 1 % point: one Gumbel sample in a hundred is flagged.
constexpr double kGumbelPoorFitCritical = 1.038;

struct GumbelFit {
  bool valid;              // false: fewer than kGumbelMinimumSample scores, or all equal;
                           // the other fields are then 0 (poorFit true)
  double mu;               // location, in the scores' units
  double beta;             // scale > 0, in the scores' units
  double andersonDarling;  // A2* of the scores against the fitted F
  bool poorFit;            // andersonDarling > kGumbelPoorFitCritical
};

// Maximum-likelihood fit of F to scores[0 .. count - 1] (any order). beta solves the profile
// equation beta = mean(x) - sum x_i e^(-x_i/beta) / sum e^(-x_i/beta), found by Newton steps
// kept inside a bracket (bisection when a step leaves it) from the method-of-moments value
// s sqrt(6) / pi, to a relative 1e-13; then mu = -beta ln(sum e^(-x_i/beta) / n). The sums
// run on x_i - min(x), so no exponential overflows.
GumbelFit fitGumbel(const double* scores, int count);

// P(X >= x) for the Gumbel (mu, beta), beta > 0: -expm1(-exp(-(x - mu)/beta)), exact to
// rounding down to the smallest doubles (0 only beyond (x - mu)/beta ~ 745), 1 far below mu.
double gumbelUpperTail(double x, double mu, double beta);

// ln P(X >= x), finite for every finite x: -(x - mu)/beta to within 1e-300 far in the tail.
double gumbelLogUpperTail(double x, double mu, double beta);

// The plain Anderson-Darling statistic A2 = -n - (1/n) sum_i (2i - 1) [ln F(x_(i)) +
// ln(1 - F(x_(n+1-i)))] of scores[0 .. count - 1] (count >= 1, any order; x_(i) ascending)
// against the Gumbel (mu, beta); +infinity when a score has F == 0 to double precision.
double gumbelAndersonDarling(const double* scores, int count, double mu, double beta);

// (1 + #{replicates[r] >= real}) / (count + 1): the p-value of `real` among `count` >= 0
// replicate scores, never below 1 / (count + 1). A score that is not a number counts against
// the real one (a replicate NaN counts as at least real; a real NaN gives 1).
double replicatePValue(double real, const double* replicates, int count);

}  // namespace kelvor
