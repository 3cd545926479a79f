/*
 * Represents database migrations that are run in order on a QSqlDatabase. SqlMigration splits its
 * script into statements once, at construction, and run executes them one by one, logging and
 * stopping at the first error. CppMigration calls a stored function instead. migrationNumber reads
 * the order number from a migration file's name.
 */
#include "sql/migration.h"

#include "sql/sql_logging.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace dovrel4 {

namespace {

// Strips each "--" comment and every blank line, then splits where a semicolon ends a line that is
// not the last.
std::vector<QString> splitStatements(const QString& text)
{
    static const QRegularExpression lineBreaks(QStringLiteral("(\n|\r)+"));
    static const QRegularExpression statementEnd(QStringLiteral(";(\n|\r)+(?!$)"));

    QStringList lines;
    for (QString line : text.split(lineBreaks)) {
        const int comment = line.indexOf(QLatin1String("--"));
        if (comment >= 0)
            line.truncate(comment);
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    const QStringList pieces = lines.join(QLatin1Char('\n')).split(statementEnd);
    std::vector<QString> statements;
    statements.reserve(pieces.size());
    for (int i = 0; i < pieces.size(); ++i)
        statements.push_back(i + 1 < pieces.size() ? pieces[i] + QLatin1Char(';') : pieces[i]);
    return statements;
}

} // namespace

SqlMigration::SqlMigration(const QString& name, const QString& text)
    : statements(splitStatements(text)), name(name)
{
}

std::unique_ptr<SqlMigration> SqlMigration::fromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // An unreadable file gives nullptr; the migration is named by the file name without its
    // folder.
    return std::make_unique<SqlMigration>(QFileInfo(path).fileName(),
                                          QString::fromUtf8(file.readAll()));
}

bool SqlMigration::run(QSqlDatabase& database)
{
    for (std::size_t index = 0; index < statements.size(); ++index) {
        const QString& statement = statements[index];
        // An empty text yields a single empty statement, which is skipped here.
        if (statement.isEmpty())
            continue;
        database.exec(statement);
        const QSqlError error = database.lastError();
        if (error.isValid()) {
            qCDebug(lcMigration) << "Query" << index << "in" << name << "failed.";
            qCWarning(lcMigration) << "Drv:" << error.driverText() << "Db:" << error.databaseText();
            qCDebug(lcMigration) << "Query:" << statement;
            // Statements run before the failing one are not undone here.
            return false;
        }
    }
    return true;
}

QString SqlMigration::description()
{
    return QStringLiteral("SQL: ") + name;
}

CppMigration::CppMigration(std::function<bool(QSqlDatabase&)> function, const QString& name)
    : function(std::move(function)), name(name)
{
}

bool CppMigration::run(QSqlDatabase& database)
{
    return function(database);
}

QString CppMigration::description()
{
    return QStringLiteral("C++: ") + name;
}

std::optional<int> migrationNumber(const QString& fileName)
{
    // A file name such as "12_add_index.sql" gives 12; one that does not start with digits
    // followed by '-' or '_', or whose digits overflow an int, gives none.
    static const QRegularExpression numbered(QStringLiteral("^(\\d+)(-|_).*$"));
    const QRegularExpressionMatch match = numbered.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    bool converted = false;
    const int number = match.captured(1).toInt(&converted, 10);
    if (!converted)
        return std::nullopt;
    return number;
}

} // namespace dovrel4
