#pragma once
// Warnings about the search, for standard error only (the report does not change):
//  - the best periodicity-guided state (model/periodic_start.h: segments over the clear
//    self-similar runs of period W .. W + G, laid over the reported state) scores more than
//    kMissedRepeat nats above the reported state: the search missed a repeat it could see;
//  - segments at MaximumCopyNumber copies where one more copy right beside them (0 .. G letters
//    away) would raise the reported state's joint posterior by more than kChainSpread nats: the
//    copy bound cut the array short;
//  - several chains of which only the best comes within kChainSpread nats of the best score:
//    the best state rests on one chain. Found again by another chain (of K started
//    independently), it is a state that a share of about 2/K of the chains or more reach, which
//    K chains of another seed then miss with a chance of about (1 - 2/K)^K (1/16 for four); on
//    the settling benchmark the inputs without the warning had their seeds' best scores within
//    kChainSpread of each other on 90 %, against 42 % of those with it.
// Each line says what to try; none when all is well.
#include <string>
#include <vector>

#include "data/data_set.h"
#include "report/report_model.h"
#include "sampler/settling.h"

namespace kelvor {

// The spread of the chains' best scores at which an automatic run stops (sampler/settling.h);
// the warning asks that a second chain come within it of the best.
constexpr double kChainSpread = kSettledSpread;
constexpr int kChainsThatSettle = 2;
constexpr double kMissedRepeat = 10.0;

// The chains (ladders) whose best score lies within kChainSpread nats of the best chain's, that
// one included; the warning above fires below kChainsThatSettle.
int chainsNearTheBest(const std::vector<ChainLine>& chains);

std::vector<std::string> searchWarnings(const DataSet& data, const ReportModel& report, SearchMode search);

}  // namespace kelvor
