/*
 * Defines one order over repository packages (by name, then version, then architecture) and a
 * 64-bit key that follows the same equality. leadingVersionNumbers splits each version into its
 * numeric prefix and the text after it. Both the comparison and the key work from that split, so
 * they weigh the same parts.
 */
#include "resolve/repository_package_less.h"

#include "resolve/leading_version_numbers.h"

#include <functional>
#include <string_view>
#include <utility>

namespace zentor::resolve {

namespace {

// A version split where its leading numbers end; suffix is a view into the caller's text, so the
// key must not outlive that text.
struct VersionKey {
    QVersionNumber number;
    qsizetype suffixIndex = 0;
    QStringView suffix;
};

VersionKey versionKey(QStringView version)
{
    LeadingVersionNumbers leading = leadingVersionNumbers(version);
    return {std::move(leading.number), leading.suffixIndex, version.mid(leading.suffixIndex)};
}

// Mixes the value into the hash (the finalizer of splitmix64).
quint64 mixed(quint64 hash, quint64 value)
{
    quint64 mix = hash ^ (value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
    mix = (mix ^ (mix >> 30)) * 0xbf58476d1ce4e5b9ULL;
    mix = (mix ^ (mix >> 27)) * 0x94d049bb133111ebULL;
    return mix ^ (mix >> 31);
}

quint64 textHash(QStringView text)
{
    // Hashes the UTF-16 code units as they are; std::hash results are only guaranteed within one
    // run of the program, so these keys are not for keeping across runs.
    return std::hash<std::u16string_view>{}(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                                std::size_t(text.size())));
}

int sign(int value)
{
    // QString comparisons may return any magnitude; callers get only -1, 0 or 1.
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

} // namespace

bool RepositoryPackageLess::operator()(const repocomm::RepositoryPackage& a,
                                       const repocomm::RepositoryPackage& b) const
{
    // Less exactly when the three-way comparison is negative, so two packages that are one entry
    // are neither less than the other.
    return compareRepositoryPackages({a.name, a.version, a.architecture}, {b.name, b.version, b.architecture}) < 0;
}

int compareRepositoryPackages(const RepositoryOrderFields& a, const RepositoryOrderFields& b)
{
    // Versions are split only once the names are equal.
    if (const int order = a.name.compare(b.name); order != 0)
        return sign(order);
    const VersionKey left = versionKey(a.version);
    const VersionKey right = versionKey(b.version);
    if (const int order = QVersionNumber::compare(left.number, right.number); order != 0)
        return sign(order);
    // Equal numbers from texts whose numbers end at different places stay two entries; the one
    // whose numbers end sooner comes first.
    if (left.suffixIndex != right.suffixIndex)
        return left.suffixIndex < right.suffixIndex ? -1 : 1;
    // For 1.0.0 against 1.0.0-beta the numbers and suffix index match, and the empty suffix
    // compares below "-beta".
    if (const int order = left.suffix.compare(right.suffix); order != 0)
        return sign(order);
    return sign(a.architecture.compare(b.architecture));
}

quint64 repositoryPackageKey(const RepositoryOrderFields& fields)
{
    // What compareRepositoryPackages tells apart, each part once.
    const VersionKey version = versionKey(fields.version);
    // Name and architecture first, then the version parts that the comparison looks at.
    quint64 hash = mixed(textHash(fields.name), textHash(fields.architecture));
    for (const int segment : version.number.segments())
        hash = mixed(hash, quint64(segment));
    // The segment count closes the segment list, so its values cannot run into the suffix index
    // mixed next.
    hash = mixed(hash, quint64(version.number.segmentCount()));
    hash = mixed(hash, quint64(version.suffixIndex));
    return mixed(hash, textHash(version.suffix));
}

} // namespace zentor::resolve
