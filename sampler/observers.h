#pragma once
// What watches a chain run: the observers the run loop hands every finished iteration to, in
// a fixed order (the trace, the chain's score history, the job's progress lines). None of
// them changes the chain.
#include <atomic>
#include <mutex>
#include <ostream>
#include <vector>

#include "model/chain.h"

namespace kelvor {

// One line of the chain's trace, taken after the joint posterior (and the phase shift) of
// an iteration.
struct TraceRow {
  int iteration;
  double logPosterior;
  double maxLogPosterior;
  int totalCopies;
  int totalGaps;
  double information;
};

// The percentage the job's progress lines compare with after `done` iterations (1 .. total).
long long jobPercent(long long done, long long total);

// The progress count of all chains of a job: iterations done, and the progress lines of
// the job as a whole, "N% has finished" with N = floor(100 (done - 1) / total) under the
// rule of a single run (each N once, in order, as the count passes it). With one chain the
// lines are exactly a single run's: after iteration t, floor(100 t / IterationNumber) when it
// equals the lines printed so far. A later round of an automatic run (sampler/settling.h) is
// a job of its own that starts with the iterations done before it counted, as if their lines
// had been printed: its lines go on from the share they make of the new total.
struct JobProgress {
  JobProgress(long long total, std::ostream& out, long long done = 0)
      : total(total), done(done), applied(done), nextLine(done > 0 ? jobPercent(done, total) + 1 : 0), out(out) {}
  const long long total;  // iterations of all chains
  std::atomic<long long> done{0};
  std::mutex lineMutex;   // guards the two counts below and out
  long long applied = 0;  // iterations the line rule has looked at, in order
  long long nextLine = 0;
  std::ostream& out;
};

// Counts one finished iteration and prints the progress lines it makes due. Safe to call
// from several threads at once.
void countIteration(JobProgress& job);

// The scores the convergence statistics read (model/convergence.h works on the second half
// of each chain): logPosterior after iterations first, first + step, ... of the last
// floor(I / 2) of I iterations, step 1 unless that half holds more than kMostKeptScores (then
// the smallest step that keeps at most that many), so that memory does not grow with I.
constexpr int kMostKeptScores = 1 << 18;
struct ScoreHistory {
  int iterations = 0;  // I
  int first = 0;       // I - floor(I / 2)
  int step = 1;
  std::vector<double> kept;
};
ScoreHistory makeScoreHistory(int iterations, int most = kMostKeptScores);

// The observers of one chain; a null member observes nothing.
struct RunObservers {
  std::vector<TraceRow>* trace = nullptr;  // one row per iteration
  ScoreHistory* scores = nullptr;          // the convergence statistics' logPosterior
  JobProgress* progress = nullptr;         // the job's progress lines
};

// Hands the iteration the chain has just finished to each observer, in the order above.
void observeIteration(const RunObservers& observers, const Chain& chain);

}  // namespace kelvor
