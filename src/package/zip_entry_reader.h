#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

class QuaZip;
struct QuaZipFileInfo64;

namespace zentor {

// Reads the current entry of an open zip archive to its end, in chunks. A
// damaged entry (an inflate or CRC error, or fewer bytes than the archive
// declares) is an error, never a short success.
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

    // Takes the entry's bytes in order; an error text stops the read with
    // that error.
    using Sink = std::function<std::optional<QString>(const char* data, qint64 size)>;

    // Reads through a SHA-256 digest. Keeps the content in memory when
    // keepLimit is not negative, refusing an entry larger than keepLimit
    // bytes. info is the current entry's record; the error is the message to
    // show.
    static std::expected<Entry, QString> read(QuaZip& zip, const QuaZipFileInfo64& info, qint64 keepLimit);

    // Hands the entry's bytes to the sink, chunk by chunk.
    static std::optional<QString> stream(QuaZip& zip, const QuaZipFileInfo64& info, const Sink& sink);
};

} // namespace zentor
