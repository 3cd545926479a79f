#pragma once

#include "repocomm/dropped_entry_sink.h"
#include "repocomm/error.h"

#include <QString>
#include <QStringView>
#include <QUrl>

#include <expected>
#include <memory>
#include <optional>

namespace zentor::repocomm {

// Whether a package built for the architecture goes into a registry of the
// other: built for "any", or for exactly that architecture string.
bool isArchitectureSupported(QStringView architecture, QStringView registryArchitecture);

// Which entries of a repository's list a reader keeps, so that what a list
// costs is bounded by the packages kept, not by the bytes a server sends.
// Read for a registry, an entry built for another architecture is dropped as
// it is read (and told to the caller's sink, when there is one), and one that
// is kept needs the name and the version that the registry cannot do
// without, or the whole list is refused. Read for no registry, every entry is
// kept as it is. Either way a list of more than maximumEntries entries is
// refused.
class ListScope {
public:
    // Far above the list of any real repository.
    static constexpr qsizetype maximumEntries = 4'000'000;

    // Every entry.
    ListScope() = default;
    // Tells each dropped entry to "dropped" when given, where entry number 1
    // starts the list: for a list read in one pass, as zentor-metadata.json is.
    explicit ListScope(QString registryArchitecture, std::shared_ptr<DroppedEntrySink> dropped = {});

    // Whether the entry, number "number" (from 1) of the list below listUrl,
    // is kept; the error when it refuses the list.
    std::expected<bool, Error> keeps(const QUrl& listUrl, qsizetype number, QStringView name, QStringView version,
                                     QStringView architecture) const;

    // The error of a list with more than maximumEntries entries; a list in
    // tables names the table.
    static Error tooManyEntries(const QUrl& listUrl, const QString& table = {});

private:
    std::optional<QString> registryArchitecture;
    // Shared with the caller, who reads it once the list is read.
    std::shared_ptr<DroppedEntrySink> dropped;
};

} // namespace zentor::repocomm
