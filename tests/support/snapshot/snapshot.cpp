/*
 * Turns directory trees and SQLite databases into text lines and compares two such sets of lines.
 * addTree walks a tree and describes each entry with lstat. addDatabase reads every row of every
 * table through a private read-only connection. Both append to the same entries list. lines()
 * returns a sorted copy, and differences() walks two sorted lists side by side to report what went
 * and what came.
 */
#include "snapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace zentor::support {
namespace {

QString octal(mode_t mode)
{
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644
    // gives "644".
    return QString::number(mode & 07777, 8);
}

QString linkTarget(const QByteArray& path)
{
    // readlink returns a length and writes no terminating zero, so the target is cut at that
    // length; a target longer than 4096 bytes comes back cut to 4096.
    QByteArray target(4096, '\0');
    const ssize_t length = ::readlink(path.constData(), target.data(), static_cast<size_t>(target.size()));
    return length < 0 ? QStringLiteral("<unreadable>") : QString::fromUtf8(target.left(length));
}

QString contentHash(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A file that cannot be opened or read gets "<unreadable>" in place of a hash, so it still
    // yields a line.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QStringLiteral("<unreadable>");
    return QString::fromLatin1(hash.result().toHex());
}

QString describe(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // lstat looks at the entry itself, so a link is described as a link and its target is never
    // opened; an entry that vanished after the listing reads "gone".
    if (::lstat(native.constData(), &status) != 0)
        return QStringLiteral("gone");
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("link -> ") + linkTarget(native);
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("dir ") + octal(status.st_mode);
    if (S_ISREG(status.st_mode))
        return QStringLiteral("file ") + octal(status.st_mode) + QLatin1Char(' ') + contentHash(path);
    return QStringLiteral("special ") + octal(status.st_mode);
}

bool isIgnored(const QString& relativePath, const QStringList& ignoredPaths)
{
    return std::any_of(ignoredPaths.begin(), ignoredPaths.end(), [&](const QString& ignored) {
        // The '/' matters: "cache" leaves out "cache" and "cache/x" but keeps "cache2".
        return relativePath == ignored || relativePath.startsWith(ignored + QLatin1Char('/'));
    });
}

QString valueText(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    // Blobs print as hex in the form x'...', so binary values stay readable and differ from text;
    // NULL differs from an empty string.
    if (value.type() == QVariant::ByteArray)
        return QStringLiteral("x'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    return value.toString();
}

QStringList tableRows(QSqlDatabase& database, const QString& label, const QString& table)
{
    QSqlQuery query(database);
    // Double quotes are SQL's quoting for identifiers, so a table named with spaces or a keyword
    // still reads.
    if (!query.exec(QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
        return {label + QStringLiteral(": ") + table + QStringLiteral(": unreadable")};
    QStringList rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QStringList columns;
        for (int column = 0; column < record.count(); ++column)
            columns << record.fieldName(column) + QLatin1Char('=') + valueText(record.value(column));
        rows << label + QStringLiteral(": ") + table + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
    }
    return rows;
}

QStringList databaseRows(const QString& label, const QString& databaseFile, const QStringList& ignoredTables)
{
    QStringList rows;
    // A fresh connection name on each call keeps one snapshot from reusing or replacing another's
    // connection.
    const QString connection = QStringLiteral("snapshot-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The database and query handles live in this block, so all of them are gone before
        // removeDatabase closes the connection.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        database.setDatabaseName(databaseFile);
        // Opened read-only, so taking a snapshot never writes to the database it records.
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery tables(database);
        // A missing file gives the single "unreadable" line rather than an empty snapshot.
        if (!QFile::exists(databaseFile) || !database.open()
            || !tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            rows << label + QStringLiteral(": unreadable");
        } else {
            while (tables.next()) {
                const QString table = tables.value(0).toString();
                // Ignored tables are matched by their exact name.
                if (!ignoredTables.contains(table))
                    rows += tableRows(database, label, table);
            }
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

} // namespace

Snapshot& Snapshot::addTree(const QString& label, const QString& directory, const QStringList& ignoredPaths,
                            const QStringList& ignoredFolders)
{
    const QDir root(directory);
    // Hidden and System take in dot files and special files. Without FollowSymlinks the walk does
    // not descend through a linked folder.
    QDirIterator walk(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QString relativePath = root.relativeFilePath(path);
        const QFileInfo entry(path);
        // Only an exact relative path that is a real folder counts. A link of that name still gets
        // its line, and so does everything inside the folder.
        const bool ignoredFolder = ignoredFolders.contains(relativePath) && entry.isDir() && !entry.isSymLink();
        if (!ignoredFolder && !isIgnored(relativePath, ignoredPaths))
            entries << label + QLatin1Char('/') + relativePath + QLatin1Char(' ') + describe(path);
    }
    return *this;
}

Snapshot& Snapshot::addDatabase(const QString& label, const QString& databaseFile, const QStringList& ignoredTables)
{
    entries += databaseRows(label, databaseFile, ignoredTables);
    return *this;
}

QStringList Snapshot::lines() const
{
    // Sorted, so the order in which a walk meets entries does not count, and differences() can
    // merge the two lists.
    QStringList sorted = entries;
    sorted.sort();
    return sorted;
}

QStringList differences(const Snapshot& before, const Snapshot& after)
{
    const QStringList old = before.lines();
    const QStringList now = after.lines();
    QStringList removed;
    QStringList added;
    qsizetype o = 0;
    qsizetype n = 0;
    // A merge of two sorted lists that counts duplicates. Example: old [a, b, b] and now [b, c]
    // give "- a", "- b" and "+ c": one b is matched and the other is not.
    while (o < old.size() || n < now.size()) {
        if (n == now.size() || (o < old.size() && old[o] < now[n]))
            removed << QStringLiteral("- ") + old[o++];
        else if (o == old.size() || now[n] < old[o])
            added << QStringLiteral("+ ") + now[n++];
        else
            ++o, ++n;
    }
    // All removals come before all additions, each group in sorted order.
    return removed + added;
}

} // namespace zentor::support
