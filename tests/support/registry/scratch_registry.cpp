/*
 * Gives a test a temporary directory holding one registry file under a fixed name. create makes
 * the file through the program's own creation, while buildAtVersion writes it from the bundled
 * schema scripts as an older version left it. open and raw reopen the file afterwards, and bytes
 * snapshots it together with its write-ahead log. One of the two builders must run before the
 * others find a file.
 */
#include "scratch_registry.h"

#include "registry/registry_resources.h"
#include "sql/migration.h"
#include "sql/migration_set.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zentor::testing {

ScratchRegistry::ScratchRegistry()
{
    EXPECT_TRUE(dir.isValid());
}

QString ScratchRegistry::path() const
{
    return dir.filePath(QStringLiteral("zentor.registry"));
}

registry::PackageRegistry ScratchRegistry::create(const QString& architecture) const
{
    auto created = registry::PackageRegistry::create(path(), architecture);
    // Returning a PackageRegistry by value leaves no way to report failure, so the whole run stops
    // with qFatal.
    if (!created)
        qFatal("Scratch registry creation failed: %s", qPrintable(created.error().message));
    // As a run that makes a registry makes it, for other users to read.
    if (const std::optional<QString> failure = created->publishReadableCopy())
        qFatal("Scratch registry's readable copy failed: %s", qPrintable(*failure));
    return *created;
}

void ScratchRegistry::buildAtVersion(int version, const QString& architecture) const
{
    // Schema resources are loaded first, so that the ":/sql/init/" listing below finds the
    // scripts.
    registry::ensureSchemaResources();
    QTemporaryDir scripts;
    const QDir init(QStringLiteral(":/sql/init/"));
    // Scripts are listed by name and only those numbered up to version are copied; a name with no
    // readable number counts as 0, so it is copied for any non-negative version.
    for (const QString& name : init.entryList(QDir::Files, QDir::Name)) {
        if (dovrel4::migrationNumber(name).value_or(0) <= version) {
            // ASSERT_TRUE returns from this void function, so the build stops at the first failed
            // step.
            ASSERT_TRUE(QFile::copy(init.filePath(name), scripts.filePath(name)));
        }
    }

    // The raw connection lives until the end of the function and closes with db's destructor.
    const ScratchDatabase db = raw();
    QSqlDatabase database = db.database();
    auto pragmas = dovrel4::SqlMigration::fromFile(QStringLiteral(":/sql/pragmas/create.sql"));
    ASSERT_TRUE(pragmas && pragmas->run(database));
    dovrel4::MigrationSet set;
    ASSERT_TRUE(set.loadSqlMigrations(scripts.path(), QStringLiteral(".sql")));
    ASSERT_TRUE(set.run(database, 0));
    QSqlQuery insert(database);
    // The architecture row is inserted after the scripts have run.
    insert.prepare(QStringLiteral("INSERT INTO registry_meta VALUES ('architecture', :arch);"));
    insert.bindValue(QStringLiteral(":arch"), architecture);
    ASSERT_TRUE(insert.exec());
}

std::expected<registry::PackageRegistry, registry::err::Error> ScratchRegistry::open() const
{
    return registry::PackageRegistry::open(path());
}

QByteArray ScratchRegistry::bytes() const
{
    QByteArray bytes;
    // A missing log file is skipped, so a file with nothing pending yields only its own bytes.
    for (const QString& file : {path(), path() + QStringLiteral("-wal")}) {
        QFile content(file);
        if (content.open(QIODevice::ReadOnly))
            bytes += content.readAll();
    }
    return bytes;
}

} // namespace zentor::testing
