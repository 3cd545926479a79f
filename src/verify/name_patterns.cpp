/*
 * Builds the verifier's pattern texts on top of the shared name and version patterns, and judges
 * names, versions, architectures and package file names against them. The combined file-name and
 * link-name patterns are plain concatenations anchored with "^" and "$", so they only ever match a
 * whole file name. The accessors read parts of a file name by capture number, and those numbers
 * count every opening parenthesis across the joined text. QRegExp objects are built anew for each
 * call, while the two QRegularExpression patterns are compiled once and only matched afterwards.
 */
#include "verify/name_patterns.h"

#include "package/property_patterns.h"
#include "version/version.h"

#include <QRegExp>
#include <QRegularExpression>

#include <stdexcept>

namespace pkgverify {

namespace patterns {
// Defined in this order in one file, so the combined patterns are built from
// parts that already exist.
const QString packageExtension = QStringLiteral("zentor");
const QString name = zentor::propertyPatterns::name;
const QString version = zentor::propertyPatterns::version;
// Either "any" or a platform, build and processor triple such as "linux-release-amd64", wrapped in
// one outer group.
const QString architecture = QStringLiteral("(any|((win32|macos|linux)-(debug|release)-(amd64|x86)))");
// A group added inside the name or version pattern shifts the capture numbers, so the accessors
// below would return other parts of the name.
const QString fileName =
    QStringLiteral("^") + name + "_" + version + "_" + architecture + "\\." + packageExtension + "$";
const QString linkName = QStringLiteral("^") + name + "\\." + packageExtension + "$";
// Capture 1 is the top folder and capture 2 is the rest, which may hold further slashes or be
// empty ("meta/" gives an empty rest).
const QString payloadStructure = QStringLiteral("(meta|scripts|data)\\/(.*)");
} // namespace patterns

namespace {

// Returns nothing when the whole text does not match, and otherwise the text of the group with
// that number.
std::optional<QString> capture(const QString& text, const QString& pattern, int index)
{
    QRegExp expression(pattern, Qt::CaseSensitive, QRegExp::RegExp);
    if (!expression.exactMatch(text))
        return std::nullopt;
    return expression.cap(index);
}

std::optional<version::Version> parseVersion(const QString& text)
{
    return version::try_parse(text.toStdString());
}

} // namespace

bool matchesExactly(const QString& text, const QString& pattern)
{
    return QRegExp(pattern, Qt::CaseSensitive, QRegExp::RegExp).exactMatch(text);
}

bool isValidName(const QString& name)
{
    // Compiled once, as the version's: a list judges one name per entry.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(patterns::name));
    // anchoredPattern makes a partial match such as a valid prefix count as no match.
    return pattern.match(name).hasMatch();
}

bool isValidArchitecture(const QString& architecture)
{
    return matchesExactly(architecture, patterns::architecture);
}

bool isValidVersion(const QString& version)
{
    // Compiled once, as meta/package's parser compiles the same text: a list
    // judges one version per entry, and matching a const expression changes
    // nothing that threads share.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(patterns::version));
    // Parsing runs only for texts that the pattern has already accepted.
    return pattern.match(version).hasMatch() && parseVersion(version).has_value();
}

bool hasValidFileName(const QString& path)
{
    // Only the last path component is judged, so the folders above the file do not matter.
    return matchesExactly(QFileInfo(path).fileName(), patterns::fileName);
}

std::optional<QString> fileNamePackageName(const QFileInfo& file)
{
    return capture(file.fileName(), patterns::fileName, 1);
}

std::optional<QString> fileNameVersion(const QFileInfo& file)
{
    return capture(file.fileName(), patterns::fileName, 2);
}

std::optional<QString> fileNameArchitecture(const QFileInfo& file)
{
    return capture(file.fileName(), patterns::fileName, 3);
}

std::optional<QString> symlinkPackageName(const QFileInfo& file)
{
    return capture(file.fileName(), patterns::linkName, 1);
}

std::optional<bool> compareVersions(const QString& lhs, zentor::types::DependencyOperator op, const QString& rhs)
{
    const std::optional<version::Version> left = parseVersion(lhs);
    const std::optional<version::Version> right = parseVersion(rhs);
    // An unparsable side gives nothing even for Any, so Any only ever answers true for two valid
    // versions.
    if (!left || !right)
        return std::nullopt;
    using zentor::types::DependencyOperator;
    switch (op) {
    case DependencyOperator::Any:
        return true;
    case DependencyOperator::Equal:
        return *left == *right;
    case DependencyOperator::NotEqual:
        return *left != *right;
    case DependencyOperator::Greater:
        return *left > *right;
    case DependencyOperator::GreaterOrEqual:
        // Both inclusive cases are built from "<" alone: for 1.0.0 against 1.0.0, !(1.0.0 < 1.0.0)
        // is true.
        return !(*left < *right);
    case DependencyOperator::Less:
        return *left < *right;
    case DependencyOperator::LessOrEqual:
        return !(*right < *left);
    }
    // Reached only for an operator value outside the enumerators listed above.
    return std::nullopt;
}

} // namespace pkgverify
