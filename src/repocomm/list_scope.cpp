#include "repocomm/list_scope.h"

#include "util/url_credentials.h"
#include "verify/name_patterns.h"
#include "verify/shown_names.h"

namespace zentor::repocomm {

namespace {

// Refusals are the server's doing, so the user is told which list and why;
// whoever shows them logs them.
Error refusal(const QString& text)
{
    return Error(error::ErrorCode::FormatError, text);
}

// A list's texts may be long; these few characters name the entry, each
// that does not show as it is written (a control, U+202E, a line separator,
// a NUL) escaped, so that the text can neither turn, break, cut nor colour
// the warning, on a terminal or in the log.
QString named(QStringView text, qsizetype shown = 64)
{
    if (text.size() <= shown)
        return pkgverify::withUnshownEscaped(text);
    // Never half a character.
    const qsizetype cut = text[shown - 1].isHighSurrogate() ? shown - 1 : shown;
    return pkgverify::withUnshownEscaped(text.left(cut)) + QStringLiteral("…");
}

} // namespace

bool isArchitectureSupported(QStringView architecture, QStringView registryArchitecture)
{
    return architecture == QLatin1String("any") || architecture == registryArchitecture;
}

ListScope::ListScope(QString registryArchitecture, std::shared_ptr<DroppedEntrySink> dropped)
    : registryArchitecture(std::move(registryArchitecture)), dropped(std::move(dropped))
{
}

std::expected<bool, Error> ListScope::keeps(const QUrl& listUrl, qsizetype number, QStringView name,
                                            QStringView version, QStringView architecture) const
{
    if (!registryArchitecture)
        return true;
    if (dropped && number == 1)
        dropped->startList();
    // Whoever stores the list says that it skips the entry.
    if (!isArchitectureSupported(architecture, *registryArchitecture)) {
        if (dropped)
            dropped->dropped(name, version, architecture);
        return false;
    }
    if (name.isEmpty() || version.isEmpty())
        return std::unexpected(refusal(QStringLiteral("The package list of %1 has an entry without a name or a "
                                                      "version (package %2).")
                                           .arg(util::urlForLog(listUrl), QString::number(number))));
    // What search and show offer is what install can take: the package
    // check refuses a package file of this name or version once it is
    // fetched, and search would show a name that it could never carry.
    const std::optional<RefusedPart> refused =
        !pkgverify::isValidName(name.toString())          ? std::optional(RefusedPart::Name)
        : !pkgverify::isValidVersion(version.toString()) ? std::optional(RefusedPart::Version)
                                                          : std::nullopt;
    if (refused) {
        if (dropped)
            dropped->refusedOffer(listUrl, number, name, version, *refused);
        return false;
    }
    return true;
}

bool ListScope::keepsLocation(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                              const std::expected<QUrl, LocationRefusal>& url) const
{
    if (url)
        return true;
    if (dropped)
        dropped->refusedLocation(listUrl, number, name, version, url.error());
    return false;
}

QString ListScope::refusedOffer(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                                RefusedPart refused)
{
    if (refused == RefusedPart::Name)
        return QStringLiteral("The package list of %1 offers a package named %2, which the package check refuses "
                              "(package %3); it is left out.")
            .arg(util::urlForLog(listUrl), named(name), QString::number(number));
    return QStringLiteral("The package list of %1 offers %2 in version %3, which the package check refuses "
                          "(package %4); it is left out.")
        .arg(util::urlForLog(listUrl), named(name), named(version), QString::number(number));
}

QString ListScope::refusedLocation(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                                   const LocationRefusal& refusal)
{
    // A location is shown with its login hidden (LocationRefusal), and long
    // enough to tell where it leads.
    return QStringLiteral("The package list of %1 offers %2 in version %3 from the location \"%4\", which %5 "
                          "(package %6); it is left out.")
        .arg(util::urlForLog(listUrl), named(name), named(version), named(refusal.shownLocation(), 256),
             refusal.reason, QString::number(number));
}

QString ListScope::moreRefusedOffers(const QUrl& listUrl, qint64 count, const std::set<RefusedPart>& refused)
{
    const QString list = util::urlForLog(listUrl);
    const QString more = QString::number(count);
    if (refused == std::set{RefusedPart::Location})
        return QStringLiteral("The package list of %1 offers %2 more entries from locations that are refused; they "
                              "are left out.")
            .arg(list, more);
    if (refused.contains(RefusedPart::Location))
        return QStringLiteral("The package list of %1 offers %2 more entries of names, versions or locations that are "
                              "refused; they are left out.")
            .arg(list, more);
    return QStringLiteral("The package list of %1 offers %2 more entries %3 that the package check refuses; "
                          "they are left out.")
        .arg(list, more,
             refused == std::set{RefusedPart::Version} ? QStringLiteral("in versions")
                                                      : QStringLiteral("of names or versions"));
}

Error ListScope::tooManyEntries(const QUrl& listUrl, const QString& table)
{
    // One pass of arg: a URL may hold a percent sign and digits.
    const QString list = util::urlForLog(listUrl);
    const QString count = QString::number(maximumEntries);
    return refusal(table.isEmpty()
                       ? QStringLiteral("The package list of %1 holds more than %2 entries.").arg(list, count)
                       : QStringLiteral("The package list of %1 holds more than %2 entries in its table %3.")
                             .arg(list, count, table));
}

Error ListScope::textTooLong(const QUrl& listUrl, qsizetype number, const QString& table)
{
    const QString list = util::urlForLog(listUrl);
    const QString length = QString::number(maximumTextLength);
    const QString place = QString::number(number);
    return refusal(table.isEmpty()
                       ? QStringLiteral("The package list of %1 has an entry with a text of more than %2 characters "
                                        "(package %3).")
                             .arg(list, length, place)
                       : QStringLiteral("The package list of %1 has a text of more than %2 characters in row %3 of "
                                        "its table %4.")
                             .arg(list, length, place, table));
}

Error ListScope::entryTooLarge(const QUrl& listUrl, qsizetype number)
{
    return refusal(QStringLiteral("The package list of %1 has an entry of more than %2 bytes (package %3).")
                       .arg(util::urlForLog(listUrl), QString::number(maximumEntryBytes), QString::number(number)));
}

} // namespace zentor::repocomm
