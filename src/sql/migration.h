#pragma once

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dovrel4 {

// One numbered step that brings a database schema forward.
class Migration {
public:
    virtual ~Migration() = default;
    virtual bool run(QSqlDatabase& database) = 0;
    virtual QString description() = 0;
};

// A script of SQL statements. A statement ends with a semicolon at the end of
// a line; "--" starts a comment that runs to the end of its line (also inside
// quoted strings, which the scripts therefore avoid); blank lines do not count.
class SqlMigration : public Migration {
public:
    SqlMigration(const QString& name, const QString& text);

    // Null when the file (a Qt resource path works too) cannot be read.
    static std::unique_ptr<SqlMigration> fromFile(const QString& path);

    // Executes the statements in order and stops at the first that fails.
    bool run(QSqlDatabase& database) override;
    QString description() override;

    std::vector<QString> statements;
    QString name;
};

class CppMigration : public Migration {
public:
    CppMigration(std::function<bool(QSqlDatabase&)> function, const QString& name);

    bool run(QSqlDatabase& database) override;
    QString description() override;

    std::function<bool(QSqlDatabase&)> function;
    QString name;
};

// The number in front of a script's name ("07-add-sizes.sql" is 7), if any.
std::optional<int> migrationNumber(const QString& fileName);

} // namespace dovrel4
