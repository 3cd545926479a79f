#include "e2e_support.h"
#include "qt_printers.h"
#include "registry/package_registry.h"
#include "registry_fill.h"
#include "runner/zentor_runner.h"
#include "scratch_database.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentor::support {
namespace {

// A registry whose repositories offer a long list in the shape of a real one
// ("pkg-<n>" 2.<n>.0: two titles, two descriptions, three dependencies),
// written by a few statements, and after it two installed packages: "pkg-7"
// in the offered version, which hides its offer, and "pkg-8" in an older one.
class LongListRegistry {
public:
    static constexpr int offeredCount = 100000;

    LongListRegistry()
    {
        const QString path = directory.filePath("zentor.registry");
        EXPECT_TRUE(registry::PackageRegistry::create(path, "win32-release-amd64"));
        {
            const testing::ScratchDatabase database = testing::ScratchDatabase::attach(path);
            for (const QString& statement : listStatements())
                database.exec(statement);
        }
        auto opened = registry::PackageRegistry::open(path);
        EXPECT_TRUE(opened);
        if (!opened)
            return;
        for (const auto& [n, version] : {std::pair{7, "2.7.0"}, std::pair{8, "1.0.0"}}) {
            registry::InstalledPackage package = testing::sampleInstalledPackage(QString("pkg-%1").arg(n), version);
            package.properties.titles = {{"en", QString("pkg-%1 tool").arg(n)},
                                         {"de-DE", QString("pkg-%1 Werkzeug").arg(n)}};
            EXPECT_TRUE(opened->registerInstalledPackage(package));
        }
        opened->publishReadableCopy();
    }

    QString installDir() const { return directory.path(); }

private:
    static QStringList listStatements()
    {
        const QString numbers =
            QString("with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < %1) ")
                .arg(offeredCount);
        // Each package's texts and dependencies follow it, in the order an
        // update writes them.
        const QString localized = "insert into %1(%2, locale, value) select %2, texts.locale, p.name || texts.suffix "
                                  "from %3 join packages p using (package_id) cross join (select '%4' as locale, "
                                  "'%5' as suffix, 1 as rank union all select 'en', '%6', 2) texts order by %2, rank";
        return {
            numbers + "insert into packages(type, architecture, license, name, version, install_size, download_size) "
                      "select 'repository', 'any', 'MIT', 'pkg-' || i, '2.' || i || '.0', 8192, 2048 from n",
            "insert into repository_info(package_id, location, size) "
            "select package_id, 'https://repo.example/' || name || '.zentor', 2048 from packages order by package_id",
            "insert into dependencies(package_id, dependency_name, constraint_operator, constraint_version) "
            "select package_id, needs.name, needs.op, needs.version from packages cross join (select 'runtime' as "
            "name, '>=' as op, '1.2' as version, 1 as rank union all select 'drivers', '<', '9', 2 union all "
            "select 'pkg-0', null, null, 3) needs order by package_id, rank",
            "insert into titles(package_id) select package_id from packages order by package_id",
            localized.arg("localized_titles", "title_id", "titles", "de-DE", " Werkzeug", " tool"),
            "insert into descriptions(package_id) select package_id from packages order by package_id",
            localized.arg("localized_descriptions", "description_id", "descriptions", "de-DE", " erledigt",
                          " does the work"),
        };
    }

    QTemporaryDir directory;
};

// The package names of the tables of a plain search, in order.
QStringList tableTitles(const QString& standardOutput)
{
    static const QRegularExpression title("^(\\S.*):$", QRegularExpression::MultilineOption);
    QStringList titles;
    for (auto match = title.globalMatch(standardOutput); match.hasNext();)
        titles << match.next().captured(1);
    return titles;
}

// Search holds one package at a time: a search of a list of a hundred
// thousand packages, of all of them and of many that a pattern finds by
// their names or texts, ends within an address space that the whole list
// would outgrow several times over (one malloc arena for all threads keeps
// it close to what the program holds).
TEST(SearchOfALongList, KeepsToAnAddressSpaceThatTheListWouldOutgrow)
{
    if (!ZentorRunner::limitsAddressSpace())
        GTEST_SKIP() << "A sanitizer build takes more address space than any limit leaves.";
    const LongListRegistry registry;
    const ZentorRunner runner;
    const struct {
        QStringList arguments;
        qsizetype tables;
        QString first, last;
        // Tables of pkg-7: its offer is hidden by the installed one, which
        // comes last but one.
        qsizetype sevens;
    } cases[] = {
        {.arguments = {}, .tables = LongListRegistry::offeredCount + 1, .first = "pkg-0", .last = "pkg-8", .sevens = 1},
        {.arguments = {"werkzeug"},
         .tables = LongListRegistry::offeredCount + 1,
         .first = "pkg-0",
         .last = "pkg-8",
         .sevens = 1},
        // pkg-1, pkg-10 to pkg-19, ..., pkg-10000 to pkg-19999.
        {.arguments = {"^pkg-1"}, .tables = 11111, .first = "pkg-1", .last = "pkg-19999", .sevens = 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.join(' ').toStdString());
        const RunResult result =
            runner.run(QStringList{"--installdir", registry.installDir(), "search"} + each.arguments,
                       {.environment = {{"MALLOC_ARENA_MAX", "1"}},
                        .addressSpaceLimit = qint64(160) << 20,
                        .processorSecondsLimit = 120});
        EXPECT_FALSE(result.crashed || result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.standardError.toStdString();
        const QStringList titles = tableTitles(result.standardOutput);
        ASSERT_EQ(titles.size(), each.tables);
        EXPECT_EQ(titles.first(), each.first);
        EXPECT_EQ(titles.last(), each.last);
        EXPECT_EQ(titles.count("pkg-7"), each.sevens);
    }
}

} // namespace
} // namespace zentor::support
