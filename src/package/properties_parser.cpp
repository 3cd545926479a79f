/*
 * Parses meta/package text line by line into PackageProperties. Each non-empty line splits at its
 * first colon into a trimmed key and a simplified value. parseLine checks the key, refuses repeats
 * and overlong values, and hands the value to its per-key parser through parseValue. A key may
 * carry a locale suffix such as "Title[de-DE]", which parseLocaleKey checks and parseLocalized
 * stores per locale. State lives in properties and seenKeys, both reset by parse(), so the same
 * object can parse its text again.
 */
#include "package/properties_parser.h"

#include "package/maintainer_form.h"
#include "package/property_patterns.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

namespace zentor {

namespace {

// Either "any" or an OS, build and CPU joined by hyphens, such as "linux-release-amd64"; every
// alternative is lower-case and matched case-sensitively.
const QString architecturePattern =
    QStringLiteral("(any|((win32|macos|linux)-(debug|release)-(amd64|x86|arm64)))");
// One blank is required on each side of the operator.
const QString constrainedDependencyPattern =
    QString(propertyPatterns::name) + QStringLiteral(" (==|>=|<=|<|>|!=) ") + propertyPatterns::version;

std::optional<PropertiesParser::Error> failure(const QString& message)
{
    return PropertiesParser::Error{0, message};
}

// The whole text must match; a value's pattern is compiled at each use.
bool matchesExactly(const QString& text, const QString& pattern)
{
    // With the whole text anchored, "linux-release-amd64x" does not match the architecture
    // pattern, although it begins with a match.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

std::optional<PropertiesParser::Error> storeIfMatches(const QString& value, const QString& pattern,
                                                      const char* message, QString& member)
{
    if (!matchesExactly(value, pattern))
        return failure(QString::fromLatin1(message));
    // The member is assigned only on a match, so a refused value leaves it unchanged.
    member = value;
    return std::nullopt;
}

} // namespace

PropertiesParser::PropertiesParser(const QString& text) : text(text) {}

std::expected<types::PackageProperties, PropertiesParser::Error> PropertiesParser::parse()
{
    // Both are reset, so a second parse() does not see the keys of the first.
    properties = types::PackageProperties();
    seenKeys.clear();
    // Empty lines count in the numbering.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int index = 0; index < lines.size(); ++index) {
        const QString& line = lines[index];
        const int lineNumber = index + 1;
        if (line.isEmpty())
            continue;
        // Splitting at the first colon keeps any later colons in the value, as in a URL with a
        // scheme.
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return std::unexpected(*failure(QStringLiteral("Parse error at line %1 - ':' is absent").arg(lineNumber)));
        // Catches trailing blanks and "\r\n" line ends.
        if (line.back().isSpace())
            return std::unexpected(
                *failure(QStringLiteral("Wrong ending in properties file at line %1").arg(lineNumber)));
        const QString key = line.left(colon).trimmed();
        // The key is trimmed only at its ends; simplified() also collapses inner runs of blanks in
        // the value, so "a   b" becomes "a b".
        const QString value = line.mid(colon + 1).simplified();
        if (auto error = parseLine(key, value, lineNumber))
            return std::unexpected(*error);
    }
    return properties;
}

std::optional<PropertiesParser::Error> PropertiesParser::parseLine(const QString& key, const QString& value,
                                                                   int lineNumber)
{
    // The key or the value is empty after trimming, as in "Name:" or ": x".
    if (key.isEmpty() || value.isEmpty())
        return failure(QStringLiteral("Key or value is empty at line ") + QString::number(lineNumber));

    QString name = key;
    // Any "[" marks a locale key; only its name part, "Title" of "Title[de]", is looked up.
    if (hasLocaleSuffix(key)) {
        const auto localeKey = parseLocaleKey(key);
        if (!localeKey)
            return failure(QStringLiteral("Invalid key %1 at line %2").arg(key, QString::number(lineNumber)));
        name = localeKey->name;
    }
    // Key names are case-sensitive: "name" is an unknown key.
    const auto known = keyFromName(name);
    if (!known)
        return failure(QStringLiteral("Unknown key ") + name);

    // Localized keys may repeat; each locale is checked where it is stored.
    if (!hasLocaleSuffix(key)) {
        if (seenKeys.contains(*known))
            return failure(key + QStringLiteral(" property listed several times"));
        seenKeys.insert(*known);
    }
    // Counted after simplification, in QString units.
    if (value.size() > maxValueLength)
        return failure(QStringLiteral("Value of %1 is longer than %2 characters at line %3")
                           .arg(key, QString::number(maxValueLength), QString::number(lineNumber)));
    return parseValue(*known, key, value);
}

std::optional<PropertiesParser::Error> PropertiesParser::parseValue(Key key, const QString& keyText,
                                                                    const QString& value)
{
    switch (key) {
    case Key::Architecture:
        return parseArchitecture(value);
    case Key::Breaks:
        return failure(QStringLiteral("Breaks parsing not implemented"));
    case Key::Conflicts:
        return failure(QStringLiteral("Conflicts parsing not implemented"));
    case Key::Depends:
        return parseDepends(value);
    case Key::Description:
        return parseDescription(keyText, value);
    case Key::Homepage:
        return parseHomepage(value);
    case Key::InstalledSize:
        return parseInstalledSize(value);
    case Key::License:
        return parseLicense(value);
    case Key::Maintainers:
        return parseMaintainers(value);
    case Key::Name:
        return parseName(value);
    case Key::Provides:
        return parseProvides(value);
    case Key::Recommends:
        return failure(QStringLiteral("Recommends parsing not implemented"));
    case Key::Title:
        return parseTitle(keyText, value);
    case Key::Version:
        return parseVersion(value);
    }
    // Reached only by a Key value outside the enumerators, which keyFromName never returns.
    return std::nullopt;
}

std::optional<PropertiesParser::Error> PropertiesParser::parseArchitecture(const QString& value)
{
    return storeIfMatches(value, architecturePattern, "Invalid architecture", properties.architecture);
}

std::optional<PropertiesParser::Error> PropertiesParser::parseDepends(const QString& value)
{
    // A list may hold thousands of items: its patterns are compiled once, and
    // only read afterwards, which several threads may do at once.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(propertyPatterns::name));
    static const QRegularExpression constrained(QRegularExpression::anchoredPattern(constrainedDependencyPattern));
    QVector<types::PackageDependency> dependencies;
    // Each comma-separated item is tried as a bare name first, then as a name, operator and
    // version. "a, b >= 2" gives "a" with Any and an empty version, then "b" with ">=" and "2",
    // provided those texts match the name and version patterns.
    for (const QString& part : value.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (plain.match(item).hasMatch()) {
            dependencies.append(types::PackageDependency{item, types::DependencyOperator::Any, QStringLiteral("")});
            continue;
        }
        const auto match = constrained.match(item);
        if (!match.hasMatch())
            return failure(QStringLiteral("Invalid package format"));
        const auto op = types::dependencyOperatorFromString(match.captured(2));
        // value() relies on dependencyOperatorFromString knowing every operator the pattern
        // allows.
        dependencies.append(types::PackageDependency{match.captured(1), op.value(), match.captured(3)});
    }
    // Appends, and only after the whole value has passed, so a refused item adds nothing.
    properties.dependencies += dependencies;
    return std::nullopt;
}

std::optional<PropertiesParser::Error> PropertiesParser::parseDescription(const QString& key, const QString& value)
{
    return parseLocalized(Key::Description, key, value, properties.descriptions);
}

std::optional<PropertiesParser::Error> PropertiesParser::parseHomepage(const QString& value)
{
    if (!QUrl::fromUserInput(value).isValid())
        return failure(QStringLiteral("Invalid homepage URL"));
    // Kept as written: a bare host name stays without the scheme the test added.
    properties.homepage = QUrl(value, QUrl::TolerantMode);
    return std::nullopt;
}

std::optional<PropertiesParser::Error> PropertiesParser::parseInstalledSize(const QString& value)
{
    bool converted = false;
    // uint is 32 bits, so the range is 0 to 4294967295; a larger number fails to convert.
    const uint size = value.toUInt(&converted, 10);
    // Printing back rejects leading zeros and signs.
    if (!converted || QString::number(size) != value)
        return failure(QStringLiteral("Invalid installed size"));
    properties.installedSize = size;
    return std::nullopt;
}

std::optional<PropertiesParser::Error> PropertiesParser::parseLicense(const QString& value)
{
    // Any non-empty text is taken as the license.
    properties.license = value;
    return std::nullopt;
}

std::optional<PropertiesParser::Error> PropertiesParser::parseMaintainers(const QString& value)
{
    QStringList maintainers;
    // Items are split at every comma, so no maintainer's name can hold a comma.
    for (const QString& part : value.split(QLatin1Char(','))) {
        const QString item = part.simplified();
        if (!isMaintainerForm(item))
            return failure(QStringLiteral("Invalid maintainer format"));
        maintainers << item;
    }
    // Appended only after every maintainer has passed.
    properties.maintainers += maintainers;
    return std::nullopt;
}

std::optional<PropertiesParser::Error> PropertiesParser::parseName(const QString& value)
{
    return storeIfMatches(value, propertyPatterns::name, "Invalid package name", properties.name);
}

std::optional<PropertiesParser::Error> PropertiesParser::parseProvides(const QString& value)
{
    return storeIfMatches(value, propertyPatterns::name, "Invalid provided package name", properties.provides);
}

std::optional<PropertiesParser::Error> PropertiesParser::parseTitle(const QString& key, const QString& value)
{
    return parseLocalized(Key::Title, key, value, properties.titles);
}

std::optional<PropertiesParser::Error> PropertiesParser::parseVersion(const QString& value)
{
    return storeIfMatches(value, propertyPatterns::version, "Invalid package version", properties.version);
}

std::optional<PropertiesParser::Error> PropertiesParser::parseLocalized(Key key, const QString& keyText,
                                                                        const QString& value,
                                                                        QMap<QString, QString>& texts)
{
    const auto localeKey = parseLocaleKey(keyText);
    // "Title[de-DE]" and "Title[de_DE]" both give "de-DE".
    const QString locale = localeKey ? localeName(*localeKey) : QString();
    // A key without a suffix has no locale; an unknown language reads as C.
    if (locale.isEmpty() || QLocale(locale).language() == QLocale::C)
        return failure(QStringLiteral("Invalid locale"));
    // Locales that differ only in their separator collide: "de_DE" and "de-DE" are one locale
    // here.
    if (texts.contains(locale))
        return failure(keyText + QStringLiteral(" locale listed several times"));
    // An "en" or "en-US" text marks the key as seen, so a later line of the key without a suffix
    // is refused as a repeat.
    if (isDefaultLocale(locale))
        seenKeys.insert(key);
    texts.insert(locale, value);
    return std::nullopt;
}

std::optional<PropertiesParser::Key> PropertiesParser::keyFromName(const QString& name)
{
    static const QHash<QString, Key> keys{
        {QStringLiteral("Architecture"), Key::Architecture},
        {QStringLiteral("Breaks"), Key::Breaks},
        {QStringLiteral("Conflicts"), Key::Conflicts},
        {QStringLiteral("Depends"), Key::Depends},
        {QStringLiteral("Description"), Key::Description},
        {QStringLiteral("Homepage"), Key::Homepage},
        {QStringLiteral("Installed-Size"), Key::InstalledSize},
        {QStringLiteral("License"), Key::License},
        {QStringLiteral("Maintainers"), Key::Maintainers},
        {QStringLiteral("Name"), Key::Name},
        {QStringLiteral("Provides"), Key::Provides},
        {QStringLiteral("Recommends"), Key::Recommends},
        {QStringLiteral("Title"), Key::Title},
        {QStringLiteral("Version"), Key::Version},
    };
    const auto found = keys.constFind(name);
    if (found == keys.constEnd())
        return std::nullopt;
    return *found;
}

std::optional<PropertiesParser::LocaleKey> PropertiesParser::parseLocaleKey(const QString& key)
{
    // Group 1 is everything before the first "[", group 2 is two lowercase letters and group 3 two
    // uppercase letters. A suffix that does not fit, such as "Title[DE]", "Title[de-de]" or
    // "Title[]", matches nothing, and parseLine reports an invalid key.
    static const QRegularExpression keyPattern(QStringLiteral(R"(^([^[]+)(?:\[([a-z]{2})(?:[-|_]([A-Z]{2}))?\])?$)"));
    const auto match = keyPattern.match(key);
    if (!match.hasMatch())
        return std::nullopt;
    return LocaleKey{match.captured(1), match.captured(2), match.captured(3)};
}

QString PropertiesParser::localeName(const LocaleKey& key)
{
    // Language "de" with country "DE" gives "de-DE"; without a country the name is "de".
    if (key.country.isEmpty())
        return key.language;
    return key.language + QLatin1Char('-') + key.country;
}

bool PropertiesParser::isDefaultLocale(const QString& localeName)
{
    // Only these two spellings count as the default: "en-GB" does not.
    return localeName == QLatin1String("en-US") || localeName == QLatin1String("en");
}

bool PropertiesParser::hasLocaleSuffix(const QString& key)
{
    // Any "[" counts, even one that the locale pattern then refuses.
    return key.contains(QLatin1Char('['));
}

} // namespace zentor
