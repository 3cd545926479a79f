/*
 * Tests how PackageRegistry creates and opens its SQLite file in a scratch directory.
 * ScratchRegistry supplies the path and the helpers, and raw() connections look at the file
 * directly, bypassing the registry. The helpers in the anonymous namespace read file rights,
 * bytes, the schema as table|column rows and leftover .bak/.bad files, so a test can compare the
 * states before and after a call. Creation tests cover the schema, metadata, rights, replacing an
 * old file, and keeping the old file when creation fails. Opening tests cover rejecting damaged
 * files, migrating each older version, adding indexes and columns, and restoring the file byte for
 * byte after a failed migration.
 */
#include "registry/package_registry.h"

#include "message_capture.h"
#include "registry_fill.h"
#include "scratch_registry.h"
#include "sql/write_ahead_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <sys/stat.h>

using zentor::registry::PackageRegistry;
using zentor::registry::err::ErrorCode;
using zentor::testing::ScratchDatabase;
using zentor::testing::ScratchRegistry;

namespace {

// Overwrites path with bytes. An ASSERT_TRUE inside a void helper only returns from the helper, so
// the calling test keeps running after a failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives the permission bits of path itself, e.g. 0644 for rw-r--r--. lstat does not follow a
// symbolic link, and a path that cannot be stat'ed gives 0, which no expected mode equals.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Gives the whole contents, or an empty array when path cannot be opened, so a missing file and an
// empty one read the same.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every table of the schema with its columns (name, type, not null, default, key).
QStringList schemaOf(const ScratchDatabase& db)
{
    QStringList schema;
    // Tables are listed in name order and columns in table_info order, so two databases with the
    // same tables and columns give equal lists whatever order the tables were made in.
    QSqlQuery tables = db.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;");
    while (tables.next()) {
        const QString table = tables.value(0).toString();
        QSqlQuery columns = db.exec(QStringLiteral("PRAGMA table_info(\"%1\");").arg(table));
        while (columns.next()) {
            // Each entry reads table|name|type|notnull|default|pk; column 0 of table_info (cid) is
            // left out.
            schema << QStringList{table, columns.value(1).toString(), columns.value(2).toString(),
                                  columns.value(3).toString(), columns.value(4).toString(),
                                  columns.value(5).toString()}
                          .join('|');
        }
    }
    return schema;
}

// Lists *.bak and *.bad files sorted by name; hidden ones are included so a dot-prefixed name such
// as .zentor.registry.bad is found too. An empty list means none stayed.
QStringList leftoverFiles(const ScratchRegistry& registry)
{
    return QDir(registry.directory())
        .entryList({"*.bak", "*.bad"}, QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

TEST(PackageRegistryCreate, MakesACurrentRegistryWithItsArchitecture)
{
    // The path first holds bytes that are no registry; create replaces them rather than refusing.
    ScratchRegistry scratch;
    writeFile(scratch.path(), "an old file in the way");
    const PackageRegistry registry = scratch.create("win32-debug-amd64");
    EXPECT_EQ(registry.architecture(), "win32-debug-amd64");
    EXPECT_TRUE(leftoverFiles(scratch).isEmpty());

    const ScratchDatabase db = scratch.raw();
    // The fresh file must have 28 tables, no triggers or views, the given application id and
    // write-ahead logging.
    EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table';")->toInt(), 28);
    EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE type IN ('trigger', 'view');")->toInt(), 0);
    EXPECT_EQ(db.scalar("PRAGMA application_id;")->toLongLong(), 0x3b7e19d4);
    // Ordering inside the subquery makes group_concat join the rows in a fixed order, and any
    // extra meta row would show in the string.
    EXPECT_EQ(db.scalar("SELECT group_concat(meta_key || '=' || meta_value, ',') FROM "
                        "(SELECT * FROM registry_meta ORDER BY meta_key);")->toString(),
              "architecture=win32-debug-amd64,version=16");
    EXPECT_EQ(db.scalar("PRAGMA journal_mode;")->toString(), "wal");
}

// Made private to its owner whatever the umask, with a copy that all may
// read beside it; the log and index that SQLite makes take the file's
// rights.
TEST(PackageRegistryCreate, MakesAPrivateRegistryAndACopyForAllToRead)
{
    // With umask 0 new files get whatever rights their creator asks for, so seeing 0600 below
    // shows that create sets the rights itself. The old umask is put back at once so later tests
    // are unaffected.
    const mode_t umaskBefore = ::umask(0);
    ScratchRegistry scratch;
    const PackageRegistry registry = scratch.create("win32-debug-amd64");
    ::umask(umaskBefore);
    for (const QString& file : {scratch.path(), scratch.path() + "-wal", scratch.path() + "-shm"}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(modeOf(file), 0600u);
    }
    // The .readable copy must be 0644 and must open as a database with the same application id.
    EXPECT_EQ(modeOf(scratch.path() + ".readable"), 0644u);
    EXPECT_EQ(ScratchDatabase::attach(scratch.path() + ".readable").scalar("PRAGMA application_id;")->toLongLong(),
              0x3b7e19d4);
}

TEST(PackageRegistryCreate, FailsInAMissingDirectory)
{
    ScratchRegistry scratch;
    const QString missing = scratch.directory() + "/missing";
    // The parent directory must already exist. The error names that directory, not the registry
    // file.
    const auto created = PackageRegistry::create(missing + "/zentor.registry", "any-arch");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, ErrorCode::FileSystemError);
    EXPECT_EQ(created.error().message, "Missing install directory: " + missing);
}

// The new registry is built beside the old one, so a creation that fails
// half-way keeps the old registry and what it records.
TEST(PackageRegistryCreate, AFailedCreationKeepsTheOldRegistry)
{
    ScratchRegistry scratch;
    {
        // The registry goes out of scope before the bytes are taken, so no connection from this
        // test is open during the failed create.
        PackageRegistry registry = scratch.create();
        ASSERT_TRUE(registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage("tool")));
    }
    const QByteArray before = scratch.bytes();
    // SQLite cannot write the new file's journal where a folder has its name.
    ASSERT_TRUE(QDir().mkpath(scratch.path() + ".new-journal"));

    // The new file is built at path + ".new", so SQLite's journal for it would be ".new-journal",
    // and the folder there makes the build fail before the old file is touched. Afterwards the
    // same bytes, no .new file and a reopen that still finds "tool" show that the old registry
    // stayed whole.
    const auto created = PackageRegistry::create(scratch.path(), "win32-debug-amd64");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, ErrorCode::SqlError);
    EXPECT_EQ(scratch.bytes(), before);
    EXPECT_FALSE(QFile::exists(scratch.path() + ".new"));
    const auto reopened = scratch.open();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->findPackageIds("tool", zentor::registry::PackageFilter::Installed).size(), 1u);
}

// A build file that an interrupted creation left behind is started afresh.
TEST(PackageRegistryCreate, ReplacesALeftoverBuildFile)
{
    ScratchRegistry scratch;
    // The leftover build file holds bytes that are no database; create must discard it rather than
    // use it.
    writeFile(scratch.path() + ".new", "half a registry");
    const PackageRegistry registry = scratch.create("win32-debug-amd64");
    EXPECT_EQ(registry.architecture(), "win32-debug-amd64");
    EXPECT_FALSE(QFile::exists(scratch.path() + ".new"));
}

// The registry that a new one replaces may have its last commits in its
// write-ahead log (here a connection to it is still open): the log goes with
// it, where SQLite would apply it to the new file of the same name.
TEST(PackageRegistryCreate, TheReplacedRegistrysLogIsNotAppliedToTheNewOne)
{
    ScratchRegistry scratch;
    // old stays open through the test, so its commit is still in -wal, which the size check
    // confirms.
    PackageRegistry old = scratch.create();
    ASSERT_TRUE(old.registerInstalledPackage(zentor::testing::sampleInstalledPackage("tool")));
    ASSERT_GT(QFileInfo(scratch.path() + "-wal").size(), 0);

    // create must succeed while a connection still holds the replaced file. The new registry
    // finding no "tool" and passing integrity_check shows that the old log was not replayed onto
    // it.
    const auto created = PackageRegistry::create(scratch.path(), "win32-debug-amd64");
    ASSERT_TRUE(created) << created.error().message.toStdString();
    EXPECT_EQ(created->architecture(), "win32-debug-amd64");
    EXPECT_TRUE(created->findPackageIds("tool", zentor::registry::PackageFilter::Installed).empty());
    EXPECT_EQ(scratch.raw().scalar("PRAGMA integrity_check;")->toString(), "ok");
}

TEST(PackageRegistryCreate, FailsWhenTheOldFileCannotBeReplaced)
{
    ScratchRegistry scratch;
    // A directory made under path turns path itself into a non-empty directory that cannot be
    // deleted like a file. Both the directory and the absence of a .new file must survive the
    // refusal.
    ASSERT_TRUE(QDir().mkpath(scratch.path() + "/in-the-way"));
    const auto created = PackageRegistry::create(scratch.path(), "any-arch");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, ErrorCode::FileSystemError);
    EXPECT_EQ(created.error().message, "Can't delete old file. Path: " + scratch.path());
    EXPECT_TRUE(QFileInfo(scratch.path() + "/in-the-way").isDir());
    EXPECT_FALSE(QFile::exists(scratch.path() + ".new"));
}

// A new registry takes no other's place: one that stands there stays whole,
// with the commits its write-ahead log still holds (a connection to it is
// open), and so does a link there that leads nowhere; only where nothing
// stands is a registry made.
TEST(PackageRegistryCreate, ANewRegistryTakesNoOthersPlace)
{
    ScratchRegistry scratch;
    // At an empty path createNew behaves like create. The registry then commits a package, and its
    // -wal bytes are kept to compare after the refusals.
    const auto made = PackageRegistry::createNew(scratch.path(), "win32-debug-amd64");
    ASSERT_TRUE(made) << made.error().message.toStdString();
    EXPECT_EQ(made->architecture(), "win32-debug-amd64");
    PackageRegistry standing = *made;
    ASSERT_TRUE(standing.registerInstalledPackage(zentor::testing::sampleInstalledPackage("tool")));
    const QByteArray log = readFile(scratch.path() + "-wal");
    ASSERT_FALSE(log.isEmpty());

    const QString linked = scratch.directory() + "/linked.registry";
    // This is a dangling link: linked exists as a link while its target does not. createNew must
    // still count it as standing there.
    ASSERT_TRUE(QFile::link(scratch.directory() + "/nowhere", linked));
    for (const QString& path : {scratch.path(), linked}) {
        SCOPED_TRACE(path.toStdString());
        // Each refusal comes before anything is built, so no .new file appears beside either path.
        const auto refused = PackageRegistry::createNew(path, "any-arch");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, ErrorCode::FileSystemError);
        EXPECT_EQ(refused.error().message, "A registry exists already. Path: " + path);
        EXPECT_FALSE(QFile::exists(path + ".new"));
    }
    // The log is byte for byte unchanged, the open registry still finds its package, and the link
    // still points at the same target.
    EXPECT_EQ(readFile(scratch.path() + "-wal"), log);
    EXPECT_EQ(standing.findPackageIds("tool", zentor::registry::PackageFilter::Installed).size(), 1u);
    EXPECT_EQ(QFileInfo(linked).symLinkTarget(), scratch.directory() + "/nowhere");
}

TEST(PackageRegistryOpen, MissingFileIsNotCreated)
{
    ScratchRegistry scratch;
    // open never creates the file: a missing path fails and nothing appears there.
    const auto opened = scratch.open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, ErrorCode::FileSystemError);
    EXPECT_EQ(opened.error().message, "File does not exist. Path: " + scratch.path());
    EXPECT_FALSE(QFile::exists(scratch.path()));
}

TEST(PackageRegistryOpen, RejectsDamagedFiles)
{
    // Each case damages a file either with raw bytes (sql null) or with one SQL statement on a
    // freshly created registry. The expected code and message show which check in open catches it.
    struct Case {
        const char* what;
        QByteArray fileBytes; // used when no SQL is given
        const char* sql;
        ErrorCode code;
        const char* message;
    };
    // The version cases separate a missing or doubled row (RegistryInitializationError,
    // "corrupted") from an unreadable, negative or newer value (InvalidParameter). A missing or
    // doubled architecture row gets its own message.
    const Case cases[] = {
        {.what = "random bytes", .fileBytes = QByteArray(4096, '\x5a') + "junk", .sql = nullptr,
         .code = ErrorCode::InvalidParameter, .message = "Failed to read registry database: file is not a database."},
        {.what = "empty file", .fileBytes = "", .sql = nullptr, .code = ErrorCode::RegistryInitializationError,
         .message = "Registry is corrupted."},
        {.what = "no version row", .fileBytes = {}, .sql = "DELETE FROM registry_meta WHERE meta_key = 'version';",
         .code = ErrorCode::RegistryInitializationError, .message = "Registry is corrupted."},
        {.what = "two version rows", .fileBytes = {}, .sql = "INSERT INTO registry_meta VALUES ('version', '16');",
         .code = ErrorCode::RegistryInitializationError, .message = "Registry is corrupted."},
        {.what = "version not a number", .fileBytes = {},
         .sql = "UPDATE registry_meta SET meta_value = 'x16' WHERE meta_key = 'version';",
         .code = ErrorCode::InvalidParameter, .message = "Unrecognized registry version."},
        {.what = "negative version", .fileBytes = {},
         .sql = "UPDATE registry_meta SET meta_value = '-1' WHERE meta_key = 'version';",
         .code = ErrorCode::InvalidParameter, .message = "Unrecognized registry version."},
        {.what = "newer version", .fileBytes = {},
         .sql = "UPDATE registry_meta SET meta_value = '17' WHERE meta_key = 'version';",
         .code = ErrorCode::InvalidParameter, .message = "Unrecognized registry version."},
        {.what = "no architecture row", .fileBytes = {},
         .sql = "DELETE FROM registry_meta WHERE meta_key = 'architecture';",
         .code = ErrorCode::RegistryInitializationError, .message = "Unrecognized architecture string in registry."},
        {.what = "two architecture rows", .fileBytes = {},
         .sql = "INSERT INTO registry_meta VALUES ('architecture', 'x');",
         .code = ErrorCode::RegistryInitializationError, .message = "Unrecognized architecture string in registry."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchRegistry scratch;
        if (c.sql) {
            // The registry is altered through a raw connection, so none of the registry's own
            // checks run on the damage.
            scratch.create();
            scratch.raw().exec(c.sql);
        } else {
            writeFile(scratch.path(), c.fileBytes);
        }
        // The bytes are taken after the damage and compared after the failed open, so a rejected
        // file must come out unaltered by migration or repair.
        const QByteArray before = scratch.bytes();
        const auto opened = scratch.open();
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().code, c.code);
        EXPECT_EQ(opened.error().message, c.message);
        EXPECT_EQ(scratch.bytes(), before);
    }
}

TEST(PackageRegistryOpen, CurrentRegistryOpensWithoutLeftovers)
{
    ScratchRegistry scratch;
    scratch.create("win32-release-amd64");
    // A current registry opens and reports the architecture it was created with, leaving no backup
    // or bad file.
    const auto opened = scratch.open();
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    EXPECT_EQ(opened->architecture(), "win32-release-amd64");
    EXPECT_TRUE(leftoverFiles(scratch).isEmpty());
}

// A registry that others may open, as an older program left it, with its
// log, index and backup: an opening that may write takes the others'
// rights from each.
TEST(PackageRegistryOpen, AWritingOpeningMakesTheRegistrysFilesPrivate)
{
    ScratchRegistry scratch;
    scratch.create("win32-release-amd64");
    const QStringList files{scratch.path(), scratch.path() + "-wal", scratch.path() + "-shm", scratch.path() + ".bak"};
    writeFile(scratch.path() + ".bak", "a backup of an older version");
    const ScratchDatabase olderProgram = scratch.raw();
    // The read keeps an older program's connection on the database while the rights are loosened
    // to 0644.
    olderProgram.scalar("SELECT count(*) FROM packages;");
    for (const QString& file : files)
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0) << file.toStdString();

    const auto opened = scratch.open();
    ASSERT_TRUE(opened) << opened.error().message.toStdString();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Every file must become 0600, the .bak file included, although it is no SQLite file.
        EXPECT_EQ(modeOf(file), 0600u);
    }
}

// Nothing to migrate, nothing to back up: the copy of the whole file is not
// made at every opening (a name that a copy could not take shows it).
TEST(PackageRegistryOpen, ACurrentRegistryIsNotCopiedAtOpening)
{
    // Version 16 is current and 15 needs migrating. A directory named zentor.registry.bak blocks
    // any backup copy, so the warning appears only when open tries to copy, which the check ties
    // to version < 16. Both opens succeed, so a failed backup does not stop a migration.
    for (const int version : {16, 15}) {
        SCOPED_TRACE(version);
        ScratchRegistry scratch;
        scratch.buildAtVersion(version);
        ASSERT_TRUE(QDir(scratch.directory()).mkdir("zentor.registry.bak"));
        const MessageCapture log;
        ASSERT_TRUE(scratch.open());
        EXPECT_EQ(log.contains(QtWarningMsg, "Could not back up the registry"), version < 16);
    }
}

TEST(PackageRegistryOpen, MigratesEveryOlderVersionToTheCurrentSchema)
{
    ScratchRegistry current;
    current.create();
    // The schema of a freshly created registry is what every migrated file must match.
    const QStringList currentSchema = schemaOf(current.raw());

    // Versions 1 to 15 are each built separately. The stored version is checked first so that the
    // migration really starts from that version.
    for (int version = 1; version < 16; ++version) {
        SCOPED_TRACE(version);
        ScratchRegistry older;
        older.buildAtVersion(version);
        EXPECT_EQ(older.raw().scalar("SELECT meta_value FROM registry_meta WHERE meta_key = 'version';")
                      ->toInt(), version);
        const auto opened = older.open();
        ASSERT_TRUE(opened) << opened.error().message.toStdString();
        const ScratchDatabase db = older.raw();
        // After opening, the file must read version 16 and have the same tables and columns in the
        // same order, WAL mode, and no backup or bad file left after a successful migration.
        EXPECT_EQ(db.scalar("SELECT meta_value FROM registry_meta WHERE meta_key = 'version';")
                      ->toString(), "16");
        EXPECT_EQ(schemaOf(db), currentSchema);
        EXPECT_EQ(db.scalar("PRAGMA journal_mode;")->toString(), "wal");
        EXPECT_TRUE(leftoverFiles(older).isEmpty());
    }
}

// The indexes of the lookups, each on one plain column: "table(column)".
QStringList lookupIndexes(const ScratchDatabase& db)
{
    QStringList indexes;
    // SQLite's own indexes for UNIQUE and PRIMARY KEY constraints are left out, so only indexes
    // made by statement are counted.
    QSqlQuery query = db.exec("SELECT tbl_name, name FROM sqlite_master WHERE type = 'index' "
                              "AND name NOT LIKE 'sqlite_autoindex_%' ORDER BY tbl_name, name;");
    while (query.next()) {
        // Column 2 of index_info is the column name, so an index on packages.name gives
        // "packages(name)"; an index on several columns joins them with commas.
        QSqlQuery columns = db.exec(QStringLiteral("PRAGMA index_info(\"%1\");").arg(query.value(1).toString()));
        QStringList names;
        while (columns.next())
            names << columns.value(2).toString();
        indexes << query.value(0).toString() + "(" + names.join(',') + ")";
    }
    return indexes;
}

// Every row of every table, to see that opening changed none.
QStringList everyRow(const ScratchDatabase& db)
{
    QStringList rows;
    QSqlQuery tables = db.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;");
    while (tables.next()) {
        // Each row reads table|value|...; a NULL and an empty text both become an empty string
        // here.
        QSqlQuery query = db.exec(QStringLiteral("SELECT * FROM \"%1\";").arg(tables.value(0).toString()));
        while (query.next()) {
            QStringList values{tables.value(0).toString()};
            for (int column = 0; column < query.record().count(); ++column)
                values << query.value(column).toString();
            rows << values.join('|');
        }
    }
    return rows;
}

// A registry written without the lookup indexes (as a program without them
// leaves it) gets them at its next opening, and nothing else changes: the
// tables, their rows and the schema version by which such a program accepts
// the file. Opening it again writes nothing.
TEST(PackageRegistryOpen, ARegistryWithoutLookupIndexesGetsThemAndNothingElse)
{
    ScratchRegistry scratch;
    scratch.buildAtVersion(16);
    {
        // Packages are registered through the registry so the tables hold real rows before the
        // indexes go.
        const auto opened = scratch.open();
        ASSERT_TRUE(opened);
        PackageRegistry registry = *opened;
        ASSERT_TRUE(registry.registerInstalledPackage(zentor::testing::sampleInstalledPackage("tool")));
        ASSERT_TRUE(registry.registerRepositoryPackages({zentor::testing::sampleRepositoryPackage("lib")}));
    }
    QStringList schema;
    QStringList rows;
    {
        const ScratchDatabase db = scratch.raw();
        QStringList names;
        // The names are collected first and dropped afterwards, so no index is dropped while the
        // query over sqlite_master is still being read.
        for (QSqlQuery indexes = db.exec("SELECT name FROM sqlite_master WHERE type = 'index' "
                                         "AND name NOT LIKE 'sqlite_autoindex_%';");
             indexes.next();)
            names << indexes.value(0).toString();
        for (const QString& name : names)
            db.exec("DROP INDEX \"" + name + "\";");
        ASSERT_TRUE(lookupIndexes(db).isEmpty());
        // The schema and rows are taken after the drop, so the later comparison sees only what
        // opening adds.
        schema = schemaOf(db);
        rows = everyRow(db);
    }

    ASSERT_TRUE(scratch.open());
    {
        const ScratchDatabase db = scratch.raw();
        EXPECT_EQ(schemaOf(db), schema);
        EXPECT_EQ(everyRow(db), rows);
        EXPECT_EQ(db.scalar("SELECT meta_value FROM registry_meta WHERE meta_key = 'version';")->toString(), "16");
        EXPECT_EQ(db.scalar("PRAGMA integrity_check;")->toString(), "ok");
        const QStringList indexes = lookupIndexes(db);
        // 23 indexes in all; the seven named below are checked one by one.
        EXPECT_EQ(indexes.size(), 23);
        for (const char* expected :
             {"packages(name)", "dependencies(package_id)", "dependencies(dependency_name)", "localized_titles(title_id)",
              "files(package_id)", "special_directory_actions(package_id)", "postponed_pkg_to_install(operation_id)"})
            EXPECT_TRUE(indexes.contains(expected)) << expected;
    }

    // A second opening must leave the bytes unchanged, so nothing is written once the indexes
    // exist.
    const QByteArray indexed = scratch.bytes();
    ASSERT_TRUE(scratch.open());
    EXPECT_EQ(scratch.bytes(), indexed);
    EXPECT_TRUE(leftoverFiles(scratch).isEmpty());
}

// The columns a program keeps beyond the schema scripts come at the first
// opening, empty in the rows that were there, without a new schema version:
// a program without them still opens the file.
TEST(PackageRegistryOpen, ARegistryWithoutTheKeptColumnsGetsThemEmpty)
{
    ScratchRegistry scratch;
    scratch.buildAtVersion(16);
    {
        const ScratchDatabase db = scratch.raw();
        // These rows are written before the first opening into columns the version-16 file already
        // has. restart_frontend_args, planned_version and planned_architecture must then read NULL
        // in them, and the spelling pacakge_name is the column's own.
        db.exec("INSERT INTO postponed_pkg_operations (postponed_id, restart_frontend_cmd) VALUES (1, 'a;b');");
        db.exec("INSERT INTO postponed_pkg_to_install (operation_id, pacakge_name, archive_path, unpacked_dir) "
                "VALUES (1, 'app', '/t/app.zentor', '/t/zentor-unpacked/app.zentor');");
    }
    ASSERT_TRUE(scratch.open());
    const ScratchDatabase db = scratch.raw();
    EXPECT_EQ(db.scalar("SELECT count(*) FROM postponed_pkg_operations WHERE restart_frontend_args IS NULL "
                        "AND restart_frontend_cmd = 'a;b';"),
              QVariant(1));
    EXPECT_EQ(db.scalar("SELECT count(*) FROM postponed_pkg_to_install WHERE planned_version IS NULL "
                        "AND planned_architecture IS NULL AND pacakge_name = 'app';"),
              QVariant(1));
    // Adding the columns must not raise the stored version.
    EXPECT_EQ(db.scalar("SELECT meta_value FROM registry_meta WHERE meta_key = 'version';")->toString(), "16");
}

// A table outside the schema, made by a program that kept less in it, gets
// the newer column: the installation journal the origins of its moves, the
// working files the identity of their folder, the refused package files the
// size the list announced. Its rows read as without them.
TEST(PackageRegistryOpen, ATableOfAnOlderProgramGetsItsNewColumnEmpty)
{
    // Each case creates its table in the older shape with one row, opens the registry, then counts
    // that row with the new column NULL. A count of 1 shows the column was added and the row kept.
    const struct {
        const char* name;
        QStringList made;
        QString check;
    } cases[] = {
        {.name = "the installation journal",
         .made = {"CREATE TABLE \"installation_journal\" (\"entry_id\" integer primary key not null, "
                  "\"format\" integer not null, \"package_name\" text not null, \"content\" text not null);",
                  "INSERT INTO installation_journal (format, package_name, content) VALUES (1, 'app', '{}');"},
         .check = "SELECT count(*) FROM installation_journal WHERE origin_identities IS NULL AND package_name = 'app';"},
        {.name = "the working files",
         .made = {"CREATE TABLE working_files (entry_id integer primary key not null, temporary_folder text not null, "
                  "path text not null, empty_folder_only integer not null default 0);",
                  "INSERT INTO working_files (temporary_folder, path) VALUES ('/t', 'download');"},
         .check = "SELECT count(*) FROM working_files WHERE temporary_folder_identity IS NULL AND path = 'download';"},
        {.name = "the refused package files",
         .made = {"CREATE TABLE \"refused_package_files\" (\"entry_id\" integer primary key not null, "
                  "\"package_name\" text not null, \"version\" text not null, \"location\" text not null, "
                  "\"reason\" text not null);",
                  "INSERT INTO refused_package_files (package_name, version, location, reason) "
                  "VALUES ('own-lock', '1.0.0', 'http://h/r/own-lock.zentor', 'refused');"},
         .check = "SELECT count(*) FROM refused_package_files WHERE download_size IS NULL AND version = '1.0.0';"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ScratchRegistry scratch;
        scratch.buildAtVersion(16);
        {
            const ScratchDatabase db = scratch.raw();
            for (const QString& statement : test.made)
                db.exec(statement);
        }
        ASSERT_TRUE(scratch.open());
        EXPECT_EQ(scratch.raw().scalar(test.check), QVariant(1));
    }
}

TEST(PackageRegistryOpen, OlderRegistryWithPackagesGainsAbsentSizes)
{
    ScratchRegistry scratch;
    // At version 6 the row is inserted without sizes; the migration must give it -1 for both
    // install_size and download_size.
    scratch.buildAtVersion(6);
    scratch.raw().exec("INSERT INTO packages (type, architecture, name, version) "
                       "VALUES ('installed', 'any', 'zlib', '1.3');");
    ASSERT_TRUE(scratch.open());
    EXPECT_EQ(scratch.raw().scalar("SELECT install_size || ',' || download_size FROM packages;")
                  ->toString(), "-1,-1");
}

TEST(PackageRegistryOpen, MacServiceRowsSurviveTheTableRebuild)
{
    ScratchRegistry scratch;
    scratch.buildAtVersion(13);
    {
        const ScratchDatabase db = scratch.raw();
        // Package 5 exists so that the service row's package_id has a package to refer to.
        db.exec("INSERT INTO packages (package_id, type, architecture, name, version, install_size, "
                "download_size) VALUES (5, 'installed', 'any', 'agent', '1.0', 1, 1);");
        db.exec("INSERT INTO mac_service_actions (action_id, package_id, launchd_label, target, "
                "arguments, type, keep_alive, run_at_load, stdout_path, stderr_path) VALUES "
                "(9, 5, 'com.x.agent', '/opt/agent', '-v', 'launch_daemon', 'always', 1, '/o', NULL);");
    }
    ASSERT_TRUE(scratch.open());
    const ScratchDatabase db = scratch.raw();
    // ifnull is needed because || with a NULL makes the whole string NULL. The ten values must
    // survive unchanged, and the added bootout_on_uninstall and process_type must read 1 and NULL.
    EXPECT_EQ(db.scalar("SELECT action_id || '|' || package_id || '|' || launchd_label || '|' || "
                        "target || '|' || arguments || '|' || type || '|' || run_at_load || '|' || "
                        "stdout_path || '|' || ifnull(stderr_path, 'null') || '|' || keep_alive || "
                        "'|' || bootout_on_uninstall || '|' || ifnull(process_type, 'null') "
                        "FROM mac_service_actions;")->toString(),
              "9|5|com.x.agent|/opt/agent|-v|launch_daemon|1|/o|null|always|1|null");
}

TEST(PackageRegistryOpen, FailedMigrationLeavesTheFileAsItWas)
{
    // The test runs with and without a stale .bak. A failed open must neither remove a backup it
    // did not make nor leave one of its own.
    for (const bool staleBackup : {false, true}) {
        SCOPED_TRACE(staleBackup ? "with a stale backup" : "without a stale backup");
        ScratchRegistry scratch;
        scratch.buildAtVersion(7);
        // Script 8 creates this table, so the migration fails there.
        scratch.raw().exec("CREATE TABLE pkg_operation_history (x);");
        const QString backupPath = scratch.path() + ".bak";
        if (staleBackup)
            writeFile(backupPath, "left over by an interrupted run");
        const QByteArray before = scratch.bytes();

        MessageCapture log;
        const auto opened = scratch.open();
        ASSERT_FALSE(opened);
        // errorCodeName checks the code through its name string.
        EXPECT_EQ(zentor::registry::err::errorCodeName(opened.error().code), "SqlError");
        EXPECT_EQ(opened.error().message, "Failed to update registry format.");
        EXPECT_TRUE(log.contains(QtDebugMsg, "Migration failed!"));
        EXPECT_EQ(scratch.bytes(), before);
        EXPECT_EQ(QFile::exists(backupPath), staleBackup);
        if (staleBackup) {
            EXPECT_EQ(readFile(backupPath), "left over by an interrupted run");
        }
        // No hidden .bad copy may be left either.
        EXPECT_FALSE(QFile::exists(scratch.directory() + "/.zentor.registry.bad"));
        // The file reads version 7, so none of the migration steps that ran before script 8
        // stayed.
        EXPECT_EQ(scratch.raw().scalar("SELECT meta_value FROM registry_meta WHERE meta_key = 'version';")
                      ->toString(), "7");
    }
}

// A registry in write-ahead logging may hold its last commits in the log
// (its writer was killed, or, as here, is still connected): a failed
// migration puts the registry back with them, and no log of the migration
// stays beside it.
TEST(PackageRegistryOpen, AFailedMigrationKeepsWhatTheLogHeld)
{
    ScratchRegistry scratch;
    scratch.buildAtVersion(7);
    // writer switches to WAL and stays open, so the next two commits sit in -wal when open runs,
    // which the size check confirms.
    ScratchDatabase writer = scratch.raw();
    writer.exec("PRAGMA journal_mode = WAL;");
    // Script 8 creates this table, so the migration fails there.
    writer.exec("CREATE TABLE pkg_operation_history (x);");
    writer.exec("INSERT INTO settings VALUES ('RepositoryUrl', 'http://kept/');");
    ASSERT_GT(QFileInfo(scratch.path() + "-wal").size(), 0);

    const auto opened = scratch.open();
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().message, "Failed to update registry format.");
    // After the failed migration neither -wal nor -shm stays beside the file, and neither does a
    // backup or bad file.
    EXPECT_FALSE(QFile::exists(scratch.path() + "-wal"));
    EXPECT_FALSE(QFile::exists(scratch.path() + "-shm"));
    EXPECT_TRUE(leftoverFiles(scratch).isEmpty());

    // The writer is closed before reading again. The settings row and version 7 must then come
    // from the restored file, so the log's commits were kept in it.
    writer.close();
    const ScratchDatabase db = scratch.raw();
    EXPECT_EQ(db.scalar("SELECT value FROM settings WHERE key = 'RepositoryUrl';")->toString(), "http://kept/");
    EXPECT_EQ(db.scalar("SELECT meta_value FROM registry_meta WHERE meta_key = 'version';")->toString(), "7");
    EXPECT_EQ(db.scalar("PRAGMA integrity_check;")->toString(), "ok");
}

TEST(PackageRegistry, ConnectionLivesAsLongAsItsLastHolder)
{
    ScratchRegistry scratch;
    scratch.create();
    // The count is compared relative to before, because other connections may already exist in the
    // process.
    const int before = QSqlDatabase::connectionNames().size();
    {
        // The optional lets reset() end the original registry inside the block, while copy and
        // settings still hold the connection.
        std::optional<PackageRegistry> registry(*scratch.open());
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before + 1);
        const auto settings = registry->settingsTable();
        const PackageRegistry copy = *registry;
        registry.reset();
        EXPECT_EQ(QSqlDatabase::connectionNames().size(), before + 1);
        // A row inserted through the table taken from the reset registry is read back through the
        // copy, so both use one database and it is still open.
        EXPECT_EQ(settings.insert({{"LoggingRules", "*.debug=true"}}).size(), 1u);
        EXPECT_EQ(copy.settingsTable().select(dovrel4::repo::GenericSpecification{}).size(), 1u);
    }
    // The connection goes only when the last holder leaves scope.
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), before);
}
