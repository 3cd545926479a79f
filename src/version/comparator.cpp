#include "version/comparator.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace version {

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

template <typename Number>
int compareNumbers(Number a, Number b)
{
    return (a > b) - (a < b);
}

int compareBytes(const std::string& a, const std::string& b)
{
    // char_traits<char>::compare works on unsigned bytes, and a common prefix
    // makes the shorter text the smaller one.
    return sign(a.compare(b));
}

// Numeric identifiers carry no leading zeros, so the longer digit string is
// the larger number; equal lengths compare digit by digit. This orders
// identifiers of any length without converting them to a machine integer.
int compareNumericTexts(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return a.size() > b.size() ? 1 : -1;
    return compareBytes(a, b);
}

int alphanumericAboveNumeric(const std::string&, const std::string&)
{
    return 1;
}

int numericBelowAlphanumeric(const std::string&, const std::string&)
{
    return -1;
}

using IdentifierComparator = int (*)(const std::string&, const std::string&);

// Indexed by [type of a's identifier][type of b's identifier].
constexpr std::array<std::array<IdentifierComparator, 2>, 2> identifierComparators{{
    {compareBytes, alphanumericAboveNumeric},
    {numericBelowAlphanumeric, compareNumericTexts},
}};

int compareIdentifiers(const Prerelease_identifier& a, const Prerelease_identifier& b)
{
    const auto row = static_cast<std::size_t>(a.type);
    const auto column = static_cast<std::size_t>(b.type);
    return identifierComparators[row][column](a.text, b.text);
}

} // namespace

int Comparator::compare(const Parsed_version& a, const Parsed_version& b) const
{
    for (const auto& [left, right] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor},
                                      std::pair{a.patch, b.patch}}) {
        if (const int result = compareNumbers(left, right); result != 0)
            return result;
    }
    // A release ranks above any of its pre-releases.
    if (a.prerelease.empty() != b.prerelease.empty())
        return a.prerelease.empty() ? 1 : -1;
    const std::size_t common = std::min(a.prerelease.size(), b.prerelease.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const int result = compareIdentifiers(a.prerelease[i], b.prerelease[i]); result != 0)
            return result;
    }
    return compareNumbers(a.prerelease.size(), b.prerelease.size());
}

} // namespace version
