#pragma once

#include "version/parsed_version.h"

namespace version {

// Semantic-version precedence; build identifiers take no part.
class Comparator {
public:
    // -1 when a ranks below b, 0 when they rank the same, 1 when above.
    int compare(const Parsed_version& a, const Parsed_version& b) const;
};

} // namespace version
