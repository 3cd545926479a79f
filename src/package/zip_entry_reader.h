#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

class QuaZip;

namespace zentor {

// Reads the current entry of an open zip archive to its end, through a
// SHA-256 digest, in chunks. A damaged entry (an inflate or CRC error, or
// fewer bytes than the archive declares) is an error, never a short success.
class ZipEntryReader {
public:
    struct Entry {
        QByteArray sha256;
        qint64 size = 0;
        // Flagged as a symbolic link in its Unix file mode.
        bool symbolicLink = false;
        // The content, when it was asked to be kept.
        QByteArray data;
    };

    // Keeps the content in memory when keepLimit is not negative, refusing
    // an entry larger than keepLimit bytes. The error is the message to show.
    static std::expected<Entry, QString> read(QuaZip& zip, const QString& name, qint64 keepLimit);
};

} // namespace zentor
