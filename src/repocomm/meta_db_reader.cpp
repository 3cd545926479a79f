#include "repocomm/meta_db_reader.h"

#include "repocomm/metadata_resources.h"
#include "repocomm/package_location.h"
#include "repocomm/repocomm_logging.h"
#include "repocomm/sql_query_helper.h"
#include "types/dependency_operator.h"
#include "util/url_credentials.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVector>

#include <stdexcept>

namespace zentor::repocomm {
namespace {

struct Stage {
    quint64 start;
    metaDbTableReader read;
};

// A refusal of the list that names it; any other failure of the reading is
// the SQL helper's, which does not.
class ListRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse(const QString& text)
{
    throw ListRefusal(text.toStdString());
}

// Only a table of stored rows is read: a view, a virtual table or a column
// computed as it is read yields rows and texts that the file does not hold,
// as many and as long as its query says, and a recursive one never ends.
// What SQLite made of the schema is asked, not the schema's own words.
void refuseUnlessStoredTable(tessvane::SqlQueryHelper& helper, const QString& table, const QUrl& listUrl)
{
    const QString list = util::urlForLog(listUrl);
    QSqlQuery kinds = helper.prepareQuery(QStringLiteral(":/sql/getTableKinds.sql"));
    kinds.bindValue(QStringLiteral(":table"), table);
    // A schema that cannot be read fails the table's own statement, with its text.
    if (!kinds.exec())
        return;
    while (kinds.next()) {
        const QString kind = kinds.value(0).toString();
        if (kind != QLatin1String("table"))
            refuse(QStringLiteral("The package list of %1 holds %2 as a %3, not as a table of stored rows.")
                       .arg(list, table, kind == QLatin1String("virtual") ? QStringLiteral("virtual table") : kind));
    }
    QSqlQuery computed = helper.prepareQuery(QStringLiteral(":/sql/getComputedColumns.sql"));
    computed.bindValue(QStringLiteral(":table"), table);
    if (computed.exec() && computed.next())
        refuse(QStringLiteral("The package list of %1 computes the column %2 of its table %3 as it is read.")
                   .arg(list, computed.value(0).toString(), table));
}

QSqlQuery storedTableRows(tessvane::SqlQueryHelper& helper, const QString& queryFile, const QString& errorContext,
                          const QString& table, const QUrl& listUrl)
{
    refuseUnlessStoredTable(helper, table, listUrl);
    return helper.execQuery(queryFile, errorContext, {});
}

// The rows of one stored table, read by column name; a missing column reads
// as an empty value. A table of more rows than a list may hold entries is
// refused at the first row too many, and so is a row with a text longer
// than a list may hold.
class TableRows {
public:
    TableRows(tessvane::SqlQueryHelper& helper, const QString& queryFile, const QString& errorContext,
              const QString& table, const QUrl& listUrl)
        : query(storedTableRows(helper, queryFile, errorContext, table, listUrl))
        , record(query.record())
        , table(table)
        , listUrl(listUrl)
    {
    }

    bool next()
    {
        if (!query.next())
            return false;
        if (++number > ListScope::maximumEntries)
            refuse(ListScope::tooManyEntries(listUrl, table).message);
        return true;
    }
    // The current row's place in the table, from 1.
    qsizetype rowNumber() const { return number; }
    QVariant value(const QString& column) const
    {
        const int index = record.indexOf(column);
        return index < 0 ? QVariant() : query.value(index);
    }
    QString text(const QString& column) const
    {
        QString text = value(column).toString();
        if (text.size() > ListScope::maximumTextLength)
            refuse(ListScope::textTooLong(listUrl, number, table).message);
        return text;
    }
    int integer(const QString& column) const { return value(column).toInt(); }

private:
    QSqlQuery query;
    QSqlRecord record;
    const QString table;
    const QUrl listUrl;
    qsizetype number = 0;
};

// The location of a package's file in a list of tables: its name and ".zentor".
QString locationOf(const RepositoryPackage& package)
{
    return package.name + QStringLiteral(".zentor");
}

// Whether the package of the row is kept, with its file's URL.
bool keeps(MetaDbPackages& read, const TableRows& rows, RepositoryPackage& package)
{
    const std::expected<bool, Error> kept =
        read.scope.keeps(read.listUrl, rows.rowNumber(), package.name, package.version, package.architecture);
    if (!kept)
        refuse(kept.error().message);
    if (!*kept)
        return false;
    const std::expected<QUrl, LocationRefusal> url = packageUrl(read.folder, locationOf(package));
    if (!read.scope.keepsLocation(read.listUrl, rows.rowNumber(), package.name, package.version, url))
        return false;
    package.url = *url;
    return true;
}

// The package of a detail row: null when there is none and the scope keeps
// no package without a name, version and architecture.
RepositoryPackage* packageOfRow(MetaDbPackages& read, const TableRows& rows)
{
    const int id = rows.integer(QStringLiteral("package_id"));
    const auto found = read.packages.find(id);
    if (found != read.packages.end())
        return &*found;
    RepositoryPackage package;
    return keeps(read, rows, package) ? &*read.packages.insert(id, std::move(package)) : nullptr;
}

// NULL or a value that is no number reads as 0; a negative or non-finite
// size as none.
std::optional<quint64> installedSizeOf(const QVariant& value)
{
    if (value.isNull())
        return 0;
    if (value.type() == QVariant::Double)
        return sizeFromNumber(value.toDouble());
    bool isNumber = false;
    const qlonglong size = value.toLongLong(&isNumber);
    if (!isNumber)
        return 0;
    if (size < 0)
        return std::nullopt;
    return static_cast<quint64>(size);
}

types::DependencyOperator operatorOf(const QString& text)
{
    const std::optional<types::DependencyOperator> op = types::dependencyOperatorFromString(text);
    if (op)
        return *op;
    qCCritical(packageParserLog) << "Unknown or bad operator:" << text;
    return types::DependencyOperator::Any;
}

quint64 stageProgress(quint64 start)
{
    return 60 + start * 40 / 100;
}

// The helper and every query are gone when this returns.
bool readStages(const QString& databasePath, SharedGetMetadataState& state, MetaDbPackages& read)
{
    const Stage stages[] = {
        {0, readPackageMetaData}, {20, readDependencies}, {40, readDescriptions},
        {60, readMaintainers},    {80, readTitles},
    };
    tessvane::SqlQueryHelper helper(QFileInfo(databasePath), metadataConnectionName(), true);
    for (const Stage& stage : stages) {
        state.setProgress(stageProgress(stage.start), 100);
        if (state.isAbortRequested()) {
            state.setError(Error(error::ErrorCode::OperationCancelled, QStringLiteral("Abort requested")));
            return false;
        }
        stage.read(helper, read);
    }
    return true;
}

} // namespace

QString metadataConnectionName()
{
    static const QString pattern = QStringLiteral("channel_metadata_db_connection_%1");
    return pattern.arg(QUuid::createUuid().toString(QUuid::WithBraces));
}

void readPackageMetaData(tessvane::SqlQueryHelper& helper, MetaDbPackages& read)
{
    TableRows rows(helper, QStringLiteral(":/sql/getPackageMetaData.sql"),
                   QStringLiteral("Can't read packages meta data from database"), QStringLiteral("PackageMetaData"),
                   read.listUrl);
    while (rows.next()) {
        RepositoryPackage package;
        package.name = rows.text(QStringLiteral("name"));
        package.version = rows.text(QStringLiteral("version"));
        package.architecture = rows.text(QStringLiteral("architecture"));
        package.installedSize = installedSizeOf(rows.value(QStringLiteral("installed_size")));
        package.provides = rows.text(QStringLiteral("provides"));
        package.homepage = QUrl(rows.text(QStringLiteral("homepage")), QUrl::TolerantMode);
        package.license = rows.text(QStringLiteral("license"));
        // A later row of the same id stands for the package, whether it is kept or not.
        const int id = rows.integer(QStringLiteral("id"));
        if (keeps(read, rows, package))
            read.packages.insert(id, std::move(package));
        else
            read.packages.remove(id);
    }
}

void readDependencies(tessvane::SqlQueryHelper& helper, MetaDbPackages& read)
{
    TableRows rows(helper, QStringLiteral(":/sql/getDependencies.sql"),
                   QStringLiteral("Can't read dependencies from database"), QStringLiteral("Dependencies"),
                   read.listUrl);
    while (rows.next()) {
        RepositoryPackage* const package = packageOfRow(read, rows);
        if (!package)
            continue;
        types::PackageDependency dependency;
        dependency.name = rows.text(QStringLiteral("dependencyName"));
        dependency.op = operatorOf(rows.text(QStringLiteral("operator")));
        dependency.version = rows.text(QStringLiteral("dependencyVersion"));
        package->dependencies.append(dependency);
    }
}

void readDescriptions(tessvane::SqlQueryHelper& helper, MetaDbPackages& read)
{
    TableRows rows(helper, QStringLiteral(":/sql/getDescriptions.sql"),
                   QStringLiteral("Can't read descriptions from database"), QStringLiteral("Descriptions"),
                   read.listUrl);
    while (rows.next()) {
        if (RepositoryPackage* const package = packageOfRow(read, rows))
            package->descriptions.insert(rows.text(QStringLiteral("locale")), rows.text(QStringLiteral("description")));
    }
}

void readMaintainers(tessvane::SqlQueryHelper& helper, MetaDbPackages& read)
{
    TableRows rows(helper, QStringLiteral(":/sql/getMaintainers.sql"),
                   QStringLiteral("Can't read maintainers from database"), QStringLiteral("Maintainers"),
                   read.listUrl);
    while (rows.next()) {
        if (RepositoryPackage* const package = packageOfRow(read, rows))
            package->maintainers.append(rows.text(QStringLiteral("maintainer")));
    }
}

void readTitles(tessvane::SqlQueryHelper& helper, MetaDbPackages& read)
{
    TableRows rows(helper, QStringLiteral(":/sql/getTitles.sql"), QStringLiteral("Can't read titles from database"),
                   QStringLiteral("Titles"), read.listUrl);
    while (rows.next()) {
        if (RepositoryPackage* const package = packageOfRow(read, rows))
            package->titles.insert(rows.text(QStringLiteral("locale")), rows.text(QStringLiteral("title")));
    }
}

void parseMetaDb(const QUrl& baseUrl, const ListScope& scope, std::shared_ptr<SharedGetMetadataState> state,
                 std::shared_ptr<QTemporaryFile> file)
{
    ensureMetadataQueryResources();
    // The database is opened by name, not through the open file.
    if (file->isOpen())
        file->close();
    MetaDbPackages packages{scope, baseUrl, ListFolder(QUrl(baseUrl.adjusted(QUrl::RemoveFilename).toString())), {}};
    try {
        if (!readStages(file->fileName(), *state, packages))
            return;
    } catch (const ListRefusal& refusal) {
        state->setError(Error(error::ErrorCode::FormatError, QString::fromUtf8(refusal.what())));
        return;
    } catch (const std::runtime_error& failure) {
        state->setError(
            unreadableList(baseUrl, Error(error::ErrorCode::FormatError, QString::fromUtf8(failure.what()))));
        return;
    }
    state->setProgress(100, 100);
    state->setResult(RepositoryMetadata{packages.packages.values().toVector(), std::nullopt});
}

} // namespace zentor::repocomm
