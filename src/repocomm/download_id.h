#pragma once

#include <QDebug>
#include <QMetaType>
#include <QUuid>

namespace zentor::repocomm {

// Names one running download of a file downloader; fresh for every download.
struct DownloadId {
    QUuid uuid;

    static DownloadId create() { return DownloadId{QUuid::createUuid()}; }

    bool operator==(const DownloadId&) const = default;
    bool operator<(const DownloadId& other) const { return uuid < other.uuid; }
};

// Prints the UUID's text alone.
QDebug operator<<(QDebug debug, const DownloadId& id);

} // namespace zentor::repocomm

Q_DECLARE_METATYPE(zentor::repocomm::DownloadId)
