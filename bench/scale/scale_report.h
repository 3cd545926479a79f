#pragma once

#include "scale_runs.h"

#include <map>

namespace zentor::bench {

// Prints each case's medians beside the tools', and at the end whether the
// targets were met, each comparing the cases that were measured.
class ScaleReport {
public:
    void add(const ScaleCase& scaleCase, Samples samples) { cases[scaleCase] = std::move(samples); }
    void printCase(const ScaleCase& scaleCase) const;
    // Whether every target that the measured cases allow to judge was met.
    bool printTargets() const;

private:
    std::map<ScaleCase, Samples> cases;
};

} // namespace zentor::bench
