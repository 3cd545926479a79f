#pragma once

#include <string>
#include <vector>

namespace version {

enum class Identifier_type {
    Alphanumeric = 0, // at least one character other than a digit
    Numeric = 1,      // digits only
};

struct Prerelease_identifier {
    std::string text;
    Identifier_type type = Identifier_type::Alphanumeric;
};

struct Parsed_version {
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::vector<Prerelease_identifier> prerelease;
    std::vector<std::string> build; // kept for completeness, never compared
};

} // namespace version
