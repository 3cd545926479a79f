/*
 * Builds SQL text that mirrors the registry's work on repository packages, and runs such text
 * through the sqlite3 command-line tool while timing it. Each package becomes a chain of INSERTs
 * whose child rows find their parent through a max(...) subquery, so no id has to be known in
 * advance, but the statements must run in the order written. deleteStaleScript removes repository
 * packages children first. searchFieldsQuery reads back every package's shown fields in one
 * statement. runInSqlite3 wraps any statements in one transaction with foreign keys on.
 */
#include "sqlite3_workload.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTextStream>

namespace zentor::bench {

namespace {

// Quotes text as an SQL string literal by doubling each single quote: O'Neil becomes 'O''Neil',
// and an empty text becomes ''.
QString literal(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''"))
        + QLatin1Char('\'');
}

// An absent size is written as -1 rather than NULL, so the size columns always hold a number.
QString literal(const std::optional<quint64>& size)
{
    return size ? QString::number(*size) : QStringLiteral("-1");
}

// The package row inserted last, taken as the largest package_id; every child row uses it, so
// children must follow their own package and come before the next package row.
const QString newPackageId = QStringLiteral("(SELECT max(package_id) FROM packages)");

} // namespace

void writeRegisterStatements(QTextStream& out, const repocomm::RepositoryPackage& package)
{
    // The package row goes first because every later statement of this package points back to it
    // through newPackageId; the type is always 'repository', which is what deleteStaleScript
    // selects on.
    out << "INSERT INTO packages(architecture,download_size,homepage,install_size,license,name,"
           "type,version) VALUES("
        << literal(package.architecture) << ',' << literal(package.downloadSize) << ','
        << literal(package.homepage.toString()) << ',' << literal(package.installedSize) << ','
        << literal(package.license) << ',' << literal(package.name) << ",'repository',"
        << literal(package.version) << ");\n";
    for (const types::PackageDependency& dependency : package.dependencies) {
        // An unconstrained dependency stores NULL in both constraint columns; searchFieldsQuery's
        // coalesce then leaves only the dependency name in the text.
        const bool constrained = dependency.op != types::DependencyOperator::Any;
        out << "INSERT INTO dependencies(constraint_operator,constraint_version,dependency_name,"
               "package_id) VALUES("
            << (constrained ? literal(types::dependencyOperatorToString(dependency.op)) : "NULL")
            << ',' << (constrained ? literal(dependency.version) : "NULL") << ','
            << literal(dependency.name) << ',' << newPackageId << ");\n";
    }
    // One titles row per package, written even when there are no localized titles; the localized
    // rows reach it through max(title_id), so it must precede them.
    out << "INSERT INTO titles(package_id) VALUES(" << newPackageId << ");\n";
    for (auto it = package.titles.cbegin(); it != package.titles.cend(); ++it)
        out << "INSERT INTO localized_titles(locale,title_id,value) VALUES(" << literal(it.key())
            << ",(SELECT max(title_id) FROM titles)," << literal(it.value()) << ");\n";
    // Same pattern as titles: the descriptions row first, then each localized value pointing at it
    // through max(description_id).
    out << "INSERT INTO descriptions(package_id) VALUES(" << newPackageId << ");\n";
    for (auto it = package.descriptions.cbegin(); it != package.descriptions.cend(); ++it)
        out << "INSERT INTO localized_descriptions(description_id,locale,value) VALUES("
            << "(SELECT max(description_id) FROM descriptions)," << literal(it.key()) << ','
            << literal(it.value()) << ");\n";
    // The download size is stored again as the repository entry's size; the location is the
    // package URL as text, relative when the URL is relative.
    out << "INSERT INTO repository_info(location,package_id,size) VALUES("
        << literal(package.url.toString()) << ',' << newPackageId << ','
        << literal(package.downloadSize) << ");\n";
}

// Concatenates each package's statements in vector order; an empty vector gives an empty script.
QString registerScript(const std::vector<repocomm::RepositoryPackage>& packages)
{
    QString script;
    QTextStream out(&script);
    for (const repocomm::RepositoryPackage& package : packages)
        writeRegisterStatements(out, package);
    return script;
}

// Deletes children before parents, so that with foreign_keys on no row is left pointing at a
// removed one: localized rows through the titles and descriptions of repository packages, then
// titles, descriptions, dependencies and repository info, and the packages last. Packages of any
// other type are kept.
QString deleteStaleScript()
{
    const QString stalePackages =
        QStringLiteral("select \"package_id\" from \"packages\" where (\"type\" = 'repository')");
    // The same where clause fills every %1 below, so each child table is filtered by the same set
    // of repository package ids.
    const QString ofStalePackages = QStringLiteral("where (\"package_id\" in (%1))").arg(stalePackages);
    return QStringLiteral(
               "delete from localized_titles where (\"title_id\" in (select \"title_id\" from "
               "\"titles\" %1));\n"
               "delete from localized_descriptions where (\"description_id\" in (select "
               "\"description_id\" from \"descriptions\" %1));\n"
               "delete from titles %1;\n"
               "delete from descriptions %1;\n"
               "delete from dependencies %1;\n"
               "delete from repository_info %1;\n"
               "delete from packages where (\"type\" = 'repository');\n")
        .arg(ofStalePackages);
}

// Aggregates per package in the CTEs before joining, so the LEFT JOINs give exactly one row per
// package. For example, a package with titles en and de-DE gets both "locale=value" pairs joined
// by "; ", and a dependency reads "runtime >= 1.2" or just "pkg-3", because ' ' || NULL is NULL. A
// package with no rows in a table gets NULL in that column.
QString searchFieldsQuery()
{
    return QStringLiteral(
        "WITH titles_of AS (SELECT t.package_id, group_concat(lt.locale || '=' || lt.value, '; ') AS texts"
        " FROM titles t JOIN localized_titles lt ON lt.title_id = t.title_id GROUP BY t.package_id),"
        " descriptions_of AS (SELECT d.package_id, group_concat(ld.locale || '=' || ld.value, '; ') AS texts"
        " FROM descriptions d JOIN localized_descriptions ld ON ld.description_id = d.description_id"
        " GROUP BY d.package_id),"
        " dependencies_of AS (SELECT package_id, group_concat(dependency_name"
        " || coalesce(' ' || constraint_operator || ' ' || constraint_version, ''), ', ') AS texts"
        " FROM dependencies GROUP BY package_id)"
        " SELECT p.name, p.version, p.architecture, p.download_size, p.install_size, t.texts, d.texts,"
        " dep.texts, i.installed_size FROM packages p"
        " LEFT JOIN titles_of t ON t.package_id = p.package_id"
        " LEFT JOIN descriptions_of d ON d.package_id = p.package_id"
        " LEFT JOIN dependencies_of dep ON dep.package_id = p.package_id"
        " LEFT JOIN installed_info i ON i.package_id = p.package_id ORDER BY p.package_id;");
}

std::optional<double> runInSqlite3(const QString& databasePath, const QString& statements)
{
    // findExecutable gives an empty string when sqlite3 is not on the path; that case, and a
    // temporary file that cannot be opened, return nullopt before anything runs.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    QTemporaryFile script;
    if (tool.isEmpty() || !script.open())
        return std::nullopt;
    script.write("PRAGMA foreign_keys = ON;\nBEGIN;\n");
    script.write(statements.toUtf8());
    script.write("COMMIT;\n");
    // Closing flushes the file so the child reads the whole script; the file itself stays on disk
    // until the QTemporaryFile is destroyed at return.
    script.close();

    QProcess process;
    process.setStandardInputFile(script.fileName());
    QElapsedTimer timer;
    // The timer starts just before the launch, so the figure covers process start-up, opening the
    // database and the script, but not writing the script.
    timer.start();
    // -bail makes sqlite3 stop at the first failing statement and exit nonzero, which turns into
    // nullopt here.
    process.start(tool, {QStringLiteral("-bail"), databasePath});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return std::nullopt;
    // Nanoseconds to seconds: 1,500,000,000 ns gives 1.5.
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

} // namespace zentor::bench
