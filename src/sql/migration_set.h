#pragma once

#include "sql/migration.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace dovrel4 {

// Numbered migrations, run in ascending order inside one transaction.
class MigrationSet {
public:
    // Adds every file of the directory whose name ends with the suffix, under
    // the number in front of its name. Nothing is added unless every file
    // yields a fresh number and can be read.
    bool loadSqlMigrations(const QString& directory, const QString& suffix);

    // False, and nothing added, when the number is taken.
    bool addCppMigration(int number, std::function<bool(QSqlDatabase&)> function);

    // Runs every migration numbered fromNumber or higher. The first failure,
    // and a failed commit, roll the whole run back; the result says whether
    // the run's work is in the database.
    bool run(QSqlDatabase& database, int fromNumber);

    std::map<int, std::unique_ptr<Migration>> migrations;
};

} // namespace dovrel4
