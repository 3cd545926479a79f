#pragma once

#include "repocomm/dropped_entry_sink.h"
#include "repocomm/error.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>
#include <set>

namespace zentor::repocomm {

// Whether a package built for the architecture goes into a registry of the
// other: built for "any", or for exactly that architecture string.
bool isArchitectureSupported(QStringView architecture, QStringView registryArchitecture);

// Which entries of a repository's list a reader keeps, so that what a list
// costs is bounded by the packages kept, not by the bytes a server sends.
// Read for a registry, an entry built for another architecture is dropped as
// it is read (and told to the caller's sink, when there is one), and one that
// is kept needs the name and the version that the registry cannot do
// without, or the whole list is refused; an entry whose name or version the
// package check refuses is dropped as well, and told to the sink, since no
// file of it would install. Read for no registry, every entry is kept as it
// is. Either way an entry whose file location is refused (packageUrl) is
// dropped, and told to the sink: nothing could be fetched from it.
// Either way a list of more than maximumEntries entries is
// refused, and so is one with an entry that holds a text (a name, a version,
// a title, a description, a file name, a URL...) longer than
// maximumTextLength, or that a JSON list writes in more than
// maximumEntryBytes: what an entry costs while it is read and stored is a
// few times its size.
class ListScope {
public:
    // Far above the list of any real repository.
    static constexpr qsizetype maximumEntries = 4'000'000;
    // Far above any text of a real package, a license text or a long
    // description among them: 1 Mi characters, counted in the UTF-16 units
    // that hold them.
    static constexpr qsizetype maximumTextLength = qsizetype(1) << 20;
    // Far above a real entry with titles and descriptions in a hundred
    // languages: 16 MiB as the list writes it.
    static constexpr qint64 maximumEntryBytes = qint64(16) << 20;

    // Every entry.
    ListScope() = default;
    // Tells each dropped entry to "dropped" when given, where entry number 1
    // starts the list: for a list read in one pass, as zentor-metadata.json is.
    explicit ListScope(QString registryArchitecture, std::shared_ptr<DroppedEntrySink> dropped = {});

    // Whether the entry, number "number" (from 1) of the list below listUrl,
    // is kept; the error when it refuses the list.
    std::expected<bool, Error> keeps(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                                     QStringView architecture) const;

    // Whether the entry, kept for its architecture, name and version, is kept
    // for its file's URL, or the refusal of its location.
    bool keepsLocation(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                       const std::expected<QUrl, LocationRefusal>& url) const;

    // The error of a list with more than maximumEntries entries; a list in
    // tables names the table.
    static Error tooManyEntries(const QUrl& listUrl, const QString& table = {});
    // The error of a list with a text longer than maximumTextLength in its
    // entry "number" (from 1), or in that row of a table.
    static Error textTooLong(const QUrl& listUrl, qsizetype number, const QString& table = {});
    // The error of a list whose entry "number" (from 1) is written in more
    // than maximumEntryBytes.
    static Error entryTooLarge(const QUrl& listUrl, qsizetype number);
    // What the user is told of an entry dropped for its name or version, of
    // one dropped for its file's location, and of "count" more such entries
    // of the list, dropped for the parts given.
    static QString refusedOffer(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                                RefusedPart refused);
    static QString refusedLocation(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                                   const LocationRefusal& refusal);
    static QString moreRefusedOffers(const QUrl& listUrl, qint64 count, const std::set<RefusedPart>& refused);

private:
    std::optional<QString> registryArchitecture;
    // Shared with the caller, who reads it once the list is read.
    std::shared_ptr<DroppedEntrySink> dropped;
};

} // namespace zentor::repocomm
