/*
 * Fills one ordered map of numbered migrations from SQL script files and from functions, then runs
 * them in ascending number inside one transaction. Loading checks every number before any file is
 * read, and reads every file before any is added, so a failed load leaves the map as it was.
 * Running skips numbers below the start and stops at the first failure.
 */
#include "sql/migration_set.h"

#include "sql/sql_logging.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

#include <set>
#include <utility>
#include <vector>

namespace dovrel4 {

bool MigrationSet::loadSqlMigrations(const QString& directory, const QString& suffix)
{
    const QDir dir(directory);
    if (!dir.exists()) {
        qCDebug(lcMigration) << "Directory" << directory << "does not exist.";
        return false;
    }
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*") + suffix}, QDir::Files, QDir::Name);
    qCDebug(lcMigration) << directory << "contains" << entries.size() << "files.";

    std::vector<std::pair<int, QString>> numbered;
    std::set<int> seen;
    for (const QFileInfo& entry : entries) {
        // A name without a leading number, a number given twice in this directory, or one already
        // in the set rejects the whole directory.
        const std::optional<int> number = migrationNumber(entry.fileName());
        if (!number || seen.contains(*number) || migrations.contains(*number))
            return false;
        seen.insert(*number);
        numbered.emplace_back(*number, entry.filePath());
    }

    // Scripts are read into a map of their own first, so one unreadable file leaves the set
    // unchanged.
    std::map<int, std::unique_ptr<Migration>> loaded;
    for (const auto& [number, path] : numbered) {
        std::unique_ptr<SqlMigration> migration = SqlMigration::fromFile(path);
        if (!migration)
            return false;
        loaded.emplace(number, std::move(migration));
    }
    // Every key was checked free above, so merge moves all of them.
    migrations.merge(loaded);
    return true;
}

bool MigrationSet::addCppMigration(int number, std::function<bool(QSqlDatabase&)> function)
{
    if (migrations.contains(number))
        return false;
    migrations.emplace(number,
                       std::make_unique<CppMigration>(std::move(function), QStringLiteral("Unnamed")));
    return true;
}

bool MigrationSet::run(QSqlDatabase& database, int fromNumber)
{
    // Without a transaction of our own (one is already open on the connection),
    // the run neither commits nor rolls back: that transaction is not ours.
    const bool ownTransaction = database.transaction();
    if (!ownTransaction)
        qCWarning(lcMigration) << "Failed to start a transaction." << database.lastError().text();

    for (const auto& [number, migration] : migrations) {
        // With fromNumber 3 and migrations 1, 2 and 5, only 5 runs.
        if (number < fromNumber) {
            qCDebug(lcMigration) << "Skipping" << migration->description();
            continue;
        }
        qCDebug(lcMigration) << "Running migration" << migration->description() << "...";
        if (!migration->run(database)) {
            qCCritical(lcMigration) << "Migration" << migration->description() << "failed!";
            if (ownTransaction && !database.rollback())
                qCWarning(lcMigration) << "Failed to rollback.";
            return false;
        }
    }
    qCDebug(lcMigration) << "Finished migrations successfully.";
    if (ownTransaction && !database.commit()) {
        qCWarning(lcMigration) << "Failed to commit." << database.lastError().text();
        database.rollback();
        return false;
    }
    return true;
}

} // namespace dovrel4
