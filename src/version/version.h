#pragma once

#include "version/comparator.h"
#include "version/parse_error.h"
#include "version/parsed_version.h"
#include "version/parser.h"

#include <compare>
#include <optional>
#include <string>

namespace version {

class Version {
public:
    // Throws Parse_error when the text is not a valid semantic version.
    explicit Version(const std::string& text);

    friend bool operator==(const Version& a, const Version& b);
    // Weak, not strong: versions that differ only in build identifiers rank
    // equal without being the same text.
    friend std::weak_ordering operator<=>(const Version& a, const Version& b);

private:
    Parser parser;
    Comparator comparator;
    Parsed_version parsed;
};

// The version of the text, or nothing when it is not a valid semantic version:
// for texts from outside, where that is an answer and not an error.
std::optional<Version> try_parse(const std::string& text);

} // namespace version
