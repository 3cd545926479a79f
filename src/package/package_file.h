#pragma once

#include "types/payload_contents.h"

#include <QByteArray>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <QVersionNumber>

#include <expected>
#include <memory>
#include <optional>

namespace zentor {

class PayloadArchive;

// Reads the container of a ".zentor" package file: a 16-byte header (the tag
// "zentor_10" and a NUL, major version 3, a minor version, four unread bytes)
// followed by entries of a 32-bit type and a 32-bit size (header included),
// all little-endian: the zip payload, then normally the RSA-SHA-512 signature
// over everything up to the end of the payload entry. It never writes.
//
// One object serves one use: construct it on the package file's device, call
// open() once, then ask for the signature, the entry positions or the payload.
class PackageFile {
public:
    enum class EntryType {
        Payload = 0,
        RsaSignature = 1,
    };

    // The error of every package reader. code is 1 for "Invalid format tag"
    // and 0 otherwise; callers report the message as it is.
    struct Error {
        int code = 0;
        QString message{};

        bool operator==(const Error&) const = default;
    };

    // Walks entry headers by peeking, without consuming them.
    class EntryIterator {
    public:
        explicit EntryIterator(QIODevice* device);

        // Moves to the next entry header: false at the end of the device, when
        // the previous entry cannot be skipped, or when the size is below 8.
        bool next();
        // The current header's raw type and size.
        std::optional<quint32> type() const { return currentType; }
        std::optional<quint32> size() const { return currentSize; }

    private:
        QIODevice* device;
        bool first = true;
        std::optional<quint32> currentType;
        std::optional<quint32> currentSize;
    };

    // The largest signature entry accepted: far above any RSA signature, and
    // refused before it is read, so a forged size cannot make us hold a file.
    static constexpr qint64 maxSignatureSize = 16 * 1024;

    // The device is not owned and must outlive the reader.
    explicit PackageFile(QIODevice* device);

    // Checks the device and the header, walks the entries and reads the
    // signature entry if there is one. Nothing on success.
    std::optional<Error> open();

    // Which files of the payload readPayload reads.
    enum class PayloadFiles {
        All = 0,      // the meta files parsed, the data files digested
        MetaOnly = 1, // the meta files alone
    };

    // Reads the payload entry's zip archive. Call after a successful open().
    std::expected<PayloadContents, Error> readPayload(PayloadFiles files);

    // The payload entry's zip archive, not yet opened, reading through the
    // device; null without a payload entry. Call after a successful open().
    std::unique_ptr<PayloadArchive> payloadArchive() const;

    // The signature entry's data; absent without a signature entry.
    std::optional<QByteArray> signature() const { return signatureData; }

    // File position of each recorded entry's header, and each entry's size
    // with its header; verification takes the signed range from them.
    const QMap<EntryType, qint64>& entryOffsets() const { return offsets; }
    const QMap<EntryType, qint64>& entrySizes() const { return sizes; }

private:
    std::optional<Error> checkDevice();
    std::optional<Error> readHeader();
    std::optional<Error> readEntries();
    std::optional<Error> readSignature();

    QIODevice* device;
    std::optional<QByteArray> formatTag{};
    std::optional<QVersionNumber> formatVersion{};
    std::optional<QByteArray> signatureData{};
    QMap<EntryType, qint64> offsets;
    QMap<EntryType, qint64> sizes;
};

} // namespace zentor
