#pragma once

#include "package/package_file.h"
#include "types/package_properties.h"

#include <QMap>
#include <QString>

#include <expected>
#include <optional>
#include <set>

namespace zentor {

// Reads meta/package: "\n"-separated lines of a key, a ":" and a value. Keys
// may carry a locale suffix ("Title[de-DE]"). Each value's syntax is checked;
// the first problem ends the parse with an error and no partial record. No
// key is required here: verification decides what a package must carry.
class PropertiesParser {
public:
    using Error = PackageFile::Error;

    enum class Key {
        Architecture = 0,
        Breaks = 1,
        Conflicts = 2,
        Depends = 3,
        Description = 4,
        Homepage = 5,
        InstalledSize = 6,
        License = 7,
        Maintainers = 8,
        Name = 9,
        Provides = 10,
        Recommends = 11,
        Title = 12,
        Version = 13,
    };

    // The longest value read: far more than any title, description or list
    // of dependencies needs, and a bound on what checking one value costs.
    static constexpr int maxValueLength = 64 * 1024;

    explicit PropertiesParser(const QString& text);

    // Each call starts from an empty record.
    std::expected<types::PackageProperties, Error> parse();

private:
    struct LocaleKey {
        QString name;
        QString language;
        QString country;
    };

    std::optional<Error> parseLine(const QString& key, const QString& value, int lineNumber);
    std::optional<Error> parseValue(Key key, const QString& keyText, const QString& value);

    std::optional<Error> parseArchitecture(const QString& value);
    std::optional<Error> parseDepends(const QString& value);
    std::optional<Error> parseDescription(const QString& key, const QString& value);
    std::optional<Error> parseHomepage(const QString& value);
    std::optional<Error> parseInstalledSize(const QString& value);
    std::optional<Error> parseLicense(const QString& value);
    std::optional<Error> parseMaintainers(const QString& value);
    std::optional<Error> parseName(const QString& value);
    std::optional<Error> parseProvides(const QString& value);
    std::optional<Error> parseTitle(const QString& key, const QString& value);
    std::optional<Error> parseVersion(const QString& value);
    // Title and Description: text per locale; an English text marks the key seen.
    std::optional<Error> parseLocalized(Key key, const QString& keyText, const QString& value,
                                        QMap<QString, QString>& texts);

    static std::optional<Key> keyFromName(const QString& name);
    static std::optional<LocaleKey> parseLocaleKey(const QString& key);
    static QString localeName(const LocaleKey& key);
    static bool isDefaultLocale(const QString& localeName);
    static bool hasLocaleSuffix(const QString& key);

    types::PackageProperties properties;
    // Plain keys met so far, plus Title and Description once in English.
    std::set<Key> seenKeys;
    QString text;
};

} // namespace zentor
