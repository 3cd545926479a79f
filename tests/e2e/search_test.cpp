#include "e2e_support.h"
#include "failing_reads.h"
#include "qt_printers.h"
#include "query_registry.h"
#include "registry/package_registry.h"
#include "registry_fill.h"
#include "runner/zentor_runner.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

using Rows = QVector<QPair<QString, QString>>;

const Rows installedFoobar{{"Title", "Foo Bar tool"}, {"Version", "1.0.0"}, {"Description", "Finds things."},
                           {"Is installed", "Yes"}, {"Installed size", "4096"}, {"Depends", "lib-a, lib-b >= 2"}};
// The title of the locale that sorts first; no English description gives an empty one.
const Rows alpha{{"Title", "Alfa"}, {"Version", "2.0.0"}, {"Description", ""}, {"Is installed", "Yes"},
                 {"Installed size", "100"}};
const Rows offeredFoobar{{"Title", "foobar tool"},     {"Version", "1.1.0"},      {"Description", "Offered foobar."},
                         {"Is installed", "No"},       {"Download size", "2048"}, {"Install size", "8192"},
                         {"Depends", "lib-a, lib-b >= 2"}};
const Rows libA{{"Title", "lib-a tool"},    {"Version", "1.0.0"},      {"Description", "Offered lib-a."},
                {"Is installed", "No"},     {"Download size", "2048"}, {"Install size", "8192"},
                {"Depends", "lib-b"}};
const Rows libB{{"Title", "lib-b tool"},    {"Version", "2.0.0"},      {"Description", "Offered lib-b."},
                {"Is installed", "No"},     {"Download size", "2048"}, {"Install size", "8192"},
                {"Depends", "lib-a"}};
const Rows gamma{{"Title", "gamma tool"},     {"Version", "3.0.0"},   {"Is installed", "No"},
                 {"Download size", "-1"},     {"Install size", "-1"}, {"Depends", "missing-lib"}};

class Search : public ::testing::Test {
protected:
    RunResult search(const QStringList& arguments) const
    {
        return runner.run(QStringList{"--installdir", registry.installDir(), "search"} + arguments);
    }

    ZentorRunner runner;
    QueryRegistry registry;
};

// Tables come in package id order; the offer of the installed version is
// shown once, as installed, while a newer offer has a table of its own.
TEST_F(Search, ShowsMatchingInstalledAndOfferedPackages)
{
    const QString everything = plainTable("foobar", installedFoobar) + plainTable("alpha", alpha)
                               + plainTable("foobar", offeredFoobar) + plainTable("lib-a", libA)
                               + plainTable("lib-b", libB) + plainTable("gamma", gamma);
    const struct {
        QStringList arguments;
        QString output;
    } cases[] = {
        {.arguments = {}, .output = everything},
        {.arguments = {""}, .output = everything},
        // Case-insensitive, anywhere in the name, a title or a description of any locale.
        {.arguments = {"FOO"},
         .output =
             plainTable("foobar", installedFoobar) + plainTable("alpha", alpha) + plainTable("foobar", offeredFoobar)},
        {.arguments = {"^lib-"}, .output = plainTable("lib-a", libA) + plainTable("lib-b", libB)},
        {.arguments = {"foo", "--installed"},
         .output = plainTable("foobar", installedFoobar) + plainTable("alpha", alpha)},
        {.arguments = {"nothing like this"}, .output = "No package matched the criteria.\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        const RunResult result = search(each.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        EXPECT_EQ(result.standardOutput, each.output);
    }
}

TEST_F(Search, SpeaksJson)
{
    const RunResult result = runner.run({"--format", "json", "--installdir", registry.installDir(), "search", "gamma|alp"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(jsonMessages(result.standardOutput),
              (QVector<QJsonObject>{jsonTable("alpha", alpha), jsonTable("gamma", gamma)}));
}

// A registry of a few thousand packages of every shape that search shows
// differently, and what search shows of each, built package by package.
class GeneratedRegistry {
public:
    static constexpr int offeredCount = 3000;

    // Each table in the order search prints them, with the texts it is found by.
    struct Table {
        QString title;
        QVector<QPair<QString, QString>> rows;
        QStringList searchable;
    };

    GeneratedRegistry()
    {
        auto created = registry::PackageRegistry::create(directory.filePath("zentor.registry"), "win32-release-amd64");
        EXPECT_TRUE(created);
        if (!created)
            return;
        // Installed packages first, so they have the lowest ids: every 25th
        // offer from the fifth on is installed in an older version, shown
        // beside the offer; other tenth ones in their own version, which
        // hides the offer.
        const auto install = [&](const repocomm::RepositoryPackage& offer, int n, const QString& version) {
            registry::InstalledPackage package = testing::sampleInstalledPackage(offer.name, offer.version);
            static_cast<types::PackageProperties&>(package.properties) = offer;
            package.properties.version = version;
            package.installedSize = 1000 + n;
            EXPECT_TRUE(created->registerInstalledPackage(package));
            if (version == offer.version)
                hiddenOffers.insert(n);
            return Table{offer.name, installedRows(package), searchable(offer)};
        };
        std::vector<repocomm::RepositoryPackage> offers;
        for (int n = 0; n < offeredCount; ++n) {
            const repocomm::RepositoryPackage offer = offered(n);
            if (n % 10 == 0 || n % 25 == 5)
                expected.append(install(offer, n, n % 25 == 5 ? "0.9" : offer.version));
            offers.push_back(offer);
        }
        EXPECT_TRUE(created->registerRepositoryPackages(offers));
        // Installed after the list, as an install after an update is: each
        // hides the offer that came before it.
        QVector<Table> installedLater;
        for (int n = 3; n < offeredCount; n += 10)
            installedLater.append(install(offers[std::size_t(n)], n, offers[std::size_t(n)].version));
        for (int n = 0; n < offeredCount; ++n) {
            if (!hiddenOffers.contains(n))
                expected.append({offers[std::size_t(n)].name, offeredRows(offers[std::size_t(n)]),
                                 searchable(offers[std::size_t(n)])});
        }
        expected.append(installedLater);
    }

    QString installDir() const { return directory.path(); }

    QVector<Table> expected;

private:
    static QStringList searchable(const types::PackageProperties& package)
    {
        return QStringList{package.name} + package.titles.values() + package.descriptions.values();
    }

    static repocomm::RepositoryPackage offered(int n)
    {
        const QString name = QString("gen-%1").arg(n);
        repocomm::RepositoryPackage package = testing::sampleRepositoryPackage(name, QString("1.%1.0").arg(n));
        package.titles = n % 3 == 0 ? QMap<QString, QString>{{"en", "Tool " + name}}
                                    : QMap<QString, QString>{{"en", "Tool " + name}, {"de-DE", "Werkzeug " + name}};
        package.descriptions.clear();
        if (n % 4 & 1)
            package.descriptions.insert("en-US", "Does " + name);
        if (n % 4 & 2)
            package.descriptions.insert("de-DE", "Macht " + name);
        for (int d = 0; d < n % 4; ++d)
            package.dependencies.append({QString("gen-%1").arg((n + d + 1) % offeredCount),
                                         d == 1 ? types::DependencyOperator::GreaterOrEqual : types::DependencyOperator::Any,
                                         d == 1 ? "1.2" : ""});
        if (n % 7 == 0) {
            package.downloadSize.reset();
            package.installedSize.reset();
        }
        return package;
    }

    static QVector<QPair<QString, QString>> commonRows(const types::PackageProperties& package, bool installed)
    {
        QVector<QPair<QString, QString>> rows{{"Title", package.titles.first()}, {"Version", package.version}};
        if (!package.descriptions.isEmpty())
            rows.append({"Description", package.descriptions.value("en-US", "")});
        rows.append({"Is installed", QString(installed ? "Yes" : "No")});
        return rows;
    }

    static QVector<QPair<QString, QString>> withDependencies(QVector<QPair<QString, QString>> rows,
                                                             const types::PackageProperties& package)
    {
        QStringList texts;
        for (const types::PackageDependency& dependency : package.dependencies)
            texts << (dependency.op == types::DependencyOperator::Any ? dependency.name
                                                                       : dependency.name + " >= " + dependency.version);
        if (!texts.isEmpty())
            rows.append({"Depends", texts.join(", ")});
        return rows;
    }

    static QVector<QPair<QString, QString>> installedRows(const registry::InstalledPackage& package)
    {
        QVector<QPair<QString, QString>> rows = commonRows(package.properties, true);
        rows.append({"Installed size", QString::number(package.installedSize)});
        return withDependencies(rows, package.properties);
    }

    static QVector<QPair<QString, QString>> offeredRows(const repocomm::RepositoryPackage& package)
    {
        const auto size = [](const std::optional<quint64>& bytes) { return bytes ? QString::number(*bytes) : "-1"; };
        QVector<QPair<QString, QString>> rows = commonRows(package, false);
        rows.append({"Download size", size(package.downloadSize)});
        rows.append({"Install size", size(package.installedSize)});
        return withDependencies(rows, package);
    }

    QSet<int> hiddenOffers;
    QTemporaryDir directory;
};

// Every package of a large registry shows exactly as each package shows on
// its own: compared line by line, in plain text and JSON. The patterns find
// every package (none, or the one a search without a pattern uses), many by
// name and many by their texts (every package is read and matched as it
// comes), and a few (found by the registry, then only they are read).
TEST(SearchOfAGeneratedRegistry, ShowsEveryPackageAsItsOwnRecordsSay)
{
    const ZentorRunner runner;
    const GeneratedRegistry generated;
    for (const QString pattern : {"", ".*", "GEN-1|MACHT", "macht gen-2", "werkzeug gen-29..$"}) {
        SCOPED_TRACE(pattern.toStdString());
        const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
        QStringList plainLines;
        QVector<QJsonObject> jsonTables;
        for (const GeneratedRegistry::Table& table : generated.expected) {
            if (!std::any_of(table.searchable.cbegin(), table.searchable.cend(),
                             [&](const QString& text) { return expression.match(text).hasMatch(); }))
                continue;
            plainLines << plainTable(table.title, table.rows).split('\n');
            plainLines.removeLast();
            jsonTables << jsonTable(table.title, table.rows);
        }
        ASSERT_FALSE(plainLines.isEmpty());

        const RunResult plain = runner.run({"--installdir", generated.installDir(), "search", pattern});
        EXPECT_EQ(plain.exitCode, 0) << plain.standardError.toStdString();
        QStringList lines = plain.standardOutput.split('\n');
        lines.removeLast();
        ASSERT_EQ(lines.size(), plainLines.size());
        for (int line = 0; line < lines.size(); ++line)
            ASSERT_EQ(lines[line], plainLines[line]) << "line " << line + 1;

        const RunResult json =
            runner.run({"--format", "json", "--installdir", generated.installDir(), "search", pattern});
        EXPECT_EQ(json.exitCode, 0) << json.standardError.toStdString();
        const QVector<QJsonObject> messages = jsonMessages(json.standardOutput);
        ASSERT_EQ(messages.size(), jsonTables.size());
        for (int table = 0; table < messages.size(); ++table)
            ASSERT_EQ(messages[table], jsonTables[table]) << "table " << table + 1;
    }
}

TEST_F(Search, RefusesAnInvalidExpression)
{
    const RunResult result = search({"lib-[a"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "Warning: Regular expression is invalid.\n");
}

TEST_F(Search, NeedsARegistry)
{
    const QTemporaryDir empty;
    const RunResult result = runner.run({"--installdir", empty.path(), "search"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput,
              "Warning: Registry is not available.\nWarning: Failed to search the list of available packages.\n"
                  + emptyInstallationWarning(empty.path()));
}

// A list read part way is not the list: the packages after the failure, or
// their dependencies, would be missing. The rows fail in the packages' own
// read (of the installed ones, which comes first, or of all), in the search
// of their texts and in that of their names. The tables of the packages read
// before the failure have been shown by then; the warning after them says
// that they are not all.
TEST(SearchOfARegistryReadPartWay, Fails)
{
    const QString readBeforeGamma = plainTable("foobar", installedFoobar) + plainTable("alpha", alpha)
                                    + plainTable("foobar", offeredFoobar) + plainTable("lib-a", libA);
    const struct {
        const char* table;
        const char* column;
        const char* value;
        QStringList arguments;
        QString shownBefore;
    } cases[] = {
        {.table = "dependencies", .column = "dependency_name", .value = "lib-b", .arguments = {}, .shownBefore = ""},
        {.table = "dependencies", .column = "dependency_name", .value = "lib-b", .arguments = {"foobar"},
         .shownBefore = ""},
        {.table = "dependencies", .column = "dependency_name", .value = "missing-lib", .arguments = {},
         .shownBefore = readBeforeGamma},
        {.table = "localized_descriptions", .column = "value", .value = "Enthält Foo.", .arguments = {"--installed"},
         .shownBefore = ""},
        {.table = "localized_titles", .column = "value", .value = "Alfa", .arguments = {"foo"}, .shownBefore = ""},
        {.table = "packages", .column = "name", .value = "gamma", .arguments = {"foo"}, .shownBefore = ""},
    };
    const ZentorRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.arguments.join(' ').toStdString());
        const QueryRegistry registry;
        testing::failReadingRows(testing::ScratchDatabase::attach(registry.installDir() + "/zentor.registry"),
                                 c.table, c.column, c.value);
        const RunResult result = runner.run(QStringList{"--installdir", registry.installDir(), "search"} + c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.standardOutput, c.shownBefore + "Warning: Failed to search the list of available packages.\n");
        EXPECT_TRUE(result.standardError.contains("integer overflow")) << result.standardError.toStdString();
    }
}

} // namespace
} // namespace zentor::support
