#pragma once
// The Gibbs step: a new start for sequence i's segment, drawn from its conditional
// posterior over the n admissible starts (structure unchanged), against the model just
// estimated without i. With two strands (data/data_set.h) the n candidates are every start
// on either strand, the strand as given first, the same copies and gaps read on each; the
// draw sets the strand too. Its information terms are -ln n - sum w ln w over the normalised
// weights w (a term with w = 0 counts 0), added to information in that order.
// Weights are the direct products of motif/background ratios, tempered by 1/temperature
// (at T != 1 formed copy by copy from ratios raised to 1/T, temperedStartProducts);
// when a product or their total is not finite and non-zero they are formed in logarithms,
// scaled so the largest is 1.
//
// Only a recorded best state and the trace read information, so the sampler's step leaves its
// terms pending (chain.pending: n and the weights) and formLocationTerms adds them when
// information is read: the same operations in the same order as adding them at each step,
// hence the same double.
#include "model/chain.h"

namespace kelvor {

// True when the RunningMode gate opens the location sampling in this iteration.
bool locationSamplingDue(int RunningMode, int iteration, int stepPeriod);

// The step itself (callers check the gate): fills the lookup tables from chain.state.model,
// samples, and adds every pending term to information (formPendingLocationTerms).
void sampleLocation(Chain& chain, int i);

// The sampler's step on lookup tables the caller has filled from the current model
// (fillLookupTables); its terms join chain.pending (when that is full, the terms pending
// before it are formed first).
void sampleLocationOnTables(Chain& chain, int i);

// Adds the terms of `terms` to information, sampling by sampling in order, and empties it.
void formLocationTerms(StartKernel kernel, PendingLocationTerms& terms, double& information);

// The same for chain.pending and chain.state.information.
void formPendingLocationTerms(Chain& chain);

// Empties chain.pending without forming its terms.
void dropPendingLocationTerms(Chain& chain);

// From the tempered weights of n starts: normalises them, adds the location terms to
// information and makes them cumulative. Returns the index chosen by u (the first
// cumulative weight >= u), or -1 when none reaches it.
int chooseStart(double* weights, int n, double u, double& information);

// The sampler's form of the same: divides the weights by their total (in vector lanes on
// `kernel`), adds the location terms and returns the first start whose cumulative weight
// reaches u, or -1, summing the cumulative weights only as far as that start (the weights
// are left normalised, not cumulative). Same index and information as chooseStart.
int drawStart(StartKernel kernel, double* weights, int n, double total, double u, double& information);

// The location terms alone: information = information - ln(w) w for every normalised weight
// w != 0, in index order (chooseStart's terms; faster, the same double).
void addLocationTerms(StartKernel kernel, const double* weights, int n, double& information);

// Fills the workspace's motifColumns and backgroundTable from the model's motifMatrix and
// background (entry A of each stays 1.0).
void fillLookupTables(const DataSet& data, const ModelEstimate& model, Workspace& work);

}  // namespace kelvor
