#pragma once

#include "version/parsed_version.h"

#include <string>

namespace version {

// Strict semantic-version parser: three numbers without leading zeros,
// optional "-" pre-release and "+" build identifiers. Throws Parse_error.
class Parser {
public:
    Parsed_version parse(const std::string& text) const;
};

} // namespace version
