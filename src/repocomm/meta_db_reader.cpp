#include "repocomm/meta_db_reader.h"

#include "repocomm/metadata_resources.h"
#include "repocomm/repocomm_logging.h"
#include "repocomm/sql_query_helper.h"
#include "types/dependency_operator.h"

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

// The rows of one table, read by column name; a missing column reads as an
// empty value.
class TableRows {
public:
    TableRows(tessvane::SqlQueryHelper& helper, const QString& queryFile, const QString& errorContext)
        : query(helper.execQuery(queryFile, errorContext, {})), record(query.record())
    {
    }

    bool next() { return query.next(); }
    QVariant value(const QString& column) const
    {
        const int index = record.indexOf(column);
        return index < 0 ? QVariant() : query.value(index);
    }
    QString text(const QString& column) const { return value(column).toString(); }
    int integer(const QString& column) const { return value(column).toInt(); }

private:
    QSqlQuery query;
    QSqlRecord record;
};

RepositoryPackage& packageOfRow(QMap<int, RepositoryPackage>& packages, const TableRows& rows,
                                const QString& idColumn)
{
    return packages[rows.integer(idColumn)];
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

QVector<RepositoryPackage> withPackageUrls(const QMap<int, RepositoryPackage>& packages, const QUrl& baseUrl)
{
    const QUrl base(baseUrl.adjusted(QUrl::RemoveFilename).toString());
    const QString basePath = base.path(QUrl::FullyDecoded);
    QVector<RepositoryPackage> result;
    result.reserve(packages.size());
    for (RepositoryPackage package : packages) {
        package.url = base;
        package.url.setPath(basePath + package.name + QStringLiteral(".zentor"), QUrl::DecodedMode);
        result.append(std::move(package));
    }
    return result;
}

// The helper and every query are gone when this returns.
bool readStages(const QString& databasePath, SharedGetMetadataState& state, QMap<int, RepositoryPackage>& packages)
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
        stage.read(helper, packages);
    }
    return true;
}

} // namespace

QString metadataConnectionName()
{
    static const QString pattern = QStringLiteral("channel_metadata_db_connection_%1");
    return pattern.arg(QUuid::createUuid().toString(QUuid::WithBraces));
}

void readPackageMetaData(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages)
{
    TableRows rows(helper, QStringLiteral(":/sql/getPackageMetaData.sql"),
                   QStringLiteral("Can't read packages meta data from database"));
    while (rows.next()) {
        RepositoryPackage& package = packageOfRow(packages, rows, QStringLiteral("id"));
        package.name = rows.text(QStringLiteral("name"));
        package.version = rows.text(QStringLiteral("version"));
        package.architecture = rows.text(QStringLiteral("architecture"));
        package.installedSize = installedSizeOf(rows.value(QStringLiteral("installed_size")));
        package.provides = rows.text(QStringLiteral("provides"));
        package.homepage = QUrl(rows.text(QStringLiteral("homepage")), QUrl::TolerantMode);
        package.license = rows.text(QStringLiteral("license"));
    }
}

void readDependencies(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages)
{
    TableRows rows(helper, QStringLiteral(":/sql/getDependencies.sql"),
                   QStringLiteral("Can't read dependencies from database"));
    while (rows.next()) {
        types::PackageDependency dependency;
        dependency.name = rows.text(QStringLiteral("dependencyName"));
        dependency.op = operatorOf(rows.text(QStringLiteral("operator")));
        dependency.version = rows.text(QStringLiteral("dependencyVersion"));
        packageOfRow(packages, rows, QStringLiteral("package_id")).dependencies.append(dependency);
    }
}

void readDescriptions(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages)
{
    TableRows rows(helper, QStringLiteral(":/sql/getDescriptions.sql"),
                   QStringLiteral("Can't read descriptions from database"));
    while (rows.next()) {
        packageOfRow(packages, rows, QStringLiteral("package_id"))
            .descriptions.insert(rows.text(QStringLiteral("locale")), rows.text(QStringLiteral("description")));
    }
}

void readMaintainers(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages)
{
    TableRows rows(helper, QStringLiteral(":/sql/getMaintainers.sql"),
                   QStringLiteral("Can't read maintainers from database"));
    while (rows.next())
        packageOfRow(packages, rows, QStringLiteral("package_id")).maintainers.append(rows.text(QStringLiteral("maintainer")));
}

void readTitles(tessvane::SqlQueryHelper& helper, QMap<int, RepositoryPackage>& packages)
{
    TableRows rows(helper, QStringLiteral(":/sql/getTitles.sql"), QStringLiteral("Can't read titles from database"));
    while (rows.next()) {
        packageOfRow(packages, rows, QStringLiteral("package_id"))
            .titles.insert(rows.text(QStringLiteral("locale")), rows.text(QStringLiteral("title")));
    }
}

void parseMetaDb(const QUrl& baseUrl, std::shared_ptr<SharedGetMetadataState> state,
                 std::shared_ptr<QTemporaryFile> file)
{
    ensureMetadataQueryResources();
    // The database is opened by name, not through the open file.
    if (file->isOpen())
        file->close();
    QMap<int, RepositoryPackage> packages;
    try {
        if (!readStages(file->fileName(), *state, packages))
            return;
    } catch (const std::runtime_error& failure) {
        state->setError(Error(error::ErrorCode::FormatError, QString::fromUtf8(failure.what())));
        return;
    }
    const QVector<RepositoryPackage> read = withPackageUrls(packages, baseUrl);
    state->setProgress(100, 100);
    state->setResult(RepositoryMetadata{read, std::nullopt});
}

} // namespace zentor::repocomm
