#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentor::test {

// The description of a meta/package file that verification accepts as it is:
// every property it requires, with the installed size taken from the data
// files at build time unless one is given.
struct MetaPackage {
    QString name = QStringLiteral("sample");
    QString version = QStringLiteral("1.0.0");
    QString architecture = QStringLiteral("any");
    // Written as "Title[en]"; empty means the name.
    QString title{};
    QString maintainers = QStringLiteral("Test Maintainer <test@example.com>");
    // Absent: the sum of the sizes of the files under "data/".
    std::optional<quint64> installedSize{};
    // Further lines, written as they are ("Depends: a, b >= 1.0").
    QStringList extraLines{};
};

// Builds the zip payload of a package file in memory, entry by entry, in the
// order of the calls. Good and bad shapes alike:
//
//     const QByteArray zip = PayloadBuilder()
//         .metaPackage(MetaPackage{.name = "foo", .version = "2.1"})
//         .dataFile("InstallDirectory/bin/foo.exe", "MZ")
//         .folder("data/")
//         .add("data/InstallDirectory/bin/foo.dll", "x").corruptCrc()
//         .build();
//
// meta/sha2sums is computed unless given (put, sha2sums) or switched off
// (withoutSha2sums): one line "path: hex digest" for every file entry but
// itself, the later of two entries of one name counting, placed as the first
// entry of the archive. Damage modifiers (corruptCrc, corruptDeflate,
// truncate, stored) act on the entry added last. Names are written as given,
// in UTF-8: "../x", "META/Package" and duplicates are all possible.
class PayloadBuilder {
public:
    // Appends an entry, even when one of that name exists.
    PayloadBuilder& add(const QString& name, const QByteArray& content);
    // Replaces the content of the first entry of that name, or appends one.
    PayloadBuilder& put(const QString& name, const QByteArray& content);
    // "data/<keyAndPath>", for example dataFile("InstallDirectory/a.txt", ...).
    PayloadBuilder& dataFile(const QString& keyAndPath, const QByteArray& content);
    // A folder entry; the name should end with "/".
    PayloadBuilder& folder(const QString& name);
    // An entry flagged as a symbolic link in its external attributes, whose
    // content is the link target.
    PayloadBuilder& symlinkEntry(const QString& name, const QString& target);
    // Every regular file below the folder, by its path relative to it, in
    // sorted order; a tree's meta/sha2sums counts as given.
    PayloadBuilder& fromTree(const QString& folderPath);

    // The meta files (put: they replace an earlier one of the same name).
    PayloadBuilder& metaPackage(const QString& text);
    PayloadBuilder& metaPackage(const MetaPackage& description);
    PayloadBuilder& sha2sums(const QString& text);
    PayloadBuilder& withoutSha2sums();
    PayloadBuilder& symlinks(const QString& text);
    PayloadBuilder& symlinks(const QMap<QString, QString>& linkToTarget);
    PayloadBuilder& actionsJson(const QByteArray& json);
    PayloadBuilder& auxiliaryJson(const QByteArray& json);

    // Damage to the last entry. corruptCrc stores a wrong CRC (the reader
    // sees it on close); corruptDeflate makes the compressed data invalid
    // (inflate fails); truncate cuts the compressed data to half while the
    // declared size stays, so the stream ends early.
    PayloadBuilder& corruptCrc();
    PayloadBuilder& corruptDeflate();
    PayloadBuilder& truncate();
    // Store the last entry without compression.
    PayloadBuilder& stored();
    // The Unix mode bits below the file type (set-id bits included) of the
    // last entry: 0644 for files, 0755 for folders, 0777 for links unless set.
    PayloadBuilder& mode(quint32 bits);

    // The sizes the last entry's central-directory record declares, written
    // in a zip64 extra field (the classic fields all ones) whatever the
    // entry holds: sizes up to 2^64 - 1 that no archive could back.
    PayloadBuilder& declaredSizes(quint64 compressed, quint64 uncompressed);

    // Ends the archive with the zip64 end records (the zip64 end of central
    // directory and its locator, the classic record's fields all ones), as an
    // archive of 65,535 entries or more of 4 GiB must; a small archive then
    // takes the readers' zip64 path.
    PayloadBuilder& zip64EndRecords();

    // The zip archive.
    QByteArray build() const;
    bool writeTo(const QString& path) const;

    // What the automatic meta/sha2sums would hold now, for tests that edit it.
    QString computedSha2sums() const;

    static QString sha256Hex(const QByteArray& data);

private:
    enum class Kind { File, Folder, Symlink };
    enum class Damage { None, BadCrc, BadDeflate, Truncated };

    struct Entry {
        QString name{};
        QByteArray content{};
        Kind kind = Kind::File;
        Damage damage = Damage::None;
        bool compressed = true;
        std::optional<quint32> mode{};
        // Compressed, then uncompressed.
        std::optional<std::pair<quint64, quint64>> declaredSizes{};
        // Rendered from the description at build time.
        std::optional<MetaPackage> metaPackage{};
    };

    Entry& last();
    Entry& putEntry(const QString& name);
    // The entries with meta/package rendered from its description.
    std::vector<Entry> renderedEntries() const;
    // The rendered entries with the computed meta/sha2sums first, if any.
    std::vector<Entry> finalEntries() const;
    // File and symlink entries by name, the later of two names counting.
    static QMap<QString, QByteArray> fileContents(const std::vector<Entry>& list);
    static QString sha2sumsText(const QMap<QString, QByteArray>& files);
    static QString renderMetaPackage(const MetaPackage& description, quint64 dataSize);

    // The central directory with the declared sizes of the entries in it.
    static QByteArray withDeclaredSizes(const QByteArray& zip, const std::vector<Entry>& list);
    // The classic end record rewritten into its zip64 form.
    static QByteArray withZip64EndRecords(const QByteArray& zip);

    std::vector<Entry> entries{};
    bool computeSha2sums = true;
    bool zip64 = false;
};

} // namespace zentor::test
