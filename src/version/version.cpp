/*
 * Parses at construction, so an invalid text throws, and orders versions through Comparator, which
 * leaves build identifiers out; try_parse turns that throw into an empty value.
 */
#include "version/version.h"

namespace version {

Version::Version(const std::string& text) : parsed(parser.parse(text)) {}

bool operator==(const Version& a, const Version& b)
{
    return a.comparator.compare(a.parsed, b.parsed) == 0;
}

std::weak_ordering operator<=>(const Version& a, const Version& b)
{
    const int result = a.comparator.compare(a.parsed, b.parsed);
    if (result < 0)
        return std::weak_ordering::less;
    if (result > 0)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

std::optional<Version> try_parse(const std::string& text)
{
    try {
        return Version(text);
    } catch (const Parse_error&) {
        return std::nullopt;
    }
}

} // namespace version
