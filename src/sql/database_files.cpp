/*
 * Keeps a SQLite database file and its companion files together when they are checked, removed or
 * moved. companionFiles builds the companion paths from the database path and the suffixes in
 * databaseCompanionSuffixes, and the other functions walk that list. isGone counts a dangling link
 * as present, so removal and moves act on the link itself.
 */
#include "sql/database_files.h"

#include "types/own_names.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <sys/stat.h>

namespace dovrel4::util {

namespace {

// Whether nothing is at the path: QFile::exists follows a link, where a link
// to nothing must still go.
bool isGone(const QString& path)
{
    const QFileInfo entry(path);
    return !entry.exists() && !entry.isSymLink();
}

bool removeFile(const QString& path)
{
    // A path that is already gone counts as removed.
    return isGone(path) || QFile::remove(path);
}

// Replaces what is at the new name, as the registry's own replacements do.
bool renameFile(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    return !error;
}

} // namespace

QStringList companionFiles(const QString& databasePath)
{
    QStringList companions;
    for (const QString& suffix : zentor::types::databaseCompanionSuffixes())
        companions << databasePath + suffix;
    return companions;
}

std::optional<QString> irregularDatabaseFile(const QString& databasePath)
{
    const auto irregular = [](const QString& path, bool followLink) {
        struct stat status {};
        const QByteArray name = QFile::encodeName(path);
        // The database path is followed through a link with stat; companions use lstat, so a link
        // there counts as irregular.
        const int looked = followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status);
        // A failed look-up, as for a missing file, is not irregular.
        return looked == 0 && !S_ISREG(status.st_mode);
    };
    if (irregular(databasePath, true))
        return databasePath;
    for (const QString& companion : companionFiles(databasePath)) {
        if (irregular(companion, false))
            return companion;
    }
    return std::nullopt;
}

bool removeCompanionFiles(const QString& databasePath)
{
    const QStringList companions = companionFiles(databasePath);
    // Each is tried, whatever happened to the one before.
    return std::count_if(companions.begin(), companions.end(), removeFile) == companions.size();
}

bool removeDatabaseFiles(const QString& databasePath)
{
    const bool companionsGone = removeCompanionFiles(databasePath);
    // Companions are removed first, and still are when the file itself cannot be.
    return removeFile(databasePath) && companionsGone;
}

bool moveDatabaseFiles(const QString& from, const QString& to)
{
    if (isGone(from))
        return false;
    const QStringList sources = QStringList{from} + companionFiles(from);
    const QStringList targets = QStringList{to} + companionFiles(to);
    // Starting at index 1 skips the database file: only companions that the source lacks have
    // their target removed.
    for (qsizetype index = 1; index < sources.size(); ++index) {
        if (isGone(sources[index]) && !removeFile(targets[index]))
            return false;
    }
    QList<qsizetype> moved;
    for (qsizetype index = 0; index < sources.size(); ++index) {
        if (isGone(sources[index]))
            continue;
        if (!renameFile(sources[index], targets[index])) {
            // Undoes the renames done so far, latest first, so each source whose rename back
            // succeeds is where it was.
            for (auto back = moved.crbegin(); back != moved.crend(); ++back)
                renameFile(targets[*back], sources[*back]);
            return false;
        }
        moved << index;
    }
    return true;
}

} // namespace dovrel4::util
